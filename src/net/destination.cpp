#include "net/destination.h"

#include <algorithm>
#include <span>

#include "net/fault.h"

namespace net {

namespace {

// Everything of remoteName before its last '/'; empty for a name in the root.
std::string_view FolderPart(std::string_view remoteName) {
    const std::size_t slash = remoteName.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : remoteName.substr(0, slash);
}

}  // namespace

std::string_view KeptValidatedFolder(std::string_view validated, std::string_view folder) {
    if (validated.empty()) return validated;
    if (folder.starts_with(validated) &&
        (folder.size() == validated.size() || folder[validated.size()] == '/')) {
        return validated;
    }
    // The first byte where the two differ (folder's end counts as a difference), then back to
    // the '/' before that element.
    const auto differs =
        std::mismatch(validated.begin(), validated.end(), folder.begin(), folder.end());
    const std::string_view shared = validated.substr(0, differs.first - validated.begin());
    const std::size_t slash = shared.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : shared.substr(0, slash);
}

// MakeFolder, unless another of the run's destinations is making it or has made it.
Result<void> Destination::MakeSharedFolder(const std::string& folder) {
    if (claims_ == nullptr) return MakeFolder(folder);
    if (claims_->ClaimFolder(folder, this) == FolderClaims::Claim::Made) return {};
    Result<void> made = MakeFolder(folder);
    claims_->Finish(folder, this, made.Ok());
    return made;
}

Result<void> Destination::EnsureFolderOf(std::string_view remoteName) {
    const std::string_view folder = FolderPart(FolderPath(remoteName));
    if (!validatedFolder_.empty() && validatedFolder_ == folder) return {};
    validatedFolder_ = std::string(KeptValidatedFolder(validatedFolder_, folder));
    std::string walked = validatedFolder_;
    std::string_view rest = folder.substr(walked.size());
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('/'), rest.size());
        const std::string_view element = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (element.empty()) continue;  // a doubled, leading or trailing '/'
        walked += '/';
        walked += element;
        // Only a folder the server refused to enter is made; a broken connection says nothing
        // about the folder, and a MKD on the next connection would meet "550 File exists".
        Result<bool> entered = EnterFolder(walked);
        if (!entered.Ok()) return entered.Fault();
        if (entered.Value()) continue;
        if (Result<void> made = MakeSharedFolder(walked); !made.Ok()) return made;
    }
    validatedFolder_ = walked;
    return {};
}

}  // namespace net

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
