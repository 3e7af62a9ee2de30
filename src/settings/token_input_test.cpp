#include "settings/token_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "settings/credentials_cipher.h"

namespace {

using namespace std::string_literals;

constexpr std::string_view kTooLong =
    "the login and the password are too long for a token (2045 bytes together at most)";

TEST(ParseTokenInput, TakesTheFirstTwoLinesOrSaysWhatIsWrong) {
    const std::string limitLogin(1000, 'L');
    const std::string limitPassword(kCredentialsTextLimit - 1000, 'P');
    // input, login, password, error
    const struct {
        std::string input;
        std::string login;
        std::string password;
        std::string_view error;
    } cases[] = {
        {"user\nsecret\n", "user", "secret", ""},
        {"user\r\nsecret\r\n", "user", "secret", ""},
        {"user\nsecret", "user", "secret", ""},
        {"user\nsecret\nthird line\n\0\n"s, "user", "secret", ""},
        {"\n\n", "", "", ""},
        {"\nsecret\n", "", "secret", ""},
        {"user\n\r\n", "user", "", ""},
        {" us er \n pa\tss \n", " us er ", " pa\tss ", ""},
        // Only "\r\n" is a line break with its CR; a lone CR would end a protocol line.
        {"us\rer\nsecret\n", "", "", "the login or the password holds a carriage return"},
        {"user\nsec\r\rret\r", "", "", "the login or the password holds a carriage return"},
        {"user\nsecret\r", "", "", "the login or the password holds a carriage return"},
        {"jos\u00e9\ngr\u00fc\u00dfe\n", "jos\u00e9", "gr\u00fc\u00dfe", ""},
        {limitLogin + "\r\n" + limitPassword + "\r\n", limitLogin, limitPassword, ""},
        {"", "", "", "the login line is missing"},
        {"user", "", "", "the password line is missing"},
        {"user\n", "", "", "the password line is missing"},
        {"\n", "", "", "the password line is missing"},
        {"us\0er\nsecret\n"s, "", "", "the login or the password holds a NUL byte"},
        {"user\nsec\0ret\n"s, "", "", "the login or the password holds a NUL byte"},
        {limitLogin + "\n" + limitPassword + "x\n", "", "", kTooLong},
        {std::string(kCredentialsTextLimit + 1, 'L'), "", "", kTooLong},
        {std::string(kTokenInputLimit, 'L'), "", "", kTooLong},
        {"user\n" + std::string(kTokenInputLimit - 5, 'P'), "", "", kTooLong},
    };
    for (const auto& c : cases) {
        const TokenInput parsed = ParseTokenInput(c.input);
        const std::string input =
            "input '" + c.input.substr(0, 40) + "' of " + std::to_string(c.input.size()) + " bytes";
        EXPECT_EQ(parsed.error, c.error) << input;
        EXPECT_EQ(parsed.login, c.login) << input;
        EXPECT_EQ(parsed.password, c.password) << input;
    }
}

// A pipe whose read end is non-blocking, so a read that would wait for more fails instead.
class Pipe {
  public:
    Pipe() {
        EXPECT_EQ(pipe(ends_), 0);
        fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        close(ends_[0]);
        if (ends_[1] >= 0) close(ends_[1]);
    }
    void Write(const std::string& text) const {
        EXPECT_EQ(write(ends_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseWriter() {
        close(ends_[1]);
        ends_[1] = -1;
    }
    int reader() const { return ends_[0]; }
    int writer() const { return ends_[1]; }

  private:
    int ends_[2] = {-1, -1};
};

std::string Read(int descriptor) {
    std::array<unsigned char, kTokenInputLimit> buffer{};
    const auto length = ReadTokenInput(descriptor, buffer);
    if (!length) return "<error " + std::to_string(errno) + ">";
    return std::string(reinterpret_cast<const char*>(buffer.data()), *length);
}

TEST(ReadTokenInput, ReadsToTheEndTheSecondLineBreakOrTheLimit) {
    // written, writer closed afterwards, bytes read
    const struct {
        std::string written;
        bool closed;
        std::string read;
    } cases[] = {
        {"user\nsecret", true, "user\nsecret"},
        {"", true, ""},
        // Two line breaks end the read without waiting for the end of the input.
        {"user\nsecret\n", false, "user\nsecret\n"},
        {"user\r\n\r\nmore\n", false, "user\r\n\r\nmore\n"},
        {std::string(kTokenInputLimit + 100, 'x'), false, std::string(kTokenInputLimit, 'x')},
    };
    for (const auto& c : cases) {
        Pipe pipe;
        pipe.Write(c.written);
        if (c.closed) pipe.CloseWriter();
        EXPECT_EQ(Read(pipe.reader()), c.read) << "input of " << c.written.size() << " bytes";
    }
}

TEST(ReadTokenInput, ReportsAReadError) {
    Pipe pipe;
    EXPECT_EQ(Read(pipe.writer()), "<error " + std::to_string(EBADF) + ">");
}

}  // namespace
