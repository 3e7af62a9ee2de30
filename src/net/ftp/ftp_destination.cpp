#include "net/ftp/ftp_destination.h"

#include <string>
#include <utility>

#include "net/fault.h"

FtpDestination::FtpDestination(std::unique_ptr<Session> session, FtpServer server)
    : session_(std::move(session)), server_(std::move(server)) {}

// The connection lets go of the session's transfer before the session goes.
FtpDestination::~FtpDestination() { connection_.reset(); }

net::Result<void> FtpDestination::Connect() {
    connection_ = ConnectFtp(*session_, server_);
    return Outcome(connection_ != nullptr);
}

net::Result<bool> FtpDestination::SetModified(std::string_view remoteName, int64_t modified) {
    bool offered = false;
    if (!connection_->SetFileModified(std::string(remoteName).c_str(), modified, offered)) {
        return TakeFault();
    }
    return offered;
}

net::Result<void> FtpDestination::AbandonStore(std::string_view remoteName) {
    return Outcome(connection_->AbandonStore(std::string(remoteName).c_str()));
}

net::Result<std::optional<std::string>> FtpDestination::Sha256(std::string_view remoteName) {
    bool offered = false;
    std::string digest;
    if (!connection_->FileSha256(std::string(remoteName).c_str(), offered, digest)) {
        return TakeFault();
    }
    if (!offered) return std::optional<std::string>();
    return std::optional<std::string>(std::move(digest));
}

bool FtpDestination::CanResume() {
    const bool can = connection_->CanContinueStore();
    if (!can) TakeFault();
    return can;
}

net::Result<net::StoreReceipt, net::StoreFault> FtpDestination::Store(
    std::string_view remoteName, const net::StoreOptions& options, net::StoreSource& source) {
    std::unique_ptr<StoreStream> file =
        connection_->OpenFile(std::string(remoteName).c_str(), options.offset);
    if (file == nullptr) return net::StoreFault{net::StoreStage::Open, TakeFault(), 0};
    return PumpStore(*file, source);
}
