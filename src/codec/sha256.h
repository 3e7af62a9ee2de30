// Digests of a byte stream fed in pieces: SHA-256 (FIPS 180-4), the local side of /verify's hash
// comparison and of S3's signed payload hashes, and MD5 (RFC 1321), which S3 gives as an
// object's ETag and checks in Content-MD5.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class StreamDigest {
  public:
    StreamDigest(const StreamDigest&) = delete;
    StreamDigest& operator=(const StreamDigest&) = delete;
    virtual ~StreamDigest();

    // Adds count bytes to the hashed stream.
    void Add(const void* bytes, std::size_t count);

    // The digest of the bytes added so far, as raw bytes; the hash starts afresh after it.
    std::string Digest();

    // The same as lower-case hex digits.
    std::string HexDigest();

  protected:
    enum class Algorithm { Sha256, Md5 };
    explicit StreamDigest(Algorithm algorithm);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

class Sha256 : public StreamDigest {
  public:
    Sha256() : StreamDigest(Algorithm::Sha256) {}
};

class Md5 : public StreamDigest {
  public:
    Md5() : StreamDigest(Algorithm::Md5) {}
};

// Bytes as lower-case hex digits, two per byte.
std::string HexText(std::string_view bytes);
