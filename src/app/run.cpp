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
#include "net/factory/connect.h"
#include "net/url_parts.h"
#include "posix/last_error.h"
#include "posix/path.h"
#include "posix/stop_signal.h"
#include "settings/netrc.h"
#include "settings/settings.h"
#include "transfer/exit_code.h"
#include "transfer/protocol_traits.h"
#include "transfer/retrying_connect.h"
#include "transfer/retrying_upload.h"
#include "transfer/server_link.h"
#include "transfer/transfer_stats.h"
#include "transfer/update_check.h"

namespace {

constexpr char kAgent[] = "Sendrix/1.0";

// The URL's parts the run needs.
struct Target {
    net::UrlParts url;
    std::string origin;  // "scheme://host:port", for the outcome records
};

void PrintConnectionSummary(const ProtocolTraits& traits, const Target& target) {
    settings.PrintNormal("Protocol: %s\n", traits.summaryName);
    if (traits.protocol == net::Protocol::Http) {
        settings.PrintNormal("Method: %s\n", (settings.options & OPT_POST) != 0 ? "POST" : "PUT");
    }
    settings.PrintNormal("Server: %s\nPort: %d\n\n", target.url.host.c_str(), target.url.port);
    if ((settings.options & OPT_SECURE) != 0) {
        settings.PrintNormal("Secure connection enabled.\n");
    }
    if (traits.protocol == net::Protocol::Ftp && (settings.options & OPT_PASSIVE) != 0) {
        settings.PrintNormal("Passive FTP semantics enabled.\n");
    }
    if (!settings.login.empty()) settings.PrintNormal("Authentication enabled.\n");
    settings.PrintNormal("\n");
}

// Without /timeout a silent server still ends the run, as the system's own client's finite
// defaults do.
constexpr int32_t kDefaultTimeoutSeconds = 60;

// The time-out in milliseconds (the low 32 bits of seconds x 1000): /timeout's, or the default
// without it. /timeout:0 sets none (0).
uint32_t TimeoutMilliseconds() {
    const int32_t seconds =
        (settings.options & OPT_TIMEOUT) != 0 ? settings.timeoutSeconds : kDefaultTimeoutSeconds;
    return static_cast<uint32_t>(seconds) * 1000u;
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

// The remote base path: the URL path below the login folder (FTP), the URL path as it stands or,
// when it starts with "/~/", below the login folder (SFTP), or the URL path itself (HTTP).
// loginFolder is set where it was asked for.
net::Result<std::string> ResolveBasePath(const ProtocolTraits& traits,
                                         net::Destination& destination,
                                         const std::string& urlPath, std::string& loginFolder) {
    std::string_view below = urlPath;
    if (traits.base == ProtocolTraits::Base::UrlPath) return urlPath;
    if (traits.base == ProtocolTraits::Base::TildeBelowLogin) {
        const std::optional<std::string_view> belowLogin = PathBelowLoginFolder(urlPath);
        if (!belowLogin) return urlPath;
        below = *belowLogin;
    }
    net::Result<std::string> folder = destination.LoginFolder();
    if (!folder.Ok()) return folder;
    loginFolder = folder.Value();
    return JoinFtpFolder(loginFolder, below);
}

// What the URL and the switches say about the connection.
net::ConnectOptions ConnectOptionsFor(const Target& target) {
    net::ConnectOptions options;
    options.scheme = target.url.scheme;
    options.tls = (settings.options & OPT_SECURE) != 0;
    options.host = target.url.host;
    options.port = target.url.port;
    options.user = settings.login;
    options.password = settings.password;
    options.passive = (settings.options & OPT_PASSIVE) != 0;
    options.useProxy = (settings.options & OPT_PROXY) != 0;
    options.timeoutMs = TimeoutMilliseconds();
    options.keyPath = settings.keyPath;
    options.knownHostsPath = settings.knownHostsPath;
    options.agent = kAgent;
    return options;
}

// Makes a link's destination and connects it; a failure is reported and its exit status
// returned.
int OpenLink(const Target& target, const ProtocolTraits& traits, ServerLink& link) {
    net::Result<std::unique_ptr<net::Destination>> made = net::MakeDestination(ConnectOptionsFor(target));
    if (!made.Ok()) {
        settings.ReportFailure("Initialization failed", net::Explanation(made.Fault()));
        return EXIT_INITIALIZATION;
    }
    link.destination = std::move(made.Value());
    const net::Result<void> connected =
        ConnectWithRetries(target.url.host, traits.connectReplies, *link.destination);
    if (!connected.Ok()) {
        settings.ReportFailure("Connection failed", net::Explanation(connected.Fault()));
        return EXIT_CONNECTION;
    }
    return EXIT_OK;
}

// Steps of the run once the first link is open: list the files, hand them to the engine, report;
// returns the exit status. A dry run has no link (first is null): the files are only listed,
// under the URL path alone, as no login folder can be asked for.
int UploadOverLinks(ServerLink* first, const OpenLinkFn& openLink, const ProtocolTraits& traits,
                    const Target& target, const char* localArgument) {
    TransferStats stats;
    std::string pattern;
    std::string base = target.url.path;
    std::string loginFolder;
    if (!ResolveLocalPattern(localArgument, pattern)) {
        settings.ReportError("Source file error");
        stats.CountFailure(EXIT_SOURCE_FILE);
    } else {
        if (first != nullptr) {
            net::Result<std::string> resolved =
                ResolveBasePath(traits, *first->destination, target.url.path, loginFolder);
            if (!resolved.Ok()) {
                settings.ReportFailure("Unable to retrieve the default folder on server",
                                       net::Explanation(resolved.Fault()));
                return ReportRunStopped(EXIT_DEFAULT_FOLDER);
            }
            base = resolved.Value();
        }
        // FTP records name the path below the login folder, as the URL does; SFTP ones the
        // server's absolute path, which an sftp:// URL names as well.
        SetReportOrigin(target.origin,
                        traits.base == ProtocolTraits::Base::LoginFolder ? loginFolder : "",
                        traits.namesAreUrlPaths);
        settings.appendFileName =
            (settings.options & OPT_NOAPPEND) == 0 && UrlPathWantsFileName(target.url.path);
        if (first == nullptr) {
            ListMatchingFiles(pattern, base, target.url.query, traits.escapeNames, stats);
        } else {
            const FileSending sending{
                traits.escapeNames,
                [&traits](ServerLink& link, LocalFile& file, const std::string& displayName,
                          const std::string& remoteName, TransferStats& fileStats) {
                    return UploadWithRetries(link, traits, file, displayName, remoteName,
                                             fileStats);
                },
                [](ServerLink& link, const LocalFile& file, const std::string& remoteName) {
                    return ServerHoldsCurrentCopy(*link.destination, remoteName, file);
                }};
            UploadMatchingFiles(*first, openLink, pattern, base, target.url.query, sending, stats);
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
    S3Target s3;
    if (const std::string refusal = ResolveS3Target(url, kAgent, s3); !refusal.empty()) {
        settings.PrintErrorLine("%s.", refusal.c_str());
        return ReportRunStopped(EXIT_USAGE);
    }
    PrintS3Summary(s3);
    Target target;
    target.url.host = s3.bucket;
    target.url.path = s3.path;
    target.origin = "s3://" + s3.bucket;
    const ProtocolTraits& traits = TraitsFor(net::Protocol::S3);
    if ((settings.options & OPT_DRYRUN) != 0) {
        return UploadOverLinks(nullptr, {}, traits, target, localArgument);
    }
    const auto openLink = [&s3](ServerLink& link) {
        link.destination = MakeS3Destination(s3);
        const net::Result<void> connected = link.destination->Connect();
        if (!connected.Ok()) {
            settings.ReportFailure("Connection failed", net::Explanation(connected.Fault()));
        }
        return connected.Ok();
    };
    ServerLink first;
    if (!openLink(first)) return ReportRunStopped(EXIT_CONNECTION);
    return UploadOverLinks(&first, openLink, traits, target, localArgument);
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
    net::Result<net::UrlParts> split = net::SplitUrl(argv[2]);
    BlankUrlPassword(argv[2]);
    const bool sftp = split.Ok() && split.Value().scheme == net::Scheme::Sftp;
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
    if (!split.Ok()) {
        settings.ReportFailure("Invalid URL", net::Explanation(split.Fault()));
        return ReportRunStopped(EXIT_INVALID_URL);
    }
    Target target{std::move(split.Value()), ""};
    const net::UrlParts& url = target.url;
    target.origin = UrlOrigin(argv[2], url.host, url.port);
    // The URL's login serves when the command line gave none.
    if (settings.login.empty() && !url.user.empty()) {
        settings.login = url.user;
        settings.password = url.password;
    }
    // Then /netrc's entry for the host, checked as every login is.
    if (settings.login.empty() && (settings.options & OPT_NETRC) != 0) {
        std::string refusal = ApplyNetrcLogin(url.host, settings.login, settings.password);
        if (refusal.empty()) refusal = settings.Refusal();
        if (!refusal.empty()) {
            settings.PrintErrorLine("%s.", refusal.c_str());
            return ReportRunStopped(EXIT_USAGE);
        }
    }
    switch (url.scheme) {
        case net::Scheme::Ftp:
            if ((settings.options & OPT_TLS) != 0) settings.options |= OPT_SECURE;
            break;
        case net::Scheme::Ftps:
        case net::Scheme::Https:
            settings.options |= OPT_SECURE;
            break;
        case net::Scheme::Http:
            // /tls promises that nothing crosses in the clear, which http:// cannot keep.
            if ((settings.options & OPT_TLS) != 0) {
                settings.PrintErrorLine(
                    "/tls needs a secure scheme: http:// is sent in the clear (use https://).");
                return ReportRunStopped(EXIT_UNSUPPORTED_SCHEME);
            }
            break;
        case net::Scheme::Sftp:
            break;
        case net::Scheme::Unknown:
            settings.PrintErrorLine("Unsupported Internet scheme: HTTP, HTTPS or FTP expected.");
            return ReportRunStopped(EXIT_UNSUPPORTED_SCHEME);
    }
    const ProtocolTraits& traits = TraitsFor(*net::ProtocolOf(url.scheme));
    PrintConnectionSummary(traits, target);
    if (traits.proxyNote != nullptr && (settings.options & OPT_PROXY) != 0) {
        settings.PrintErrorLine("%s", traits.proxyNote);
    }
    // A dry run lists what would go where and connects to nothing.
    if ((settings.options & OPT_DRYRUN) != 0) {
        return UploadOverLinks(nullptr, {}, traits, target, argv[1]);
    }

    ServerLink first;
    if (const int status = OpenLink(target, traits, first); status != EXIT_OK) {
        return ReportRunStopped(status);
    }
    const OpenLinkFn openLink = [&target, &traits](ServerLink& link) {
        return OpenLink(target, traits, link) == EXIT_OK;
    };
    return UploadOverLinks(&first, openLink, traits, target, argv[1]);
}
