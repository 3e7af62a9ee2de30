// sendrix-token: reads a login and a password as two lines of standard input and prints the
// /credentials token for them, made with the pass phrase sendrix uses (SENDRIX_PASSPHRASE when it
// is set and not empty, else the built-in one). At a terminal it turns echo off while it reads,
// and says so on standard error.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "posix/terminal_echo.h"
#include "settings/credentials_cipher.h"
#include "settings/token_input.h"

namespace {

int Fail(std::string_view reason) {
    std::fprintf(stderr, "sendrix-token: %.*s\n", static_cast<int>(reason.size()), reason.data());
    return 1;
}

}  // namespace

int main(int argc, char**) {
    if (argc > 1) {
        return Fail(
            "takes no arguments: give the login and the password as two lines on "
            "standard input");
    }
    SecretBytes<kTokenInputLimit> buffer;
    std::optional<std::size_t> length;
    {
        // At a terminal the secret is typed: it must not show.
        const TerminalEchoOff echoOff(STDIN_FILENO);
        if (echoOff.Active()) {
            std::fputs(
                "sendrix-token: echo is off; type the login, Enter, then the password, Enter\n",
                stderr);
        }
        length = ReadTokenInput(STDIN_FILENO, buffer.bytes);
    }
    if (!length) return Fail(std::string("cannot read standard input: ") + std::strerror(errno));
    const TokenInput input =
        ParseTokenInput({reinterpret_cast<const char*>(buffer.bytes.data()), *length});
    if (!input.error.empty()) return Fail(input.error);
    const auto token = MakeCredentialsToken(CredentialsPassPhrase(), input.login, input.password);
    if (!token) return Fail("the cipher failed to make the token");
    if (std::fprintf(stdout, "%s\n", token->c_str()) < 0 || std::fflush(stdout) != 0) {
        return Fail(std::string("cannot write the token: ") + std::strerror(errno));
    }
    return 0;
}
