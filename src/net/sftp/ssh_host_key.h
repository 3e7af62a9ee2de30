// The server's host key, checked against the known_hosts file after the key exchange and before
// any login is offered. Private to src/net.
//
// Only a key recorded for the host (plain or hashed names, "[host]:port" for another port than
// 22) passes. An unknown key is never accepted and never written to the file: an unattended
// upload cannot ask whether to trust it, so the refusal says how to add it.
#pragma once

#include <cstdint>
#include <string>

struct ssh_session_struct;

// Why a host key did not pass.
enum class HostKeyVerdict {
    Unknown,    // the file has no key for the host
    Changed,    // the file has another key of the same type for the host
    OtherType,  // the file has keys for the host, but none of the type the server showed
    NoFile,     // the file does not exist
};

// What the refusal names: the host and port as the URL gave them, the key's type
// ("ssh-ed25519") and SHA256 fingerprint ("SHA256:..."), and the known_hosts file as the user
// would write it ("~/.ssh/known_hosts" or the /knownhosts path).
struct HostKeyFacts {
    std::string host;
    uint16_t port = 22;
    std::string keyType;
    std::string fingerprint;
    std::string knownHosts;
};

// The refusal's text: what is wrong, the key, and the command that adds it (for a changed key,
// after removing the old entry).
std::string HostKeyRefusal(HostKeyVerdict verdict, const HostKeyFacts& facts);

// True when the key the server showed on session is recorded for it in the file that session's
// SSH_OPTIONS_KNOWNHOSTS names (shown as facts.knownHosts; the other facts are filled here).
// Otherwise false with ERROR_INTERNET_SECURITY_FAILURE and HostKeyRefusal's text.
bool CheckHostKey(ssh_session_struct* session, HostKeyFacts facts);
