// HTTP, HTTPS and WebDAV as a Destination: the file is the body of a PUT (or POST) to its URL
// path; WebDAV requests make collections (MKCOL), rename (MOVE), tell sizes (HEAD, PROPFIND)
// and remove (DELETE). Every request runs on the destination's libcurl session, so the kept
// connection serves them all. With a login, every request carries "Authorization: Basic".
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "net/destination.h"
#include "net/session.h"

class WebDavDestination final : public net::Destination {
  public:
    // origin is "scheme://host:port"; an empty login sends no Authorization header.
    WebDavDestination(std::unique_ptr<Session> session, std::string origin,
                      const std::string& login, const std::string& password);
    ~WebDavDestination() override;

    // Records the server; nothing is sent until the first request.
    net::Result<void> Connect() override { return {}; }
    // HTTP has no login folder.
    net::Result<std::string> LoginFolder() override;
    // The Authorization header could be made of the login.
    net::Result<void> CheckLogin() override;
    net::Result<void> Remove(std::string_view remoteName) override;  // DELETE, needs a 2xx
    // HEAD's Content-Length; where the HEAD has none (Apache's for an empty file), a PROPFIND of
    // getcontentlength.
    net::Result<uint64_t> Size(std::string_view remoteName) override;
    // HEAD's Content-Length and Last-Modified; a refused HEAD tells neither.
    net::Result<RemoteFileStat> Stat(std::string_view remoteName) override;
    // MOVE with the new name's absolute URI as Destination and "Overwrite: T".
    net::Result<void> Rename(std::string_view from, std::string_view to) override;
    net::Result<std::optional<std::string>> Sha256(std::string_view remoteName) override;
    // An HTTP store always starts from the beginning.
    bool CanResume() override { return false; }
    // PUT (POST with options.post) of options.size bytes; the receipt holds the final status.
    net::Result<net::StoreReceipt, net::StoreFault> Store(std::string_view remoteName,
                                                          const net::StoreOptions& options,
                                                          net::StoreSource& source) override;
    // Collections made stay made whatever happened to the connection.
    void ForgetConnection() override {}

  protected:
    // There is no entering a collection: each is made with MKCOL.
    net::Result<bool> EnterFolder(const std::string& /*folder*/) override { return false; }
    // MKCOL. Any answer of the server lets the store go on and decide: a collection that
    // exists already answers 405, and a server without WebDAV (405, 501, or whatever a script
    // at the URL says) took the files before /validate asked it anything, so it must still take
    // them. Only a server that cannot be reached fails here.
    net::Result<void> MakeFolder(const std::string& folder) override;
    // The query is not part of the path.
    std::string_view FolderPath(std::string_view remoteName) override;

  private:
    // A request to target with the login, extra header lines and a small body sent whole;
    // works on a 2xx status. With kept, the request is handed over for its response.
    net::Result<void> SendRequest(const char* verb, std::string_view target,
                                  const std::string& extraHeaders, std::string_view body = {},
                                  std::unique_ptr<class HttpRequest>* kept = nullptr);
    // The size from a PROPFIND of the resource alone (Depth: 0).
    net::Result<uint64_t> DavContentLength(std::string_view remoteName);
    // The login header and the extra lines of a request, CR LF between them.
    std::string Headers(const std::string& extraHeaders) const;

    std::unique_ptr<Session> session_;
    const std::string origin_;
    // "Authorization: Basic ..." (empty without a login); none when it could not be made.
    std::optional<std::string> authorization_;
};
