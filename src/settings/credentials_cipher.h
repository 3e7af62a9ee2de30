// The cipher of the /credentials token, shared by sendrix (which decrypts) and sendrix-token
// (which encrypts). The token is the Base64 text of "login\0password\0" encrypted with Triple DES
// in CBC mode, PKCS #5 padding, a fixed initialisation vector and a key derived from a pass
// phrase. Plaintext and key material are wiped from every buffer of these routines when it goes.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The most ciphertext bytes a token may carry.
inline constexpr std::size_t kCredentialsCiphertextLimit = 2048;
// The most bytes login and password may have together, so that the plaintext with its two NUL
// bytes still encrypts into the ciphertext limit.
inline constexpr std::size_t kCredentialsTextLimit = kCredentialsCiphertextLimit - 3;

// Overwrites size bytes at data in a way the compiler does not remove.
void WipeBytes(void* data, std::size_t size);

// Fixed-size bytes that are wiped when they go: key material and plaintext.
template <std::size_t N>
struct SecretBytes {
    std::array<unsigned char, N> bytes{};
    ~SecretBytes() { WipeBytes(bytes.data(), N); }
};

using CredentialsKey = SecretBytes<24>;

// The pass phrase: SENDRIX_PASSPHRASE when it is set and not empty, else the built-in phrase.
std::string_view CredentialsPassPhrase();

// The Triple DES key for a pass phrase: H = SHA-1(phrase); B1 and B2 are 64 bytes of 0x36 and of
// 0x5C with their first 20 bytes XOR-ed with H; the key is the first 24 bytes of SHA-1(B1)
// followed by SHA-1(B2). False only when the hash cannot be computed.
bool DeriveCredentialsKey(std::string_view passPhrase, CredentialsKey& key);

// The token for login and password under the pass phrase. Nothing when a text holds a NUL, CR or
// LF byte, when the two together exceed kCredentialsTextLimit, or when the cipher fails.
std::optional<std::string> MakeCredentialsToken(std::string_view passPhrase, std::string_view login,
                                                std::string_view password);

// Decodes and decrypts a token under the pass phrase into login and password. False, with both
// left exactly as they were, when the token decodes to more than kCredentialsCiphertextLimit
// bytes, when the decryption or its padding check fails, when the plaintext lacks one of its
// two NUL bytes, or when the login or the password holds CR or LF. Bytes after the second NUL
// are ignored.
bool DecryptCredentialsToken(std::string_view passPhrase, std::string_view token,
                             std::string& login, std::string& password);
