// A store under way in one of the protocols, and the loop that feeds it from a StoreSource.
// Private to src/net: each protocol's Destination::Store opens its stream and hands it to
// PumpStore, so the body loop is written once for all of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/destination.h"

class StoreStream {
  public:
    virtual ~StoreStream() = default;

    // Hands length bytes over and returns once all are taken; taken is how many were, also when
    // it fails (the fault set, net/layer_errors.h).
    virtual bool Write(const void* data, std::size_t length, std::size_t& taken) = 0;

    // Ends the store and waits for the server's final word; false, with the fault set, when the
    // store broke or the server did not keep the file. Called once, also after a failed write.
    virtual bool Close() = 0;

    // The server's final status number where the protocol has one (HTTP), else 0.
    virtual uint32_t Status() const { return 0; }
};

// Feeds the blocks of source to stream until the source ends, then closes the stream. A source
// or write failure closes the stream too (its outcome then unasked); the fault is the write's.
net::Result<net::StoreReceipt, net::StoreFault> PumpStore(StoreStream& stream,
                                                          net::StoreSource& source);
