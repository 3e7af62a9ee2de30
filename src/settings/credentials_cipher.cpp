#include "settings/credentials_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "codec/base64.h"
#include "settings/login_text.h"

namespace {

constexpr std::string_view kBuiltInPassPhrase = "Harbor Lantern Quilt Meadow Sequence";
constexpr unsigned char kInitialisationVector[8] = {0x3A, 0x91, 0xC4, 0x07, 0x5E, 0xB2, 0x68, 0x1D};
constexpr std::size_t kSha1Size = 20;
constexpr std::size_t kPadBlockSize = 64;
constexpr std::size_t kCipherBlockSize = 8;
// Room for the cipher's output: the input plus one block of padding.
constexpr std::size_t kCipherRoom = kCredentialsCiphertextLimit + kCipherBlockSize;

bool Sha1(const void* data, std::size_t size, unsigned char* digest) {
    return EVP_Digest(data, size, digest, nullptr, EVP_sha1(), nullptr) == 1;
}

// SHA-1 of a 64-byte block of pad bytes whose first 20 bytes are XOR-ed with hash.
bool PaddedSha1(const SecretBytes<kSha1Size>& hash, unsigned char pad, unsigned char* digest) {
    SecretBytes<kPadBlockSize> block;
    block.bytes.fill(pad);
    for (std::size_t i = 0; i < kSha1Size; ++i) block.bytes[i] ^= hash.bytes[i];
    return Sha1(block.bytes.data(), block.bytes.size(), digest);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Runs Triple DES CBC with PKCS #5 padding over length bytes of input (at most
// kCredentialsCiphertextLimit) into output, which needs kCipherRoom bytes. Decryption checks and
// strips the padding. Returns the output's length, or nothing on any failure.
std::optional<std::size_t> RunCipher(std::string_view passPhrase, bool encrypt,
                                     const unsigned char* input, std::size_t length,
                                     unsigned char* output) {
    CredentialsKey key;
    if (!DeriveCredentialsKey(passPhrase, key)) return std::nullopt;
    const CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int updated = 0;
    int finished = 0;
    if (context == nullptr ||
        EVP_CipherInit_ex(context.get(), EVP_des_ede3_cbc(), nullptr, key.bytes.data(),
                          kInitialisationVector, encrypt ? 1 : 0) != 1 ||
        EVP_CipherUpdate(context.get(), output, &updated, input, static_cast<int>(length)) != 1 ||
        EVP_CipherFinal_ex(context.get(), output + updated, &finished) != 1) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(updated + finished);
}

}  // namespace

void WipeBytes(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

std::string_view CredentialsPassPhrase() {
    const char* setting = std::getenv("SENDRIX_PASSPHRASE");
    return setting != nullptr && *setting != '\0' ? std::string_view(setting) : kBuiltInPassPhrase;
}

bool DeriveCredentialsKey(std::string_view passPhrase, CredentialsKey& key) {
    SecretBytes<kSha1Size> hash;
    SecretBytes<2 * kSha1Size> digests;
    if (!Sha1(passPhrase.data(), passPhrase.size(), hash.bytes.data()) ||
        !PaddedSha1(hash, 0x36, digests.bytes.data()) ||
        !PaddedSha1(hash, 0x5C, digests.bytes.data() + kSha1Size)) {
        return false;
    }
    std::copy_n(digests.bytes.begin(), key.bytes.size(), key.bytes.begin());
    return true;
}

std::optional<std::string> MakeCredentialsToken(std::string_view passPhrase, std::string_view login,
                                                std::string_view password) {
    if (BreaksProtocolLine(login) || BreaksProtocolLine(password) ||
        login.size() + password.size() > kCredentialsTextLimit) {
        return std::nullopt;
    }
    // "login\0password\0"; the buffer starts zeroed, so the two NUL bytes are already there.
    SecretBytes<kCredentialsTextLimit + 2> plaintext;
    std::copy(login.begin(), login.end(), plaintext.bytes.begin());
    std::copy(password.begin(), password.end(), plaintext.bytes.begin() + login.size() + 1);
    std::array<unsigned char, kCipherRoom> ciphertext;
    const auto length = RunCipher(passPhrase, true, plaintext.bytes.data(),
                                  login.size() + password.size() + 2, ciphertext.data());
    if (!length) return std::nullopt;
    // Ample for the Base64 text of kCredentialsCiphertextLimit bytes, with the encoder's room for
    // line breaks and terminator.
    std::array<char, 2 * kCredentialsCiphertextLimit> text;
    std::size_t capacity = text.size();
    if (!EncodeBase64(ciphertext.data(), *length, text.data(), &capacity)) return std::nullopt;
    return std::string(text.data(), capacity);
}

bool DecryptCredentialsToken(std::string_view passPhrase, std::string_view token,
                             std::string& login, std::string& password) {
    std::array<unsigned char, kCredentialsCiphertextLimit> ciphertext;
    std::size_t length = ciphertext.size();
    if (!Base64Decode(token.data(), token.size(), ciphertext.data(), &length)) return false;
    SecretBytes<kCipherRoom> plaintext;
    const auto plainLength =
        RunCipher(passPhrase, false, ciphertext.data(), length, plaintext.bytes.data());
    if (!plainLength) return false;
    const char* const begin = reinterpret_cast<const char*>(plaintext.bytes.data());
    const char* const end = begin + *plainLength;
    const char* const loginEnd = std::find(begin, end, '\0');
    if (loginEnd == end) return false;
    const char* const passwordEnd = std::find(loginEnd + 1, end, '\0');
    if (passwordEnd == end) return false;
    const std::string_view loginText(begin, loginEnd - begin);
    const std::string_view passwordText(loginEnd + 1, passwordEnd - loginEnd - 1);
    // A token whose texts would break a protocol line is refused like a malformed one.
    if (BreaksProtocolLine(loginText) || BreaksProtocolLine(passwordText)) return false;
    login.assign(loginText);
    password.assign(passwordText);
    return true;
}
