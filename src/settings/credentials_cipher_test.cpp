#include "settings/credentials_cipher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "codec/base64.h"

namespace {

constexpr std::string_view kBuiltIn = "Harbor Lantern Quilt Meadow Sequence";

std::string Hex(const CredentialsKey& key) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : key.bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Sets or unsets SENDRIX_PASSPHRASE for one scope and restores what was there.
class ScopedPassPhrase {
  public:
    explicit ScopedPassPhrase(const char* value) {
        if (const char* old = std::getenv(kName)) saved_ = old;
        if (value == nullptr) {
            unsetenv(kName);
        } else {
            setenv(kName, value, 1);
        }
    }
    ~ScopedPassPhrase() {
        if (saved_) {
            setenv(kName, saved_->c_str(), 1);
        } else {
            unsetenv(kName);
        }
    }

  private:
    static constexpr const char* kName = "SENDRIX_PASSPHRASE";
    std::optional<std::string> saved_;
};

TEST(CredentialsKey, DerivesTheKeyFromSha1OfThePassPhrase) {
    // pass phrase, key (made with Python's hashlib)
    const struct {
        std::string_view phrase;
        const char* key;
    } cases[] = {
        {kBuiltIn, "aef3bf4dd38207a3dc5cf45742156a33cc7cf9d6b26fcd7c"},
        {"another phrase", "b3ab78601c8f68095772debd8f2a4f161072cfb3deb8bdb6"},
    };
    for (const auto& c : cases) {
        CredentialsKey key;
        ASSERT_TRUE(DeriveCredentialsKey(c.phrase, key)) << "phrase '" << c.phrase << "'";
        EXPECT_EQ(Hex(key), c.key) << "phrase '" << c.phrase << "'";
    }
}

TEST(CredentialsPassPhrase, ASettingThatIsNotEmptyReplacesTheBuiltInPhrase) {
    // SENDRIX_PASSPHRASE (null: unset), phrase in use
    const struct {
        const char* setting;
        std::string_view phrase;
    } cases[] = {
        {nullptr, kBuiltIn},
        {"", kBuiltIn},
        {"my own phrase", "my own phrase"},
        {" ", " "},
    };
    for (const auto& c : cases) {
        const ScopedPassPhrase scope(c.setting);
        EXPECT_EQ(CredentialsPassPhrase(), c.phrase)
            << "setting " << (c.setting == nullptr ? "unset" : "'" + std::string(c.setting) + "'");
    }
}

TEST(DecryptCredentialsToken, DecryptsTokensMadeElsewhereAndRefusesTheRest) {
    // pass phrase, token (made with hashlib and the openssl command), decrypted, login, password
    const struct {
        std::string_view phrase;
        std::string token;
        bool decrypted;
        std::string login;
        std::string password;
    } cases[] = {
        {kBuiltIn, "gN1mqPM7+1ATAqgrYV+BQQ==", true, "user", "secret"},
        {kBuiltIn, "gN1mqPM7+1ATAqgrYV+BQQ", true, "user", "secret"},
        {kBuiltIn, " gN1mqPM7\r\n+1ATAq grYV+B\nQQ== \n", true, "user", "secret"},
        {kBuiltIn, "g22pYGiJTpc=", true, "", ""},
        {kBuiltIn, "SVL/jfz4B+k=", true, "", "pw"},
        {kBuiltIn, "T1LNmyZlJDVsvq+hGKLBcIFFNyxglgE5", true, "0123456", "abcdefg"},
        {kBuiltIn, "VXuFnh2zqWhVBaJSuAmu4DOxXYLM1JuF", true, "jos\u00e9", "gr\u00fc\u00dfe \u20ac"},
        // Bytes after the second NUL are ignored.
        {kBuiltIn, "71K0Eeq5wvz+UeCSJkoKnA==", true, "a", "b"},
        // A plaintext without its second NUL, or without any.
        {kBuiltIn, "gN1mqPM7+1DXUBkm/ros4g==", false, "", ""},
        {kBuiltIn, "2bFPZr0H2k18R2ZuXdJV2Q==", false, "", ""},
        // Whole blocks whose last one does not end in valid padding.
        {kBuiltIn, "1WkatIEe8E8=", false, "", ""},
        // Not a whole number of blocks, no blocks at all, junk.
        {kBuiltIn, "QUJD", false, "", ""},
        {kBuiltIn, "gN1mqPM7+1ATAqgrYV+B", false, "", ""},
        {kBuiltIn, "", false, "", ""},
        {kBuiltIn, "====", false, "", ""},
        {kBuiltIn, "%s%n%x%%", false, "", ""},
        {kBuiltIn, std::string("\0\xff\x80\x01\n", 5), false, "", ""},
        // A token made with another phrase is used only under that phrase.
        {kBuiltIn, "V9uwyftCZIQRd/HIdMYR8A==", false, "", ""},
        {"another phrase", "V9uwyftCZIQRd/HIdMYR8A==", true, "tester", "secret"},
        {"another phrase", "gN1mqPM7+1ATAqgrYV+BQQ==", false, "", ""},
        // A CR or LF in either text would start a second protocol line: "tester" with
        // "secret\r\nDELE /victim.txt", and "te\rster" with "pw".
        {kBuiltIn, "ld9aAq4fPwHoBb3lmJMKwIxn9tf9LKnujaJZQDbQ119X1Ol8u1GL+g==", false, "", ""},
        {"a phrase", "LEOwiRlfr1GRs+lUGAUIzSHxEBrROzEf4pGLik/r3o9gur3KK4ya3A==", false, "", ""},
        {"a phrase", "t5LkdCcn+CMaeIpdvoUQ9w==", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string login = "earlier login";
        std::string password = "earlier password";
        const std::string input = "token '" + c.token + "' under '" + std::string(c.phrase) + "'";
        EXPECT_EQ(DecryptCredentialsToken(c.phrase, c.token, login, password), c.decrypted)
            << input;
        EXPECT_EQ(login, c.decrypted ? c.login : "earlier login") << input;
        EXPECT_EQ(password, c.decrypted ? c.password : "earlier password") << input;
    }
}

TEST(MakeCredentialsToken, MakesTheKnownTokenAndRoundTripsEveryText) {
    EXPECT_EQ(MakeCredentialsToken(kBuiltIn, "user", "secret"), "gN1mqPM7+1ATAqgrYV+BQQ==");

    // login, password; the plaintext is login + NUL + password + NUL
    const struct {
        std::string login;
        std::string password;
    } cases[] = {
        {"", ""},
        {"user", ""},
        {"", "secret"},
        {"0123456", "abcdefg"},  // a 16-byte plaintext: padding is a whole block
        {"jos\u00e9", "\u20ac\U0001F511 gr\u00fc\u00dfe"},
        {"with blanks and : colons", "p@ss w0rd/+=\t"},
        {std::string(1000, 'L'), std::string(kCredentialsTextLimit - 1000, 'P')},
        {std::string(kCredentialsTextLimit, 'L'), ""},
    };
    for (const auto& c : cases) {
        const std::string input = "login of " + std::to_string(c.login.size()) +
                                  " bytes, password of " + std::to_string(c.password.size());
        const auto token = MakeCredentialsToken("a phrase", c.login, c.password);
        ASSERT_TRUE(token.has_value()) << input;
        std::string login;
        std::string password;
        EXPECT_TRUE(DecryptCredentialsToken("a phrase", *token, login, password)) << input;
        EXPECT_EQ(login, c.login) << input;
        EXPECT_EQ(password, c.password) << input;
    }
}

TEST(MakeCredentialsToken, RefusesNulBytesAndTextsBeyondTheLimit) {
    // login, password
    const struct {
        std::string login;
        std::string password;
    } cases[] = {
        {std::string("us\0er", 5), "secret"},
        {"user", std::string("secret\0", 7)},
        {std::string(1000, 'L'), std::string(kCredentialsTextLimit - 999, 'P')},
        {std::string(kCredentialsTextLimit + 1, 'L'), ""},
        {"tester", "secret\r\nDELE /victim.txt"},
        {"te\rster", "pw"},
        {"user", "pw\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeCredentialsToken(kBuiltIn, c.login, c.password), std::nullopt)
            << "login of " << c.login.size() << " bytes, password of " << c.password.size();
    }
}

// A token whose ciphertext is one extra block in front of the ciphertext of a made token. In
// CBC that block garbles only the first two plaintext blocks, so the padding and the NUL bytes
// of long texts stay valid: only the ciphertext limit can refuse it.
std::string TokenWithExtraBlock(std::size_t textLength) {
    const auto made =
        MakeCredentialsToken(kBuiltIn, std::string(100, 'L'), std::string(textLength - 100, 'P'));
    std::string ciphertext(kCredentialsCiphertextLimit, '\0');
    std::size_t length = ciphertext.size();
    EXPECT_TRUE(Base64Decode(made->data(), made->size(),
                             reinterpret_cast<unsigned char*>(ciphertext.data()), &length));
    ciphertext.resize(length);
    ciphertext.insert(0, "EXTRABLK");
    std::string token(4096, '\0');
    std::size_t capacity = token.size();
    EXPECT_TRUE(EncodeBase64(reinterpret_cast<const unsigned char*>(ciphertext.data()),
                             ciphertext.size(), token.data(), &capacity));
    token.resize(capacity);
    return token;
}

TEST(DecryptCredentialsToken, RefusesTokensThatDecodeToMoreThanTheLimit) {
    // texts of the made token, decrypted with the extra block (ciphertext of 2048 or 2056 bytes)
    const struct {
        std::size_t textLength;
        bool decrypted;
    } cases[] = {{kCredentialsTextLimit - 8, true}, {kCredentialsTextLimit, false}};
    for (const auto& c : cases) {
        std::string login = "earlier";
        std::string password = "earlier";
        EXPECT_EQ(
            DecryptCredentialsToken(kBuiltIn, TokenWithExtraBlock(c.textLength), login, password),
            c.decrypted)
            << "texts of " << c.textLength << " bytes";
        EXPECT_EQ(password, c.decrypted ? std::string(c.textLength - 100, 'P') : "earlier")
            << "texts of " << c.textLength << " bytes";
    }
    // A token of 3,000 characters decodes to more than the limit, whatever they are.
    std::string login = "earlier";
    std::string password = "earlier";
    EXPECT_FALSE(DecryptCredentialsToken(kBuiltIn, std::string(3000, 'A'), login, password));
    EXPECT_EQ(login + password, "earlierearlier");
}

}  // namespace
