#include "net/sftp/ssh_known_hosts.h"

#include <libssh/libssh.h>

#include <algorithm>
#include <fstream>
#include <string_view>
#include <utility>

namespace {

// libssh 0.10's host key algorithms in its own order of preference, each with the key type a
// known_hosts line names for it.
constexpr struct {
    const char* algorithm;
    const char* keyType;
} kHostKeyAlgorithms[] = {
    {"ssh-ed25519", "ssh-ed25519"},
    {"ecdsa-sha2-nistp521", "ecdsa-sha2-nistp521"},
    {"ecdsa-sha2-nistp384", "ecdsa-sha2-nistp384"},
    {"ecdsa-sha2-nistp256", "ecdsa-sha2-nistp256"},
    {"sk-ssh-ed25519@openssh.com", "sk-ssh-ed25519@openssh.com"},
    {"sk-ecdsa-sha2-nistp256@openssh.com", "sk-ecdsa-sha2-nistp256@openssh.com"},
    {"rsa-sha2-512", "ssh-rsa"},
    {"rsa-sha2-256", "ssh-rsa"},
};

constexpr std::string_view kBlanks = " \t\r\n\f\v";

// The line as libssh's parser takes it: its fields split by single blanks (OpenSSH allows tabs
// as well), without the blanks around it.
std::string Normalized(std::string_view line) {
    const std::size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    line = line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
    std::string text(line);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return kBlanks.find(c) != std::string_view::npos; },
        ' ');
    return text;
}

// The key of a line whose patterns match hostName (any host when hostName is null); null when
// they do not match or the line cannot be read.
ssh_key ParseLine(const char* hostName, const std::string& line) {
    ssh_knownhosts_entry* entry = nullptr;
    if (ssh_known_hosts_parse_line(hostName, line.c_str(), &entry) != SSH_OK) return nullptr;
    ssh_key key = entry->publickey;
    entry->publickey = nullptr;
    ssh_knownhosts_entry_free(entry);
    return key;
}

}  // namespace

std::string KnownHostsName(const std::string& host, uint16_t port) {
    std::string name = host;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    if (port == 22) return name;
    return "[" + name + "]:" + std::to_string(port);
}

void KnownHosts::KeyFree::operator()(ssh_key_struct* key) const { ssh_key_free(key); }

KnownHosts::KnownHosts(const std::vector<std::string>& paths, const std::string& hostName) {
    for (std::size_t file = 0; file < paths.size(); ++file) {
        std::ifstream in(paths[file]);
        if (file == 0) firstFileOpened_ = in.is_open();
        std::string raw;
        while (std::getline(in, raw)) {
            std::string line = Normalized(raw);
            if (line.empty() || line[0] == '#') continue;
            bool revoked = false;
            if (line[0] == '@') {
                const std::size_t blank = line.find(' ');
                if (line.compare(0, blank, "@revoked") != 0 || blank == std::string::npos) {
                    continue;
                }
                line.erase(0, blank + 1);
                revoked = true;
            }
            ssh_key key = ParseLine(revoked ? nullptr : hostName.c_str(), line);
            if (key != nullptr) entries_.push_back({decltype(Entry::key)(key), file, revoked});
        }
    }
}

KnownHosts::~KnownHosts() = default;
KnownHosts::KnownHosts(KnownHosts&&) noexcept = default;
KnownHosts& KnownHosts::operator=(KnownHosts&&) noexcept = default;

std::string KnownHosts::HostKeyAlgorithms() const {
    const auto recorded = [this](std::string_view keyType) {
        return std::any_of(entries_.begin(), entries_.end(), [keyType](const Entry& entry) {
            return !entry.revoked && keyType == ssh_key_type_to_char(ssh_key_type(entry.key.get()));
        });
    };
    std::string known;
    std::string others;
    for (const auto& [algorithm, keyType] : kHostKeyAlgorithms) {
        std::string& list = recorded(keyType) ? known : others;
        list += (list.empty() ? "" : ",") + std::string(algorithm);
    }
    if (known.empty()) return others;
    return others.empty() ? known : known + "," + others;
}

HostKeyMatch KnownHosts::Check(ssh_key_struct* key) const {
    const auto same = [key](const Entry& entry) {
        return ssh_key_cmp(key, entry.key.get(), SSH_KEY_CMP_PUBLIC) == 0;
    };
    for (const Entry& entry : entries_) {
        if (entry.revoked && same(entry)) return {HostKeyVerdict::Revoked, entry.file};
    }
    const Entry* sameType = nullptr;
    const Entry* otherType = nullptr;
    for (const Entry& entry : entries_) {
        if (entry.revoked) continue;
        if (same(entry)) return {HostKeyVerdict::Known, entry.file};
        const Entry*& first =
            ssh_key_type(entry.key.get()) == ssh_key_type(key) ? sameType : otherType;
        if (first == nullptr) first = &entry;
    }
    if (sameType != nullptr) return {HostKeyVerdict::Changed, sameType->file};
    if (otherType != nullptr) return {HostKeyVerdict::OtherType, otherType->file};
    return {firstFileOpened_ ? HostKeyVerdict::Unknown : HostKeyVerdict::NoFile, 0};
}
