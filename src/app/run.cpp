#include "app/run.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/dry_run.h"
#include "app/info_request.h"
#include "app/remote_path.h"
#include "app/s3_target.h"
#include "app/upload_engine.h"
#include "app/url_password.h"
#include "console/outcome_report.h"
#include "net/internet.h"
#include "posix/last_error.h"
#include "posix/path.h"
#include "posix/stop_signal.h"
#include "settings/netrc.h"
#include "settings/settings.h"
#include "transfer/exit_code.h"
#include "transfer/ftp_upload.h"
#include "transfer/http_upload.h"
#include "transfer/retrying_connect.h"
#include "transfer/s3_upload.h"
#include "transfer/server_link.h"
#include "transfer/transfer_stats.h"

namespace {

constexpr char kAgent[] = "Sendrix/1.0";

// The URL's parts the run needs.
struct Destination {
    std::string host;
    std::string user;  // the URL's login, percent-decoded
    std::string password;
    std::string path;   // without its query
    std::string query;  // "?..." or empty
    uint16_t port = 0;
    int scheme = INTERNET_SCHEME_UNKNOWN;
    std::string origin;  // "scheme://host:port", for the outcome records
};

bool SplitUrl(const char* url, Destination& destination) {
    char host[kPathLimit];
    char user[kPathLimit];
    char password[kPathLimit];
    char path[kPathLimit];
    char query[kPathLimit];
    URL_COMPONENTSA components;
    components.lpszHostName = host;
    components.dwHostNameLength = sizeof host;
    components.lpszUserName = user;
    components.dwUserNameLength = sizeof user;
    components.lpszPassword = password;
    components.dwPasswordLength = sizeof password;
    components.lpszUrlPath = path;
    components.dwUrlPathLength = sizeof path;
    components.lpszExtraInfo = query;
    components.dwExtraInfoLength = sizeof query;
    if (!InternetCrackUrlA(url, 0, 0, &components)) return false;
    destination.host.assign(host, components.dwHostNameLength);
    destination.user.assign(user, components.dwUserNameLength);
    destination.password.assign(password, components.dwPasswordLength);
    destination.path.assign(path, components.dwUrlPathLength);
    destination.query.assign(query, components.dwExtraInfoLength);
    destination.port = components.nPort;
    destination.scheme = components.nScheme;
    return true;
}

void PrintConnectionSummary(uint32_t service, const Destination& destination) {
    if (service == INTERNET_SERVICE_HTTP) {
        settings.PrintNormal("Protocol: HTTP\nMethod: %s\n",
                             (settings.options & OPT_POST) != 0 ? "POST" : "PUT");
    } else if (service == INTERNET_SERVICE_SFTP) {
        settings.PrintNormal("Protocol: SFTP\n");
    } else {
        settings.PrintNormal("Protocol: FTP\n");
    }
    settings.PrintNormal("Server: %s\nPort: %d\n\n", destination.host.c_str(), destination.port);
    if ((settings.options & OPT_SECURE) != 0) {
        settings.PrintNormal("Secure connection enabled.\n");
    }
    if (service == INTERNET_SERVICE_FTP && (settings.options & OPT_PASSIVE) != 0) {
        settings.PrintNormal("Passive FTP semantics enabled.\n");
    }
    if (!settings.login.empty()) settings.PrintNormal("Authentication enabled.\n");
    settings.PrintNormal("\n");
}

// Without /timeout a silent server still ends the run, as the system's own client's finite
// defaults do.
constexpr int32_t kDefaultTimeoutSeconds = 60;

// The three time-outs in milliseconds (the low 32 bits of seconds x 1000): /timeout's, or the
// default without it. /timeout:0 sets none.
void SetTimeouts(HINTERNET session) {
    const int32_t seconds =
        (settings.options & OPT_TIMEOUT) != 0 ? settings.timeoutSeconds : kDefaultTimeoutSeconds;
    if (seconds == 0) return;
    const uint32_t milliseconds = static_cast<uint32_t>(seconds) * 1000u;
    for (uint32_t option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                            INTERNET_OPTION_SEND_TIMEOUT}) {
        InternetSetOptionA(session, option, &milliseconds, sizeof milliseconds);
    }
}

// The /key and /knownhosts files, for an SFTP connection.
void SetSshFiles(HINTERNET session) {
    const std::pair<uint32_t, const std::string*> files[] = {
        {INTERNET_OPTION_SSH_PRIVATE_KEY, &settings.keyPath},
        {INTERNET_OPTION_SSH_KNOWN_HOSTS, &settings.knownHostsPath},
    };
    for (const auto& [option, path] : files) {
        if (!path->empty()) {
            InternetSetOptionA(session, option, path->data(), static_cast<uint32_t>(path->size()));
        }
    }
}

