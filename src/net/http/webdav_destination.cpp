#include "net/http/webdav_destination.h"

#include <utility>

#include "codec/base64.h"
#include "net/http/dav_multistatus.h"
#include "net/http/http_request.h"
#include "net/fault.h"

namespace {

constexpr std::size_t kTokenCapacity = 1024;

// "Authorization: Basic " + Base64 of "login:password"; none when the token would not fit.
std::optional<std::string> BasicAuthorization(const std::string& login,
                                              const std::string& password) {
    const std::string joined = login + ":" + password;
    char token[kTokenCapacity];
    std::size_t length = sizeof token;
    if (!EncodeBase64(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), token,
                      &length)) {
        return std::nullopt;
    }
    return "Authorization: Basic " + std::string(token, length);
}

}  // namespace

WebDavDestination::WebDavDestination(std::unique_ptr<Session> session, std::string origin,
                                     const std::string& login, const std::string& password)
    : session_(std::move(session)),
      origin_(std::move(origin)),
      authorization_(login.empty() ? std::optional<std::string>(std::string())
                                   : BasicAuthorization(login, password)) {}

WebDavDestination::~WebDavDestination() = default;

net::Result<std::string> WebDavDestination::LoginFolder() {
    return net::Fault::Of(net::ErrorKind::Internal, "HTTP has no login folder");
}

net::Result<void> WebDavDestination::CheckLogin() {
    if (authorization_) return {};
    return net::Fault::Of(net::ErrorKind::Internal,
                          "The login and password are too long for an Authorization header");
}

std::string WebDavDestination::Headers(const std::string& extraHeaders) const {
    std::string headers = authorization_.value_or("");
    if (!extraHeaders.empty()) headers += (headers.empty() ? "" : "\r\n") + extraHeaders;
    return headers;
}

net::Result<void> WebDavDestination::SendRequest(const char* verb, std::string_view target,
                                                 const std::string& extraHeaders,
                                                 std::string_view body,
                                                 std::unique_ptr<HttpRequest>* kept) {
    if (!authorization_) return net::Fault::Of(net::ErrorKind::Internal, "Base64 encoding failed");
    auto request = std::make_unique<HttpRequest>(*session_, origin_, std::string(target), verb);
    uint32_t status = 0;
    if (!request->Send(Headers(extraHeaders), body) || !request->QueryStatus(&status)) {
        return TakeFault();
    }
    // End is what turns a status outside 2xx into the server's refusal.
    if (status < 200 || status > 299) {
        request->End();
        return TakeFault();
    }
    if (kept != nullptr) *kept = std::move(request);
    return {};
}

net::Result<void> WebDavDestination::MakeFolder(const std::string& folder) {
    net::Result<void> made = SendRequest("MKCOL", folder + "/", "");
    if (made.Ok() || made.Fault().kind == net::ErrorKind::Refused) return {};
    return made;
}

std::string_view WebDavDestination::FolderPath(std::string_view remoteName) {
    return remoteName.substr(0, remoteName.find('?'));
}

net::Result<void> WebDavDestination::Remove(std::string_view remoteName) {
    return SendRequest("DELETE", remoteName, "");
}

net::Result<uint64_t> WebDavDestination::DavContentLength(std::string_view remoteName) {
    std::unique_ptr<HttpRequest> request;
    net::Result<void> sent =
        SendRequest("PROPFIND", remoteName, "Depth: 0\r\nContent-Type: application/xml; charset=utf-8",
                    kPropfindContentLength, &request);
    if (!sent.Ok()) return sent.Fault();
    std::string answer;
    if (!request->ReadBody(answer)) return TakeFault();
    const auto length = MultistatusContentLength(answer);
    if (!length) {
        return net::Fault::Of(net::ErrorKind::Internal,
                              "Neither the HEAD nor the PROPFIND answer gives a length");
    }
    return *length;
}

net::Result<uint64_t> WebDavDestination::Size(std::string_view remoteName) {
    std::unique_ptr<HttpRequest> request;
    net::Result<void> sent = SendRequest("HEAD", remoteName, "", {}, &request);
    if (!sent.Ok()) return sent.Fault();
    uint64_t size = 0;
    const bool told = request->QueryContentLength(&size);
    request.reset();
    if (told) return size;
    TakeFault();
    // Apache leaves the Content-Length out of the HEAD of an empty file; WebDAV's PROPFIND tells.
    return DavContentLength(remoteName);
}

net::Result<RemoteFileStat> WebDavDestination::Stat(std::string_view remoteName) {
    std::unique_ptr<HttpRequest> request;
    net::Result<void> sent = SendRequest("HEAD", remoteName, "", {}, &request);
    if (!sent.Ok()) {
        if (sent.Fault().kind == net::ErrorKind::Refused) return RemoteFileStat{};
        return sent.Fault();
    }
    RemoteFileStat stat;
    uint64_t size = 0;
    if (request->QueryContentLength(&size)) stat.size = size;
    stat.modified = request->Modified();
    return stat;
}

net::Result<void> WebDavDestination::Rename(std::string_view from, std::string_view to) {
    return SendRequest("MOVE", from, "Destination: " + std::string(to) + "\r\nOverwrite: T");
}

net::Result<std::optional<std::string>> WebDavDestination::Sha256(std::string_view /*name*/) {
    return std::optional<std::string>();
}

net::Result<net::StoreReceipt, net::StoreFault> WebDavDestination::Store(
    std::string_view remoteName, const net::StoreOptions& options, net::StoreSource& source) {
    HttpRequest request(*session_, origin_, std::string(remoteName), options.post ? "POST" : "PUT");
    if (!request.Start(Headers(""), options.size)) {
        return net::StoreFault{net::StoreStage::Open, TakeFault(), 0};
    }
    return PumpStore(request, source);
}
