#include "codec/sha256.h"

#include <openssl/evp.h>

#include <new>
#include <string_view>

// OpenSSL's digest context; a failure of its calls means no memory or a broken library.
struct StreamDigest::State {
    const EVP_MD* method;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    explicit State(const EVP_MD* digestMethod) : method(digestMethod) {}
    ~State() { EVP_MD_CTX_free(context); }
    void Start() {
        if (context == nullptr || EVP_DigestInit_ex(context, method, nullptr) != 1) {
            throw std::bad_alloc();
        }
    }
};

StreamDigest::StreamDigest(Algorithm algorithm)
    : state_(std::make_unique<State>(algorithm == Algorithm::Sha256 ? EVP_sha256() : EVP_md5())) {
    state_->Start();
}

StreamDigest::~StreamDigest() = default;

void StreamDigest::Add(const void* bytes, std::size_t count) {
    if (EVP_DigestUpdate(state_->context, bytes, count) != 1) throw std::bad_alloc();
}

std::string StreamDigest::Digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest, &length) != 1) throw std::bad_alloc();
    state_->Start();
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string StreamDigest::HexDigest() { return HexText(Digest()); }

std::string HexText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
    }
    return hex;
}
