#include "app/s3_target.h"

#include <memory>

#include "codec/ascii_case.h"
#include "net/s3/bucket_name.h"
#include "posix/local_user.h"
#include "settings/netrc.h"
#include "settings/settings.h"

namespace {

constexpr std::string_view kScheme = "s3://";

// Without /timeout a silent server still ends the run, as for the other protocols.
constexpr int32_t kDefaultTimeoutSeconds = 60;

// Requests at once without /parallel.
constexpr std::size_t kDefaultConnections = 4;

}  // namespace

bool IsS3Url(std::string_view url) {
    return url.size() >= kScheme.size() &&
           EqualsIgnoringAsciiCase(url.substr(0, kScheme.size()), kScheme);
}

std::string ResolveS3Target(std::string_view url, std::string_view agent, S3Target& target) {
    const std::string_view rest = url.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    target.bucket = rest.substr(0, slash);
    target.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (const std::string fault = net::s3::BucketNameFault(target.bucket); !fault.empty()) {
        return "The bucket name \"" + target.bucket + "\" is not one S3 accepts: " + fault;
    }

    const net::s3::Surroundings around{net::s3::ProcessVariable, HomeFolder()};
    net::s3::Account& account = target.account;
    account.bucket = target.bucket;
    account.region = net::s3::ResolveRegion(settings.region, around);
    const auto endpoint =
        net::s3::ResolveEndpoint(settings.endpoint, target.bucket, account.region, around);
    if (!endpoint.endpoint) return endpoint.fault;
    account.endpoint = *endpoint.endpoint;

    std::string netrcRefusal;
    net::s3::KeySources sources{settings.login, settings.password, nullptr};
    if (OptionSet(OPT_NETRC)) {
        sources.netrc =
            [&netrcRefusal](std::string_view host) -> std::optional<net::s3::Credentials> {
            std::string login;
            std::string password;
            netrcRefusal = ApplyNetrcLogin(host, login, password);
            if (login.empty()) return std::nullopt;
            return net::s3::Credentials{login, password, ""};
        };
    }
    // The netrc machine is the host without the brackets of an IPv6 address.
    std::string host = account.endpoint.host;
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    net::s3::KeyChoice key = net::s3::ResolveCredentials(sources, host, around);
    if (!netrcRefusal.empty()) return netrcRefusal;
    // A dry run sends nothing, so it needs no key.
    if (!key.credentials && OptionSet(OPT_DRYRUN)) key.credentials.emplace();
    if (!key.credentials) {
        std::string places;
        for (const std::string& place : key.looked) places += (places.empty() ? "" : ", ") + place;
        return "No S3 access key was found; looked at " + places;
    }
    account.credentials = *key.credentials;
    settings.login = account.credentials.accessKeyId;
    settings.password = account.credentials.secretAccessKey;
    if (const std::string refusal = settings.Refusal(); !refusal.empty()) return refusal;

    account.agent = agent;
    account.useEnvironmentProxy = OptionSet(OPT_PROXY);
    const int32_t seconds =
        OptionSet(OPT_TIMEOUT) ? settings.timeoutSeconds : kDefaultTimeoutSeconds;
    account.connectTimeoutMs = static_cast<uint32_t>(seconds) * 1000u;
    account.stallTimeoutMs = account.connectTimeoutMs;

    // With /parallel:N, N requests at once in all, however the files fall to the workers.
    const std::size_t connections = OptionSet(OPT_PARALLEL)
                                        ? static_cast<std::size_t>(settings.parallelCount)
                                        : kDefaultConnections;
    target.store.connections = connections;
    target.store.slots = std::make_shared<net::s3::RequestSlots>(connections);
    if (settings.partSize != 0) target.store.partSize = settings.partSize;
    target.store.digests = OptionSet(OPT_VERIFY);
    return {};
}

std::unique_ptr<net::Destination> MakeS3Destination(const S3Target& target) {
    return std::make_unique<net::s3::S3Destination>(target.account, target.store);
}
