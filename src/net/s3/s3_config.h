// Where an s3:// run sends and with which key, from the switches, the environment the AWS tools
// share, and their files under ~/.aws/:
//   endpoint: /endpoint, else AWS_ENDPOINT_URL_S3, else AWS_ENDPOINT_URL, else AWS itself
//             (https://s3.REGION.amazonaws.com, the bucket in the host name); a given endpoint
//             takes the bucket as the first path element;
//   region:   /region, else AWS_REGION, else AWS_DEFAULT_REGION, else the profile's region in
//             ~/.aws/config (AWS_CONFIG_FILE), else us-east-1;
//   key:      the first of the login and password arguments, /credentials, AWS_ACCESS_KEY_ID
//             with AWS_SECRET_ACCESS_KEY (and AWS_SESSION_TOKEN), the profile of
//             ~/.aws/credentials (AWS_SHARED_CREDENTIALS_FILE), and /netrc for the endpoint's
//             host. The profile is AWS_PROFILE, else "default".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/s3/sigv4.h"

namespace net::s3 {

// A variable of the environment, or nothing when it is unset or empty.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The process's own environment.
std::optional<std::string> ProcessVariable(std::string_view name);

struct Surroundings {
    Environment environment;
    std::string homeFolder;  // where ~/.aws/ lies; empty: no such files
};

inline constexpr char kDefaultRegion[] = "us-east-1";

// The region the run signs for.
std::string ResolveRegion(std::string_view regionSwitch, const Surroundings& around);

struct Endpoint {
    bool tls = true;
    std::string host;  // a name or an IP address; an IPv6 one in brackets
    uint16_t port = 443;
    bool pathStyle = false;  // the bucket is the first path element, not part of the host
    std::string origin;      // "https://host[:port]" as the requests' URLs start
    std::string hostHeader;  // "host[:port]", the port only when not the scheme's default
};

struct EndpointChoice {
    std::optional<Endpoint> endpoint;
    std::string fault;  // why the given endpoint cannot serve, when there is none
};

// The endpoint of bucket in region. A given endpoint is an http:// or https:// URL with a host
// and nothing but "/" for a path.
EndpointChoice ResolveEndpoint(std::string_view endpointSwitch, std::string_view bucket,
                               std::string_view region, const Surroundings& around);

struct KeySources {
    std::string login;  // from the arguments or /credentials, or empty
    std::string password;
    // /netrc's key for a host; null when /netrc is not given.
    std::function<std::optional<Credentials>(std::string_view host)> netrc;
};

struct KeyChoice {
    std::optional<Credentials> credentials;
    // The places looked at in order, each as a phrase: for the refusal when none gave a key.
    std::vector<std::string> looked;
};

KeyChoice ResolveCredentials(const KeySources& sources, std::string_view endpointHost,
                             const Surroundings& around);

// The key = value settings of one section of an AWS configuration file's text; lines indented
// under a key (nested settings) and comments are passed over.
std::vector<std::pair<std::string, std::string>> ProfileSettings(std::string_view text,
                                                                 std::string_view section);

}  // namespace net::s3
