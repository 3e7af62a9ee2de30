#include "net/store_stream.h"

#include <span>

#include "net/layer_errors.h"

net::Result<net::StoreReceipt, net::StoreFault> PumpStore(StoreStream& stream,
                                                          net::StoreSource& source) {
    source.Started();
    for (;;) {
        std::span<const unsigned char> block;
        if (!source.Next(block)) {
            stream.Close();
            TakeFault();
            return net::StoreFault{net::StoreStage::Source, {}, 0};
        }
        if (block.empty()) break;
        std::size_t taken = 0;
        const bool whole = stream.Write(block.data(), block.size(), taken);
        if (!whole) {
            net::Fault fault = TakeFault();
            source.Took(taken);
            stream.Close();
            TakeFault();
            return net::StoreFault{net::StoreStage::Body, std::move(fault), 0};
        }
        source.Took(block.size());
    }
    source.Sent();
    if (!stream.Close()) {
        return net::StoreFault{net::StoreStage::Final, TakeFault(), stream.Status()};
    }
    return net::StoreReceipt{stream.Status()};
}
