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

net::Result<std::string> SftpDestination::LoginFolder() {
    std::string folder;
    if (!connection_->LoginFolder(folder)) return TakeFault();
    return folder;
}

net::Result<bool> SftpDestination::EnterFolder(const std::string& folder) {
    if (connection_->EnterFolder(folder.c_str())) return true;
    net::Fault fault = TakeFault();
    if (fault.kind == net::ErrorKind::Refused) return false;
    return fault;
}

net::Result<void> SftpDestination::MakeFolder(const std::string& folder) {
    return Outcome(connection_->CreateFolder(folder.c_str()));
}

net::Result<void> SftpDestination::Remove(std::string_view remoteName) {
    return Outcome(connection_->DeleteFile(std::string(remoteName).c_str()));
}

net::Result<uint64_t> SftpDestination::Size(std::string_view remoteName) {
    uint64_t size = 0;
    if (!connection_->FileSize(std::string(remoteName).c_str(), size)) return TakeFault();
    return size;
}

net::Result<RemoteFileStat> SftpDestination::Stat(std::string_view remoteName) {
    RemoteFileStat stat;
    if (!connection_->FileStat(std::string(remoteName).c_str(), stat)) return TakeFault();
    return stat;
}

net::Result<void> SftpDestination::Rename(std::string_view from, std::string_view to) {
    return Outcome(connection_->RenameFile(std::string(from).c_str(), std::string(to).c_str()));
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