bool IsOfflineByUser() {
    uint32_t state = 0;
    uint32_t length = sizeof state;
    return InternetQueryOptionA(nullptr, INTERNET_OPTION_CONNECTED_STATE, &state, &length) &&
           (state & INTERNET_STATE_DISCONNECTED_BY_USER) != 0;
}

void SetOfflineState(bool offline) {
    INTERNET_CONNECTED_INFO info{};
    info.dwConnectedState =
        offline ? INTERNET_STATE_DISCONNECTED_BY_USER : INTERNET_STATE_CONNECTED;
    info.dwFlags = offline ? ISO_FORCE_DISCONNECTED : 0;
    InternetSetOptionA(nullptr, INTERNET_OPTION_CONNECTED_STATE, &info, sizeof info);
}

// The absolute local pattern of argument 1; a folder stands for all of its files. False, with
// the last error set, when the pattern cannot be made or would not fit the path limit.
bool ResolveLocalPattern(const char* argument, std::string& pattern) {
    if (PathIsRelative(argument)) {
        const std::string current = CurrentDirectory();
        if (current.empty()) return false;
        pattern = PathJoin(current, argument);
    } else {
        pattern = argument;
    }
    if (PathIsDirectory(pattern)) {
        pattern = PathJoin(pattern, "*.*");
        settings.PrintNormal("No file specified, uploading all files...\n\n");
    }
    if (!FitsPathLimit(pattern)) {
        SetLastError(ENAMETOOLONG);
        return false;
    }
    return true;
}

// The login folder of an FTP connection joined with the URL path.
bool ResolveFtpBasePath(HINTERNET connection, const std::string& urlPath, std::string& base,
                        std::string& loginFolder) {
    char folder[kPathLimit];
    uint32_t length = sizeof folder;
    if (!FtpGetCurrentDirectoryA(connection, folder, &length)) return false;
    loginFolder.assign(folder, length);
    base = JoinFtpFolder(loginFolder, urlPath);
    return true;
}

// The remote base path of an SFTP URL: absolute as it stands, or below the login folder when it
// starts with "/~/".
bool ResolveSftpBasePath(HINTERNET connection, const std::string& urlPath, std::string& base,
                         std::string& loginFolder) {
    const std::optional<std::string_view> belowLogin = PathBelowLoginFolder(urlPath);
    if (!belowLogin) {
        base = urlPath;
        return true;
    }
    return ResolveFtpBasePath(connection, std::string(*belowLogin), base, loginFolder);
}

// The transfer for the service.
const FileTransfer& TransferFor(uint32_t service) {
    switch (service) {
        case INTERNET_SERVICE_FTP:
            return kFtpTransfer;
        case INTERNET_SERVICE_SFTP:
            return kSftpTransfer;
        case INTERNET_SERVICE_S3:
            return kS3Transfer;
        default:
            return kHttpTransfer;
    }
}

// The connection flags: passive mode, and FTP over TLS (asked for with AUTH TLS under /tls, from
// the first byte for ftps://).
uint32_t ConnectFlags(int scheme) {
    uint32_t flags = (settings.options & OPT_PASSIVE) != 0 ? INTERNET_FLAG_PASSIVE : 0;
    if (scheme == INTERNET_SCHEME_FTPS) {
        flags |= INTERNET_FLAG_SECURE | INTERNET_FLAG_IMPLICIT_TLS;
    } else if (scheme == INTERNET_SCHEME_FTP && (settings.options & OPT_SECURE) != 0) {
        flags |= INTERNET_FLAG_SECURE;
    }
    return flags;
}

// Opens a link's session and its connection to the destination; a failure is reported and its
// exit status returned.
int OpenLink(const Destination& destination, uint32_t service, ServerLink& link) {
    const uint32_t access = (settings.options & OPT_PROXY) != 0 ? INTERNET_OPEN_TYPE_PRECONFIG
                                                                : INTERNET_OPEN_TYPE_DIRECT;
    link.session = InternetOpenA(kAgent, access, nullptr, nullptr, 0);
    if (link.session == nullptr) {
        settings.ReportError("Initialization failed");
        return EXIT_INITIALIZATION;
    }
    SetTimeouts(link.session);
    if (service == INTERNET_SERVICE_SFTP) SetSshFiles(link.session);

    const uint32_t flags = ConnectFlags(destination.scheme);
    link.connection = ConnectWithRetries(
        destination.host, service == INTERNET_SERVICE_FTP ? ReplyFamily::Ftp : ReplyFamily::Http,
        [&] {
            return InternetConnectA(link.session, destination.host.c_str(), destination.port,
                                    settings.login.c_str(), settings.password.c_str(), service,
                                    flags, 0);
        });
    if (link.connection == nullptr) {
        settings.ReportError("Connection failed");
        return EXIT_CONNECTION;
    }
    return EXIT_OK;
}

