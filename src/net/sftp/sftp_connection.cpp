#include "net/sftp/sftp_connection.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "net/fault.h"
#include "net/sftp/ssh_errors.h"
#include "net/sftp/ssh_host_key.h"
#include "posix/last_error.h"
#include "net/sftp/ssh_known_hosts.h"
#include "net/sftp/ssh_login.h"
#include "net/sftp/ssh_session_end.h"
#include "net/sftp/ssh_steps.h"
#include "posix/local_user.h"
#include "posix/path.h"
#include "posix/stop_signal.h"

namespace {

// The extension (version "1") of OpenSSH's server for a rename that replaces its target.
constexpr char kPosixRename[] = "posix-rename@openssh.com";

// Folders created by /validate; the server's umask applies on top.
constexpr uint32_t kFolderMode = 0755;

// The ciphers offered for what we send, best first: libssh's own list with AES-GCM ahead of
// ChaCha20-Poly1305. Both are strong; with the processor's AES instructions, which OpenSSL
// uses, AES-GCM costs the server far less to decrypt: measured on loopback against OpenSSH's
// sshd, 1 GiB stored at about 900 MB/s against 650 MB/s.
constexpr char kUploadCiphers[] =
    "aes256-gcm@openssh.com,aes128-gcm@openssh.com,chacha20-poly1305@openssh.com,aes256-ctr,"
    "aes192-ctr,aes128-ctr";

// libssh's limit on each of its own waits for the server (the connect, a send held up by a
// full window); 0 leaves it unlimited.
bool SetTimeout(ssh_session ssh, uint32_t milliseconds) {
    if (milliseconds == 0) return true;
    const long seconds = static_cast<long>(milliseconds / 1000);
    const long microseconds = static_cast<long>(milliseconds % 1000) * 1000;
    return ssh_options_set(ssh, SSH_OPTIONS_TIMEOUT, &seconds) == SSH_OK &&
           ssh_options_set(ssh, SSH_OPTIONS_TIMEOUT_USEC, &microseconds) == SSH_OK;
}

// What the steps of the start are doing, for their time-out and stop texts.
constexpr char kConnecting[] = "connecting";
constexpr char kStarting[] = "starting SFTP";

// The protocol version spoken (draft-ietf-secsh-filexfer-02, OpenSSH's), and the longest
// SSH_FXP_VERSION taken.
constexpr uint32_t kSftpVersion = 3;
constexpr uint32_t kVersionLimit = 64 * 1024;

// The known_hosts file every user's host keys may come from, read after the user's own.
constexpr char kSystemKnownHosts[] = "/etc/ssh/ssh_known_hosts";

// The SSH options of a new session. libssh reads no known_hosts file (net/sftp/ssh_known_hosts.h
// does, and tells it which host key algorithms to prefer) and no ssh configuration file, so
// nothing but the URL and the switches decides where the run goes.
bool SetOptions(ssh_session ssh, const std::string& host, uint16_t port, const std::string& user,
                const std::string& sshFolder, const std::string& hostKeys) {
    const unsigned int portNumber = port;
    const int no = 0;
    const bool set = ssh_options_set(ssh, SSH_OPTIONS_HOST, host.c_str()) == SSH_OK &&
                     ssh_options_set(ssh, SSH_OPTIONS_PORT, &portNumber) == SSH_OK &&
                     ssh_options_set(ssh, SSH_OPTIONS_USER, user.c_str()) == SSH_OK &&
                     ssh_options_set(ssh, SSH_OPTIONS_SSH_DIR, sshFolder.c_str()) == SSH_OK &&
                     ssh_options_set(ssh, SSH_OPTIONS_KNOWNHOSTS, "/dev/null") == SSH_OK &&
                     ssh_options_set(ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == SSH_OK &&
                     ssh_options_set(ssh, SSH_OPTIONS_PROCESS_CONFIG, &no) == SSH_OK &&
                     ssh_options_set(ssh, SSH_OPTIONS_HOSTKEYS, hostKeys.c_str()) == SSH_OK &&
                     ssh_options_set(ssh, SSH_OPTIONS_CIPHERS_C_S, kUploadCiphers) == SSH_OK;
    if (!set) SetSshError(net::ErrorKind::Internal, "SSH options refused", ssh);
    return set;
}

// A reply of another kind than the request calls for; the channel is still in step.
bool WrongReply() {
    SetLayerError(net::ErrorKind::ConnectionLost,
                  "The SFTP server answered with a reply of the wrong kind");
    return false;
}

}  // namespace

SftpConnection::SftpConnection(std::string host, uint16_t port, SftpOptions options)
    : host(std::move(host)), port(port), options(std::move(options)) {}

SftpConnection::~SftpConnection() { EndSession(); }

void SftpConnection::EndSession() {
    channel.reset();
    // Closes the channel (EOF and close) while the connection is up.
    if (sshChannel != nullptr) ssh_channel_free(sshChannel);
    sshChannel = nullptr;
    EndSshSession(ssh);
    ssh = nullptr;
}

bool SftpConnection::EnsureSession() {
    if (channel != nullptr && !channel->Broken() && ssh_is_connected(ssh) != 0) return true;
    // A stopped run connects no more, not even to clear up after itself.
    if (StopSignal() != 0) {
        SetLayerError(
            net::ErrorKind::ConnectionLost,
            std::string("Stopped by ") + StopSignalName() + ": no new connection is made");
        return false;
    }
    EndSession();
    return Open();
}

bool SftpConnection::StatusCall(SftpRequest& request) {
    SftpReply reply;
    if (!channel->Call(request, reply)) return false;
    if (reply.type != SSH_FXP_STATUS) return WrongReply();
    return CheckSftpStatus(reply);
}

bool SftpConnection::LoginFolder(std::string& folder) {
    if (loginFolder_.empty()) {
        SftpRequest request(SSH_FXP_REALPATH, channel->NextId());
        request.AddString(".");
        SftpReply reply;
        if (!channel->Call(request, reply)) return false;
        if (reply.type == SSH_FXP_STATUS) return CheckSftpStatus(reply) && WrongReply();
        // SSH_FXP_NAME: uint32 count, then each name's string filename, longname, attributes.
        const uint32_t count = reply.Uint32();
        std::string path = reply.String();
        if (reply.type != SSH_FXP_NAME || count != 1 || !reply.Ok() || path.empty()) {
            return WrongReply();
        }
        loginFolder_ = std::move(path);
    }
    folder = loginFolder_;
    return true;
}

bool SftpConnection::Stat(const char* path, RemoteFileStat& stat, uint32_t& permissions) {
    SftpRequest request(SSH_FXP_STAT, channel->NextId());
    request.AddString(path);
    SftpReply reply;
    if (!channel->Call(request, reply)) return false;
    if (reply.type == SSH_FXP_STATUS) return CheckSftpStatus(reply) && WrongReply();
    if (reply.type != SSH_FXP_ATTRS) return WrongReply();
    // Attributes: uint32 flags, then the fields they announce, in this order.
    const uint32_t flags = reply.Uint32();
    if ((flags & SSH_FILEXFER_ATTR_SIZE) != 0) stat.size = reply.Uint64();
    if ((flags & SSH_FILEXFER_ATTR_UIDGID) != 0) reply.Uint64();
    permissions = (flags & SSH_FILEXFER_ATTR_PERMISSIONS) != 0 ? reply.Uint32() : 0;
    if ((flags & SSH_FILEXFER_ATTR_ACMODTIME) != 0) {
        reply.Uint32();  // the access time
        stat.modified = reply.Uint32();
    }
    return reply.Ok() || WrongReply();
}

bool SftpConnection::EnterFolder(const char* path) {
    if (!EnsureSession()) return false;
    RemoteFileStat stat;
    uint32_t permissions = 0;
    if (!Stat(path, stat, permissions)) return false;
    if (S_ISDIR(permissions)) return true;
    SetServerRefusal(SftpStatusText(SSH_FX_FAILURE, "Not a folder"));
    return false;
}

bool SftpConnection::CreateFolder(const char* path) {
    if (!EnsureSession()) return false;
    SftpRequest request(SSH_FXP_MKDIR, channel->NextId());
    request.AddString(path);
    request.AddUint32(SSH_FILEXFER_ATTR_PERMISSIONS);
    request.AddUint32(kFolderMode);
    return StatusCall(request);
}

bool SftpConnection::DeleteFile(const char* path) {
    if (!EnsureSession()) return false;
    SftpRequest request(SSH_FXP_REMOVE, channel->NextId());
    request.AddString(path);
    return StatusCall(request);
}

bool SftpConnection::FileSize(const char* path, uint64_t& size) {
    if (!EnsureSession()) return false;
    RemoteFileStat stat;
    uint32_t permissions = 0;
    if (!Stat(path, stat, permissions)) return false;
    // A folder has a size too, but holds no stored file; servers that give no permissions are
    // taken at their word.
    if (permissions == 0 || S_ISREG(permissions)) {
        size = stat.size.value_or(0);
        return true;
    }
    SetServerRefusal(SftpStatusText(SSH_FX_FAILURE, "Not a file"));
    return false;
}

bool SftpConnection::FileStat(const char* path, RemoteFileStat& stat) {
    if (!EnsureSession()) return false;
    uint32_t permissions = 0;
    if (Stat(path, stat, permissions)) {
        // What is not a file tells nothing of a stored copy.
        if (permissions != 0 && !S_ISREG(permissions)) stat = RemoteFileStat{};
        return true;
    }
    // A file that is not there (or cannot be asked about) tells nothing.
    stat = RemoteFileStat{};
    return LastFaultIsRefusal();
}

bool SftpConnection::RenameFile(const char* from, const char* to) {
    if (!EnsureSession()) return false;
    // OpenSSH's extension renames as rename(2) does, replacing to in one step, so readers of to
    // never find it missing; protocol 3's rename refuses an existing to.
    const bool posix = OffersExtension(kPosixRename, "1");
    SftpRequest request(posix ? SSH_FXP_EXTENDED : SSH_FXP_RENAME, channel->NextId());
    if (posix) request.AddString(kPosixRename);
    request.AddString(from);
    request.AddString(to);
    return StatusCall(request);
}

bool SftpConnection::Open() {
    ssh = ssh_new();
    if (ssh == nullptr) {
        SetLayerError(net::ErrorKind::Internal, "libssh could not create its session");
        return false;
    }
    const std::string sshFolder = PathJoin(HomeFolder(), ".ssh");
    const bool defaultFile = options.knownHostsPath.empty();
    const std::string knownHosts =
        defaultFile ? PathJoin(sshFolder, "known_hosts") : options.knownHostsPath;
    const KnownHosts known({knownHosts, kSystemKnownHosts}, KnownHostsName(host, port));
    const std::string user = options.user.empty() ? LocalUserName() : options.user;
    if (!SetOptions(ssh, host, port, user, sshFolder, known.HostKeyAlgorithms())) return false;
    {
        SshSteps steps(ssh, options.connectMs);
        if (!steps.RunToOk([this] { return ssh_connect(ssh); }, kConnecting,
                           net::ErrorKind::CannotConnect, "The SSH connection failed")) {
            return false;
        }
        HostKeyFacts facts;
        facts.host = host;
        facts.port = port;
        if (!CheckHostKey(ssh, known,
                          {defaultFile ? "~/.ssh/known_hosts" : knownHosts, kSystemKnownHosts},
                          facts) ||
            !LogIn(ssh, steps, {user, options.password, options.keyPath, sshFolder}) ||
            !StartSftp(steps)) {
            return false;
        }
    }
    // From now on every wait is for a byte to move: the connect limit gives way to the stall one.
    SetTimeout(ssh, options.stallMs);
    channel = std::make_unique<SftpChannel>(ssh, sshChannel, options.stallMs, 0);
    return true;
}

bool SftpConnection::StartSftp(SshSteps& steps) {
    sshChannel = ssh_channel_new(ssh);
    if (sshChannel == nullptr) {
        SetSshError(net::ErrorKind::ConnectionLost, "The SFTP channel cannot be opened", ssh);
        return false;
    }
    if (!steps.RunToOk([this] { return ssh_channel_open_session(sshChannel); }, kStarting,
                       net::ErrorKind::ConnectionLost, "The SFTP channel cannot be opened") ||
        !steps.RunToOk([this] { return ssh_channel_request_subsystem(sshChannel, "sftp"); },
                       kStarting, net::ErrorKind::ConnectionLost,
                       "The server does not start SFTP")) {
        return false;
    }

    // SSH_FXP_INIT: uint32 length, byte type, uint32 version.
    unsigned char init[9];
    PutUint32(init, 5);
    init[4] = SSH_FXP_INIT;
    PutUint32(init + 5, kSftpVersion);
    if (ssh_channel_write(sshChannel, init, sizeof init) != static_cast<int>(sizeof init)) {
        SetSshError(net::ErrorKind::ConnectionLost, "The server does not start SFTP", ssh);
        return false;
    }
    // SSH_FXP_VERSION: uint32 length, byte type, uint32 version, then extension name and
    // version strings up to its end.
    unsigned char head[9];
    if (!ReadStart(steps, head, sizeof head)) return false;
    const uint32_t length = GetUint32(head);
    if (head[4] != SSH_FXP_VERSION || length < 5 || length > kVersionLimit) {
        SetLayerError(net::ErrorKind::ConnectionLost,
                      "The server does not start SFTP: its first reply is not SSH_FXP_VERSION");
        return false;
    }
    if (GetUint32(head + 5) != kSftpVersion) {
        SetLayerError(net::ErrorKind::ConnectionLost,
                      "The server does not start SFTP: it speaks version " +
                          std::to_string(GetUint32(head + 5)) + ", not " +
                          std::to_string(kSftpVersion));
        return false;
    }
    SftpReply extensions;
    extensions.body.resize(length - 5);
    if (!ReadStart(steps, extensions.body.data(), length - 5)) return false;
    while (extensions.Ok()) {
        std::string name = extensions.String();
        std::string version = extensions.String();
        if (extensions.Ok()) extensions_.emplace_back(std::move(name), std::move(version));
    }
    return true;
}

bool SftpConnection::ReadStart(SshSteps& steps, unsigned char* out, uint32_t count) {
    while (count > 0) {
        const std::optional<int> got = steps.Run(
            [&] {
                const int read = ssh_channel_read_nonblocking(sshChannel, out, count, 0);
                return read == 0 ? SSH_AGAIN : read;
            },
            SSH_AGAIN, kStarting);
        if (!got) return false;
        if (*got < 0) {
            SetSshError(net::ErrorKind::ConnectionLost,
                        *got == SSH_EOF ? "The server does not start SFTP: the subsystem ended"
                                        : "The server does not start SFTP",
                        ssh);
            return false;
        }
        out += *got;
        count -= static_cast<uint32_t>(*got);
    }
    return true;
}

bool SftpConnection::OffersExtension(std::string_view name, std::string_view version) const {
    return std::any_of(extensions_.begin(), extensions_.end(), [&](const auto& extension) {
        return extension.first == name && extension.second == version;
    });
}

std::unique_ptr<SftpConnection> ConnectSftp(const std::string& host, uint16_t port,
                                            const SftpOptions& options) {
    auto connection = std::make_unique<SftpConnection>(host, port, options);
    return connection->Open() ? std::move(connection) : nullptr;
}
