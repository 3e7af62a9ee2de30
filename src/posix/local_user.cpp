#include "posix/local_user.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// The user database entry of the real user id, copied out; false when there is none.
bool ReadEntry(std::string& home, std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return false;
    }
    home = entry.pw_dir != nullptr ? entry.pw_dir : "";
    name = entry.pw_name != nullptr ? entry.pw_name : "";
    return true;
}

}  // namespace

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    std::string folder, name;
    return ReadEntry(folder, name) ? folder : std::string();
}

std::string LocalUserName() {
    std::string folder, name;
    return ReadEntry(folder, name) ? name : std::string();
}
