#include "net/s3/s3_config.h"

#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace net::s3 {
namespace {

std::string_view Trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

std::string ProfileName(const Surroundings& around) {
    return around.environment("AWS_PROFILE").value_or("default");
}

// A file's whole text, or nothing when it cannot be read.
std::optional<std::string> FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The path of an AWS file: the variable's value, else ~/.aws/NAME; empty when neither is known.
std::string AwsFilePath(const Surroundings& around, std::string_view variable,
                        std::string_view name) {
    if (auto path = around.environment(variable)) return *path;
    if (around.homeFolder.empty()) return {};
    return around.homeFolder + "/.aws/" + std::string(name);
}

std::optional<std::string> Setting(const std::vector<std::pair<std::string, std::string>>& settings,
                                   std::string_view key) {
    for (const auto& [name, value] : settings) {
        if (name == key && !value.empty()) return value;
    }
    return std::nullopt;
}

// The settings of the profile in ~/.aws/config, whose sections are "[default]" and
// "[profile NAME]".
std::vector<std::pair<std::string, std::string>> ConfigProfile(const Surroundings& around) {
    const std::string path = AwsFilePath(around, "AWS_CONFIG_FILE", "config");
    const auto text = path.empty() ? std::nullopt : FileText(path);
    if (!text) return {};
    const std::string profile = ProfileName(around);
    auto settings = ProfileSettings(*text, "profile " + profile);
    if (settings.empty() && profile == "default") settings = ProfileSettings(*text, "default");
    return settings;
}

struct CurlUrl {
    CURLU* handle = curl_url();
    ~CurlUrl() { curl_url_cleanup(handle); }
    std::optional<std::string> Part(CURLUPart part, unsigned flags = 0) const {
        char* text = nullptr;
        if (curl_url_get(handle, part, &text, flags) != CURLUE_OK) return std::nullopt;
        std::string value(text);
        curl_free(text);
        return value;
    }
};

}  // namespace

std::optional<std::string> ProcessVariable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::vector<std::pair<std::string, std::string>> ProfileSettings(std::string_view text,
                                                                 std::string_view section) {
    std::vector<std::pair<std::string, std::string>> settings;
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view line = Trimmed(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            inSection =
                close != std::string_view::npos && Trimmed(line.substr(1, close - 1)) == section;
            continue;
        }
        // An indented line belongs to the nested settings of the key above it.
        if (!inSection || raw.front() == ' ' || raw.front() == '\t') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        settings.emplace_back(std::string(Trimmed(line.substr(0, equals))),
                              std::string(Trimmed(line.substr(equals + 1))));
    }
    return settings;
}

std::string ResolveRegion(std::string_view regionSwitch, const Surroundings& around) {
    if (!regionSwitch.empty()) return std::string(regionSwitch);
    for (const char* variable : {"AWS_REGION", "AWS_DEFAULT_REGION"}) {
        if (auto region = around.environment(variable)) return *region;
    }
    if (auto region = Setting(ConfigProfile(around), "region")) return *region;
    return kDefaultRegion;
}

EndpointChoice ResolveEndpoint(std::string_view endpointSwitch, std::string_view bucket,
                               std::string_view region, const Surroundings& around) {
    std::string given(endpointSwitch);
    for (const char* variable : {"AWS_ENDPOINT_URL_S3", "AWS_ENDPOINT_URL"}) {
        if (given.empty()) given = around.environment(variable).value_or("");
    }
    Endpoint endpoint;
    if (given.empty()) {
        // AWS: the bucket in the host name; a bucket with a dot would not match the wildcard
        // certificate, so it goes in the path.
        endpoint.pathStyle = bucket.find('.') != std::string_view::npos;
        endpoint.host = "s3." + std::string(region) + ".amazonaws.com";
        if (!endpoint.pathStyle) endpoint.host = std::string(bucket) + "." + endpoint.host;
        endpoint.hostHeader = endpoint.host;
        endpoint.origin = "https://" + endpoint.host;
        return {endpoint, {}};
    }
    const std::string fault =
        "The S3 endpoint must be an http:// or https:// URL of a host: " + given;
    CurlUrl url;
    if (url.handle == nullptr || curl_url_set(url.handle, CURLUPART_URL, given.c_str(),
                                              CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return {std::nullopt, fault};
    }
    const auto scheme = url.Part(CURLUPART_SCHEME);
    const auto host = url.Part(CURLUPART_HOST);
    const auto port = url.Part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const auto path = url.Part(CURLUPART_PATH);
    if (!scheme || (*scheme != "http" && *scheme != "https") || !host || host->empty() || !port ||
        (path && *path != "/" && !path->empty()) || url.Part(CURLUPART_QUERY) ||
        url.Part(CURLUPART_USER) || url.Part(CURLUPART_FRAGMENT)) {
        return {std::nullopt, fault};
    }
    endpoint.tls = *scheme == "https";
    endpoint.host = *host;
    endpoint.port = static_cast<uint16_t>(std::strtoul(port->c_str(), nullptr, 10));
    endpoint.pathStyle = true;
    endpoint.hostHeader = endpoint.host;
    if (endpoint.port != (endpoint.tls ? 443 : 80)) {
        endpoint.hostHeader += ":" + std::to_string(endpoint.port);
    }
    endpoint.origin = *scheme + "://" + endpoint.hostHeader;
    return {endpoint, {}};
}

KeyChoice ResolveCredentials(const KeySources& sources, std::string_view endpointHost,
                             const Surroundings& around) {
    KeyChoice choice;
    choice.looked.push_back("the login and password arguments");
    choice.looked.push_back("/credentials");
    if (!sources.login.empty()) {
        choice.credentials = Credentials{sources.login, sources.password, ""};
        return choice;
    }
    choice.looked.push_back("AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY");
    const auto id = around.environment("AWS_ACCESS_KEY_ID");
    const auto secret = around.environment("AWS_SECRET_ACCESS_KEY");
    if (id && secret) {
        choice.credentials =
            Credentials{*id, *secret, around.environment("AWS_SESSION_TOKEN").value_or("")};
        return choice;
    }
    const std::string profile = ProfileName(around);
    const std::string path = AwsFilePath(around, "AWS_SHARED_CREDENTIALS_FILE", "credentials");
    if (!path.empty()) {
        choice.looked.push_back("the profile \"" + profile + "\" of " + path);
        if (const auto text = FileText(path)) {
            const auto settings = ProfileSettings(*text, profile);
            const auto fileId = Setting(settings, "aws_access_key_id");
            const auto fileSecret = Setting(settings, "aws_secret_access_key");
            if (fileId && fileSecret) {
                choice.credentials = Credentials{
                    *fileId, *fileSecret, Setting(settings, "aws_session_token").value_or("")};
                return choice;
            }
        }
    }
    if (sources.netrc) {
        choice.looked.push_back("/netrc (machine " + std::string(endpointHost) + ")");
        choice.credentials = sources.netrc(endpointHost);
    }
    return choice;
}

}  // namespace net::s3
