#include "net/sftp/ssh_host_key.h"

#include <libssh/libssh.h>

#include "net/internet.h"
#include "net/layer_errors.h"
#include "net/sftp/ssh_errors.h"

namespace {

// How ssh-keygen and ssh-keyscan name the host: "[host]:port" for a port other than 22.
std::string KnownHostsName(const HostKeyFacts& facts) {
    if (facts.port == 22) return facts.host;
    return "[" + facts.host + "]:" + std::to_string(facts.port);
}

// The server's key type and SHA256 fingerprint into facts; false when libssh cannot give them.
bool DescribeServerKey(ssh_session session, HostKeyFacts& facts) {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session, &key) != SSH_OK) return false;
    unsigned char* hash = nullptr;
    size_t length = 0;
    const bool hashed =
        ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == SSH_OK;
    facts.keyType = ssh_key_type_to_char(ssh_key_type(key));
    ssh_key_free(key);
    if (!hashed) return false;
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
                   " in " + facts.knownHosts +
                   ": someone may be intercepting the connection. If the server's key was "
                   "replaced, remove the old entry (ssh-keygen -R '" +
                   KnownHostsName(facts) + "' -f " + facts.knownHosts +
                   ") and add the new one: " + add;
    }
    return {};
}

bool CheckHostKey(ssh_session_struct* session, HostKeyFacts facts) {
    if (!DescribeServerKey(session, facts)) {
        SetSshError(ERROR_INTERNET_SECURITY_FAILURE, "The server's host key cannot be read",
                    session);
        return false;
    }
    HostKeyVerdict verdict;
    switch (ssh_session_is_known_server(session)) {
        case SSH_KNOWN_HOSTS_OK:
            return true;
        case SSH_KNOWN_HOSTS_UNKNOWN:
            verdict = HostKeyVerdict::Unknown;
            break;
        case SSH_KNOWN_HOSTS_NOT_FOUND:
            verdict = HostKeyVerdict::NoFile;
            break;
        case SSH_KNOWN_HOSTS_CHANGED:
            verdict = HostKeyVerdict::Changed;
            break;
        case SSH_KNOWN_HOSTS_OTHER:
            verdict = HostKeyVerdict::OtherType;
            break;
        default:
            SetSshError(ERROR_INTERNET_SECURITY_FAILURE,
                        "The host key cannot be checked against " + facts.knownHosts, session);
            return false;
    }
    SetLayerError(ERROR_INTERNET_SECURITY_FAILURE, HostKeyRefusal(verdict, facts));
    return false;
}
