// The /credentials token: a token either fails and leaves login and password exactly as they
// were, or gives texts free of CR, LF and NUL that a new token carries back unchanged; a login
// and password the maker accepts come back from their token as they went in, and the maker
// refuses exactly the texts it must.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <string_view>

#include "property.h"
#include "settings/credentials_cipher.h"

namespace {

constexpr std::string_view kRefused("\r\n\0", 3);

bool Clean(std::string_view text) { return text.find_first_of(kRefused) == std::string_view::npos; }

// Decrypts token under phrase; returns whether it did, checking what a success must give.
bool CheckDecrypt(std::string_view phrase, std::string_view token, std::string& login,
                  std::string& password) {
    const std::string oldLogin = login;
    const std::string oldPassword = password;
    if (!DecryptCredentialsToken(phrase, token, login, password)) {
        REQUIRE(login == oldLogin && password == oldPassword);
        return false;
    }
    REQUIRE(Clean(login) && Clean(password));
    REQUIRE(login.size() + password.size() <= kCredentialsTextLimit);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool ownPhrase = input.ConsumeBool();
    const bool makeToken = input.ConsumeBool();
    const std::string phrase =
        ownPhrase ? input.ConsumeRandomLengthString(64) : std::string(CredentialsPassPhrase());

    std::string login = "login before";
    std::string password = "password before";
    if (makeToken) {
        const std::string newLogin = input.ConsumeRandomLengthString(kCredentialsTextLimit);
        const std::string newPassword = input.ConsumeRemainingBytesAsString();
        const auto token = MakeCredentialsToken(phrase, newLogin, newPassword);
        REQUIRE(token.has_value() ==
                (Clean(newLogin) && Clean(newPassword) &&
                 newLogin.size() + newPassword.size() <= kCredentialsTextLimit));
        if (!token) return 0;
        REQUIRE(token->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789+/=") == std::string::npos);
        REQUIRE(CheckDecrypt(phrase, *token, login, password));
        REQUIRE(login == newLogin && password == newPassword);
        return 0;
    }

    const std::string token = input.ConsumeRemainingBytesAsString();
    if (!CheckDecrypt(phrase, token, login, password)) return 0;
    // What a token gave, a new token carries back unchanged.
    const auto again = MakeCredentialsToken(phrase, login, password);
    REQUIRE(again.has_value());
    std::string loginAgain, passwordAgain;
    REQUIRE(CheckDecrypt(phrase, *again, loginAgain, passwordAgain));
    REQUIRE(loginAgain == login && passwordAgain == password);
    return 0;
}
