// The known_hosts files a server's host key is checked against, read the way OpenSSH's client
// reads them. Private to src/net.
//
// Each line is "patterns keytype base64 [comment]", the patterns plain or hashed ("|1|...").
// Blank lines and "#" comments are passed over, and so is every line that cannot be read (an
// unknown key type, a broken key, a line cut short): one bad line never hides the good ones
// around it. A "@revoked" line revokes its key for every host, whatever its patterns say, and
// wins over any line that records the key. "@cert-authority" lines are passed over: host
// certificates are not accepted, so a certificate authority vouches for nothing here.
// The paths are opened as given: nothing in them is expanded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ssh_key_struct;

// "host", or "[host]:port" for a port other than 22: how known_hosts lines and ssh-keygen name
// a server. The host is lower-cased, as names are compared.
std::string KnownHostsName(const std::string& host, uint16_t port);

// What the files say about a host key.
enum class HostKeyVerdict {
    Known,      // a line records the key for the host, and none revokes it
    Unknown,    // no line records any key for the host
    NoFile,     // as Unknown, and the first file does not exist
    Changed,    // a line records another key of the same type for the host
    OtherType,  // lines record keys for the host, but none of the type the server showed
    Revoked,    // a @revoked line holds the key
};

struct HostKeyMatch {
    HostKeyVerdict verdict = HostKeyVerdict::Unknown;
    // Which file (its index in the list read) holds the deciding line, for Changed, OtherType
    // and Revoked.
    std::size_t file = 0;
};

class KnownHosts {
  public:
    // Reads the lines for hostName (as KnownHostsName gives it) and every @revoked line from
    // paths, in that order. A file that cannot be opened adds nothing.
    KnownHosts(const std::vector<std::string>& paths, const std::string& hostName);
    ~KnownHosts();
    KnownHosts(KnownHosts&&) noexcept;
    KnownHosts& operator=(KnownHosts&&) noexcept;

    // The host key algorithms to offer in the key exchange, best first: those of the key types
    // recorded for the host ahead of the others, so that a server with keys of several types
    // shows one that can pass. As a comma-separated list for SSH_OPTIONS_HOSTKEYS.
    std::string HostKeyAlgorithms() const;

    HostKeyMatch Check(ssh_key_struct* key) const;

  private:
    struct KeyFree {
        void operator()(ssh_key_struct* key) const;
    };
    struct Entry {
        std::unique_ptr<ssh_key_struct, KeyFree> key;
        std::size_t file;
        bool revoked;
    };
    std::vector<Entry> entries_;
    bool firstFileOpened_ = false;
};
