// SHA-256 (FIPS 180-4) of a byte stream fed in pieces, as lower-case hex: the local side of
// /verify's hash comparison.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class Sha256 {
  public:
    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();

    // Adds count bytes to the hashed stream.
    void Add(const void* bytes, std::size_t count);

    // The 64 lower-case hex digits of the bytes added so far; the hash starts afresh after it.
    std::string HexDigest();

  private:
    struct State;
    std::unique_ptr<State> state_;
};