// Steps of the run once the first link is open: list the files, hand them to the engine, report;
// returns the exit status. A dry run has no link (first is null): the files are only listed,
// under the URL path alone, as no login folder can be asked for.
int UploadOverLinks(ServerLink* first, const OpenLinkFn& openLink, uint32_t service,
                    const Destination& destination, const char* localArgument) {
    TransferStats stats;
    std::string pattern;
    std::string base = destination.path;
    std::string loginFolder;
    if (!ResolveLocalPattern(localArgument, pattern)) {
        settings.ReportError("Source file error");
        stats.CountFailure(EXIT_SOURCE_FILE);
    } else if (first != nullptr &&
               ((service == INTERNET_SERVICE_FTP &&
                 !ResolveFtpBasePath(first->connection, destination.path, base, loginFolder)) ||
                (service == INTERNET_SERVICE_SFTP &&
                 !ResolveSftpBasePath(first->connection, destination.path, base, loginFolder)))) {
        settings.ReportError("Unable to retrieve the default folder on server");
        return ReportRunStopped(EXIT_DEFAULT_FOLDER);
    } else {
        // FTP records name the path below the login folder, as the URL does; SFTP ones the
        // server's absolute path, which an sftp:// URL names as well.
        SetReportOrigin(destination.origin, service == INTERNET_SERVICE_FTP ? loginFolder : "",
                        service == INTERNET_SERVICE_HTTP);
        settings.appendFileName =
            (settings.options & OPT_NOAPPEND) == 0 && UrlPathWantsFileName(destination.path);
        const FileTransfer& transfer = TransferFor(service);
        if (first == nullptr) {
            ListMatchingFiles(pattern, base, destination.query, transfer.escapeNames, stats);
        } else {
            UploadMatchingFiles(*first, openLink, pattern, base, destination.query, transfer,
                                stats);
        }
    }
    // A run stopped by a signal did not send all it was asked to, even between two files.
    if (StopSignal() != 0) {
        settings.PrintErrorLine("\nStopped by %s: no further file is sent.", StopSignalName());
        if (stats.firstFailure == 0) stats.firstFailure = EXIT_UPLOAD;
    }
    ReportRunSummary({stats.filesAttempted, stats.errorCount, stats.totalBytes, stats.firstFailure,
                      stats.filesSkipped});
    return stats.firstFailure;
}

// The connection summary of an s3:// run: the endpoint's host and port, the bucket, the region.
void PrintS3Summary(const S3Target& target) {
    const net::s3::Endpoint& endpoint = target.account.endpoint;
    settings.PrintNormal("Protocol: S3\nServer: %s\nPort: %u\nBucket: %s\nRegion: %s\n\n",
                         endpoint.host.c_str(), static_cast<unsigned>(endpoint.port),
                         target.bucket.c_str(), target.account.region.c_str());
    if (endpoint.tls) settings.PrintNormal("Secure connection enabled.\n");
    if (!settings.login.empty()) settings.PrintNormal("Authentication enabled.\n");
    settings.PrintNormal("\n");
}

// An s3:// run: everything is resolved before the first request; each worker's link holds a
// destination on the bucket, and the first request makes the connection.
int RunS3Upload(const char* localArgument, const char* url) {
    S3Target target;
    if (const std::string refusal = ResolveS3Target(url, kAgent, target); !refusal.empty()) {
        settings.PrintErrorLine("%s.", refusal.c_str());
        return ReportRunStopped(EXIT_USAGE);
    }
    PrintS3Summary(target);
    Destination destination;
    destination.host = target.bucket;
    destination.path = target.path;
    destination.origin = "s3://" + target.bucket;
    if ((settings.options & OPT_DRYRUN) != 0) {
        return UploadOverLinks(nullptr, {}, INTERNET_SERVICE_S3, destination, localArgument);
    }
    const OpenLinkFn openLink = [&target](ServerLink& link) {
        link.s3 = std::make_unique<net::s3::S3Destination>(target.account, target.store);
        const auto connected = link.s3->Connect();
        if (!connected.Ok()) InternetSetLastFault(connected.Fault());
        return connected.Ok();
    };
    ServerLink first;
    if (!openLink(first)) {
        settings.ReportError("Connection failed");
        return ReportRunStopped(EXIT_CONNECTION);
    }
    return UploadOverLinks(&first, openLink, INTERNET_SERVICE_S3, destination, localArgument);
}

}  // namespace

