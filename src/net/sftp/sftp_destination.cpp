#include "net/sftp/sftp_destination.h"

#include <utility>

#include "net/fault.h"

SftpDestination::SftpDestination(std::string host, uint16_t port, SftpOptions options)
    : host_(std::move(host)), port_(port), options_(std::move(options)) {}

SftpDestination::~SftpDestination() = default;

net::Result<void> SftpDestination::Connect() {
    connection_ = ConnectSftp(host_, port_, options_);
    return Outcome(connection_ != nullptr);
}

net::Result<std::optional<std::string>> SftpDestination::Sha256(std::string_view /*remoteName*/) {
    return std::optional<std::string>();
}

net::Result<net::StoreReceipt, net::StoreFault> SftpDestination::Store(
    std::string_view remoteName, const net::StoreOptions& options, net::StoreSource& source) {
    StoreTime time{options.modified.value_or(0), false};
    std::unique_ptr<StoreStream> file = connection_->OpenFile(
        std::string(remoteName).c_str(), options.offset, options.modified ? &time : nullptr);
    if (file == nullptr) return net::StoreFault{net::StoreStage::Open, TakeFault(), 0};
    auto stored = PumpStore(*file, source);
    if (stored.Ok()) stored.Value().timeRefused = time.refused;
    return stored;
}
