#include "net/sftp_connection.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <memory>

#include "net/internet.h"
#include "net/layer_errors.h"
#include "net/ssh_errors.h"
#include "net/ssh_host_key.h"
#include "net/ssh_login.h"
#include "posix/local_user.h"
#include "posix/path.h"

namespace {

// Folders created by /validate; the server's umask applies on top.
constexpr mode_t kFolderMode = 0755;

// The SSH options of a new session. The system-wide known_hosts file and the ssh configuration
// files are not read, so that only the user's file (or /knownhosts) decides which host keys
// pass, and nothing but the URL and the switches decides where the run goes.
bool SetOptions(ssh_session ssh, const std::string& host, uint16_t port, const std::string& user,
                const std::string& sshFolder, const std::string& knownHosts, uint32_t connectMs) {
    const unsigned int portNumber = port;
    const int no = 0;
    bool set = ssh_options_set(ssh, SSH_OPTIONS_HOST, host.c_str()) == SSH_OK &&
               ssh_options_set(ssh, SSH_OPTIONS_PORT, &portNumber) == SSH_OK &&
               ssh_options_set(ssh, SSH_OPTIONS_USER, user.c_str()) == SSH_OK &&
               ssh_options_set(ssh, SSH_OPTIONS_SSH_DIR, sshFolder.c_str()) == SSH_OK &&
               ssh_options_set(ssh, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str()) == SSH_OK &&
               ssh_options_set(ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == SSH_OK &&
               ssh_options_set(ssh, SSH_OPTIONS_PROCESS_CONFIG, &no) == SSH_OK;
    if (set && connectMs != 0) {
        const long seconds = static_cast<long>(connectMs / 1000);
        const long microseconds = static_cast<long>(connectMs % 1000) * 1000;
        set = ssh_options_set(ssh, SSH_OPTIONS_TIMEOUT, &seconds) == SSH_OK &&
              ssh_options_set(ssh, SSH_OPTIONS_TIMEOUT_USEC, &microseconds) == SSH_OK;
    }
    if (!set) SetSshError(ERROR_INTERNET_INTERNAL_ERROR, "SSH options refused", ssh);
    return set;
}

}  // namespace

SftpConnection::SftpConnection(ssh_session_struct* ssh, uint32_t stallMs)
    : FileServerConnection(kKind), ssh(ssh), stallMs(stallMs) {}

SftpConnection::~SftpConnection() {
    if (sftp != nullptr) sftp_free(sftp);
    ssh_disconnect(ssh);
    ssh_free(ssh);
}

bool SftpConnection::LoginFolder(std::string& folder) {
    if (loginFolder.empty()) {
        char* path = sftp_canonicalize_path(sftp, ".");
        if (path == nullptr) {
            SetSftpError(sftp);
            return false;
        }
        loginFolder = path;
        ssh_string_free_char(path);
    }
    folder = loginFolder;
    return true;
}

bool SftpConnection::EnterFolder(const char* path) {
    sftp_attributes attributes = sftp_stat(sftp, path);
    if (attributes == nullptr) {
        SetSftpError(sftp);
        return false;
    }
    const bool isFolder = attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
    sftp_attributes_free(attributes);
    if (!isFolder) SetServerRefusal(SftpStatusText(SSH_FX_FAILURE, "Not a folder"));
    return isFolder;
}

bool SftpConnection::CreateFolder(const char* path) {
    if (sftp_mkdir(sftp, path, kFolderMode) == SSH_OK) return true;
    SetSftpError(sftp);
    return false;
}

bool SftpConnection::DeleteFile(const char* path) {
    if (sftp_unlink(sftp, path) == SSH_OK) return true;
    SetSftpError(sftp);
    return false;
}

bool SftpConnection::FileSize(const char* path, uint64_t& size) {
    sftp_attributes attributes = sftp_stat(sftp, path);
    if (attributes == nullptr) {
        SetSftpError(sftp);
        return false;
    }
    size = attributes->size;
    sftp_attributes_free(attributes);
    return true;
}

bool SftpConnection::RenameFile(const char* from, const char* to) {
    if (sftp_rename(sftp, from, to) == SSH_OK) return true;
    SetSftpError(sftp);
    return false;
}

HINTERNET ConnectSftp(const std::string& host, uint16_t port, const SftpOptions& options) {
    ssh_session ssh = ssh_new();
    if (ssh == nullptr) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "libssh could not create its session");
        return nullptr;
    }
    auto connection = std::make_unique<SftpConnection>(ssh, options.stallMs);
    const std::string sshFolder = PathJoin(HomeFolder(), ".ssh");
    const bool defaultFile = options.knownHostsPath.empty();
    const std::string knownHosts =
        defaultFile ? PathJoin(sshFolder, "known_hosts") : options.knownHostsPath;
    const std::string user = options.user.empty() ? LocalUserName() : options.user;
    if (!SetOptions(ssh, host, port, user, sshFolder, knownHosts, options.connectMs)) {
        return nullptr;
    }
    if (ssh_connect(ssh) != SSH_OK) {
        SetSshError(ERROR_INTERNET_CANNOT_CONNECT, "The SSH connection failed", ssh);
        return nullptr;
    }
    HostKeyFacts facts;
    facts.host = host;
    facts.port = port;
    facts.knownHosts = defaultFile ? "~/.ssh/known_hosts" : knownHosts;
    if (!CheckHostKey(ssh, facts)) return nullptr;
    if (!LogIn(ssh, {user, options.password, options.keyPath, sshFolder})) return nullptr;

    connection->sftp = sftp_new(ssh);
    if (connection->sftp == nullptr) {
        SetSshError(ERROR_INTERNET_CONNECTION_ABORTED, "The SFTP channel cannot be opened", ssh);
        return nullptr;
    }
    if (sftp_init(connection->sftp) != SSH_OK) {
        SetSshError(ERROR_INTERNET_CONNECTION_ABORTED, "The server does not start SFTP", ssh);
        return nullptr;
    }
    return connection.release();
}