int RunUpload(int argc, char** argv) {
    if (const auto status = AnswerInfoRequest(argc, argv)) return *status;
    if (argc < 3) {
        settings.PrintUsage();
        return EXIT_USAGE;
    }
    settings.ParseCommandLine(argc, argv);
    CatchStopSignals();
    Destination destination;
    const bool split = SplitUrl(argv[2], destination);
    BlankUrlPassword(argv[2]);
    const bool sftp = split && destination.scheme == INTERNET_SCHEME_SFTP;
    if (!settings.IsConsistent(sftp ? CSettings::LoginRule::LoginAlone
                                    : CSettings::LoginRule::BothOrNeither)) {
        settings.PrintUsage();
        return EXIT_USAGE;
    }
    settings.PrintBanner();
    if (const std::string refusal = settings.Refusal(); !refusal.empty()) {
        settings.PrintErrorLine("%s.", refusal.c_str());
        return EXIT_USAGE;
    }

    if (IsS3Url(argv[2])) return RunS3Upload(argv[1], argv[2]);
    if (!split) {
        settings.ReportError("Invalid URL");
        return ReportRunStopped(EXIT_INVALID_URL);
    }
    destination.origin = UrlOrigin(argv[2], destination.host, destination.port);
    // The URL's login serves when the command line gave none.
    if (settings.login.empty() && !destination.user.empty()) {
        settings.login = destination.user;
        settings.password = destination.password;
    }
    // Then /netrc's entry for the host, checked as every login is.
    if (settings.login.empty() && (settings.options & OPT_NETRC) != 0) {
        std::string refusal = ApplyNetrcLogin(destination.host, settings.login, settings.password);
        if (refusal.empty()) refusal = settings.Refusal();
        if (!refusal.empty()) {
            settings.PrintErrorLine("%s.", refusal.c_str());
            return ReportRunStopped(EXIT_USAGE);
        }
    }
    uint32_t service = 0;
    switch (destination.scheme) {
        case INTERNET_SCHEME_FTP:
            if ((settings.options & OPT_TLS) != 0) settings.options |= OPT_SECURE;
            service = INTERNET_SERVICE_FTP;
            break;
        case INTERNET_SCHEME_FTPS:
            settings.options |= OPT_SECURE;
            service = INTERNET_SERVICE_FTP;
            break;
        case INTERNET_SCHEME_HTTPS:
            settings.options |= OPT_SECURE;
            service = INTERNET_SERVICE_HTTP;
            break;
        case INTERNET_SCHEME_HTTP:
            // /tls promises that nothing crosses in the clear, which http:// cannot keep.
            if ((settings.options & OPT_TLS) != 0) {
                settings.PrintErrorLine(
                    "/tls needs a secure scheme: http:// is sent in the clear (use https://).");
                return ReportRunStopped(EXIT_UNSUPPORTED_SCHEME);
            }
            service = INTERNET_SERVICE_HTTP;
            break;
        case INTERNET_SCHEME_SFTP:
            service = INTERNET_SERVICE_SFTP;
            break;
        default:
            settings.PrintErrorLine("Unsupported Internet scheme: HTTP, HTTPS or FTP expected.");
            return ReportRunStopped(EXIT_UNSUPPORTED_SCHEME);
    }
    PrintConnectionSummary(service, destination);
    // libssh connects by itself, past libcurl's proxy settings.
    if (service == INTERNET_SERVICE_SFTP && (settings.options & OPT_PROXY) != 0) {
        settings.PrintErrorLine("/proxy has no effect on sftp://: the SSH connection is direct.");
    }
    // A dry run lists what would go where and connects to nothing.
    if ((settings.options & OPT_DRYRUN) != 0) {
        return UploadOverLinks(nullptr, {}, service, destination, argv[1]);
    }

    if (IsOfflineByUser()) SetOfflineState(false);
    ServerLink first;
    if (const int status = OpenLink(destination, service, first); status != EXIT_OK) {
        return ReportRunStopped(status);
    }
    const OpenLinkFn openLink = [&destination, service](ServerLink& link) {
        return OpenLink(destination, service, link) == EXIT_OK;
    };
    return UploadOverLinks(&first, openLink, service, destination, argv[1]);
}
