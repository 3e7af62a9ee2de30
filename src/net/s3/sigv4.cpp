#include "net/s3/sigv4.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <new>
#include <utility>

#include "codec/sha256.h"

namespace net::s3 {
namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// A header value as signed: blanks at either end dropped, each inner run of them made one.
std::string TrimmedValue(std::string_view value) {
    std::string trimmed;
    bool blank = false;
    for (const char c : value) {
        if (c == ' ' || c == '\t') {
            blank = !trimmed.empty();
            continue;
        }
        if (blank) trimmed += ' ';
        blank = false;
        trimmed += c;
    }
    return trimmed;
}

// The headers as signed: lower-case names in order, values of one name joined by ','.
std::vector<std::pair<std::string, std::string>> CanonicalHeaders(
    const std::vector<Header>& headers) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const Header& header : headers) {
        lines.emplace_back(LowerAscii(header.name), TrimmedValue(header.value));
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, std::string>> joined;
    for (auto& line : lines) {
        if (!joined.empty() && joined.back().first == line.first) {
            joined.back().second += ',';
            joined.back().second += line.second;
        } else {
            joined.push_back(std::move(line));
        }
    }
    return joined;
}

std::string Hmac(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest,
             &length) == nullptr) {
        throw std::bad_alloc();
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string HexSha256(std::string_view text) {
    Sha256 hash;
    hash.Add(text.data(), text.size());
    return hash.HexDigest();
}

}  // namespace

std::string EncodeUri(std::string_view bytes, bool keepSlash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte) || (keepSlash && byte == '/')) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xf];
        }
    }
    return encoded;
}

std::string CanonicalPath(std::string_view path) {
    return path.empty() ? "/" : EncodeUri(path, true);
}

std::string CanonicalQuery(const std::vector<QueryParameter>& query) {
    std::vector<std::pair<std::string, std::string>> encoded;
    for (const QueryParameter& parameter : query) {
        encoded.emplace_back(EncodeUri(parameter.name, false), EncodeUri(parameter.value, false));
    }
    std::sort(encoded.begin(), encoded.end());
    std::string text;
    for (const auto& [name, value] : encoded) {
        if (!text.empty()) text += '&';
        text += name;
        text += '=';
        text += value;
    }
    return text;
}

std::string SignedHeaderNames(const std::vector<Header>& headers) {
    std::string names;
    for (const auto& [name, value] : CanonicalHeaders(headers)) {
        if (!names.empty()) names += ';';
        names += name;
    }
    return names;
}

std::string CanonicalRequest(const RequestToSign& request) {
    std::string text = request.method + '\n' + CanonicalPath(request.path) + '\n' +
                       CanonicalQuery(request.query) + '\n';
    for (const auto& [name, value] : CanonicalHeaders(request.headers)) {
        text += name;
        text += ':';
        text += value;
        text += '\n';
    }
    text += '\n';
    text += SignedHeaderNames(request.headers);
    text += '\n';
    text += request.payloadHash;
    return text;
}

std::string CredentialScope(std::string_view amzDate, std::string_view region,
                            std::string_view service) {
    return std::string(amzDate.substr(0, 8)) + '/' + std::string(region) + '/' +
           std::string(service) + "/aws4_request";
}

std::string StringToSign(std::string_view amzDate, std::string_view scope,
                         std::string_view canonicalRequest) {
    return "AWS4-HMAC-SHA256\n" + std::string(amzDate) + '\n' + std::string(scope) + '\n' +
           HexSha256(canonicalRequest);
}

std::string Signature(std::string_view secretAccessKey, std::string_view amzDate,
                      std::string_view region, std::string_view service,
                      std::string_view stringToSign) {
    const std::string dateKey = Hmac("AWS4" + std::string(secretAccessKey), amzDate.substr(0, 8));
    const std::string regionKey = Hmac(dateKey, region);
    const std::string serviceKey = Hmac(regionKey, service);
    const std::string signingKey = Hmac(serviceKey, "aws4_request");
    return HexText(Hmac(signingKey, stringToSign));
}

std::string Authorization(const RequestToSign& request, const Credentials& credentials,
                          std::string_view region, std::string_view service,
                          std::string_view amzDate) {
    const std::string scope = CredentialScope(amzDate, region, service);
    const std::string toSign = StringToSign(amzDate, scope, CanonicalRequest(request));
    return "AWS4-HMAC-SHA256 Credential=" + credentials.accessKeyId + '/' + scope +
           ", SignedHeaders=" + SignedHeaderNames(request.headers) + ", Signature=" +
           Signature(credentials.secretAccessKey, amzDate, region, service, toSign);
}

std::string AmzDate(std::time_t moment) {
    std::tm parts{};
    gmtime_r(&moment, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

}  // namespace net::s3
