#include "net/sftp/ssh_host_key.h"

#include <libssh/libssh.h>

#include "net/fault.h"
#include "net/sftp/ssh_errors.h"

namespace {

// The key's type and SHA256 fingerprint into facts; false when libssh cannot give them.
bool DescribeKey(ssh_key key, HostKeyFacts& facts) {
    unsigned char* hash = nullptr;
    size_t length = 0;
    facts.keyType = ssh_key_type_to_char(ssh_key_type(key));
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK) {
        return false;
    }
    char* fingerprint = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    if (fingerprint == nullptr) return false;
    facts.fingerprint = fingerprint;
    ssh_string_free_char(fingerprint);
    return true;
}

}  // namespace

std::string HostKeyRefusal(HostKeyVerdict verdict, const HostKeyFacts& facts) {
    const std::string server = facts.host + " port " + std::to_string(facts.port);
    const std::string key = facts.keyType + " " + facts.fingerprint;
    const std::string add = "ssh-keyscan -p " + std::to_string(facts.port) + " " + facts.host +
                            " >> " + facts.knownHosts;
    switch (verdict) {
        case HostKeyVerdict::Known:
            break;
        case HostKeyVerdict::Revoked:
            return "The host key of " + server + " (" + key + ") is revoked in " + facts.refusedBy +
                   ": it must not be trusted, whatever else the known_hosts files say. Ask the "
                   "server's administrator for its current key";
        case HostKeyVerdict::Unknown:
        case HostKeyVerdict::NoFile:
            return "The host key of " + server + " (" + key + ") is not known: " +
                   (verdict == HostKeyVerdict::NoFile ? facts.knownHosts + " does not exist"
                                                      : "it is not in " + facts.knownHosts) +
                   ". If it is the server's key, add it: " + add;
        case HostKeyVerdict::Changed:
        case HostKeyVerdict::OtherType:
            return "The host key of " + server + " (" + key + ") does not match " +
                   (verdict == HostKeyVerdict::Changed
                        ? "the key recorded for it"
                        : "the keys of other types recorded for it") +
                   " in " + facts.refusedBy +
                   ": someone may be intercepting the connection. If the server's key was "
                   "replaced, remove the old entry (ssh-keygen -R '" +
                   KnownHostsName(facts.host, facts.port) + "' -f " + facts.refusedBy +
                   ") and add the new one: " + add;
    }
    return {};
}

bool CheckHostKey(ssh_session_struct* session, const KnownHosts& known,
                  const std::vector<std::string>& shownFiles, HostKeyFacts facts) {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session, &key) != SSH_OK) key = nullptr;
    const bool described = key != nullptr && DescribeKey(key, facts);
    const HostKeyMatch match = described ? known.Check(key) : HostKeyMatch{};
    ssh_key_free(key);
    if (!described) {
        SetSshError(net::ErrorKind::Security, "The server's host key cannot be read",
                    session);
        return false;
    }
    if (match.verdict == HostKeyVerdict::Known) return true;
    facts.knownHosts = shownFiles.front();
    facts.refusedBy = shownFiles.at(match.file);
    SetLayerError(net::ErrorKind::Security, HostKeyRefusal(match.verdict, facts));
    return false;
}
