#include "posix/random_token.h"

#include <random>

std::string RandomToken() {
    // libstdc++'s random device reads the kernel's random source (getrandom, /dev/urandom).
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token(12, '0');
    for (char& c : token) c = kDigits[digit(device)];
    return token;
}
