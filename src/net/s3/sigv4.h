// AWS Signature Version 4 for S3 requests: the canonical request, the string to sign and the
// Authorization header, with HMAC-SHA256 from libcrypto. Pure functions of their arguments.
//
// S3 signs the object key as it is sent: no path normalisation, each byte outside
// A-Za-z0-9-._~ encoded once as upper-case %XX, '/' kept. The request must go out with exactly
// that encoding (libcurl's CURLOPT_PATH_AS_IS, so "/./" in a key is not folded away).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace net::s3 {

// The hex SHA-256 of an empty payload.
inline constexpr std::string_view kEmptyPayloadHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Every byte outside A-Za-z0-9-._~ as %XX with upper-case hex; '/' kept when keepSlash.
std::string EncodeUri(std::string_view bytes, bool keepSlash);

struct QueryParameter {
    std::string name;   // decoded bytes
    std::string value;  // decoded bytes; a name without a value signs as "name="
};

struct Header {
    std::string name;  // any case; signed in lower case
    std::string value;
};

struct RequestToSign {
    std::string method;                 // "PUT"
    std::string path;                   // decoded bytes: "/bucket/a b.txt"; empty is "/"
    std::vector<QueryParameter> query;  // any order
    std::vector<Header> headers;        // every one is signed; host and x-amz-date among them
    std::string payloadHash;            // the x-amz-content-sha256 value
};

struct Credentials {
    std::string accessKeyId;
    std::string secretAccessKey;
    std::string sessionToken;  // empty: none (else sent and signed as x-amz-security-token)
};

// The request's path as sent and signed.
std::string CanonicalPath(std::string_view path);

// The query as sent and signed: names and values encoded, sorted by name then value, '='
// always present, '&' between.
std::string CanonicalQuery(const std::vector<QueryParameter>& query);

// The headers' lower-case names, sorted, joined by ';'.
std::string SignedHeaderNames(const std::vector<Header>& headers);

// The canonical request: method, path, query, headers (names lower-cased, values trimmed and
// inner runs of blanks made one, repeated names joined by ',' in their order), the signed
// header names and the payload hash, on lines of their own.
std::string CanonicalRequest(const RequestToSign& request);

// The credential scope "DATE/REGION/SERVICE/aws4_request" for a time stamp "YYYYMMDDTHHMMSSZ".
std::string CredentialScope(std::string_view amzDate, std::string_view region,
                            std::string_view service);

// "AWS4-HMAC-SHA256", the time stamp, the scope and the hex SHA-256 of the canonical request.
std::string StringToSign(std::string_view amzDate, std::string_view scope,
                         std::string_view canonicalRequest);

// The hex HMAC-SHA256 signature of stringToSign with the key derived from the secret, the
// time stamp's date, the region and the service.
std::string Signature(std::string_view secretAccessKey, std::string_view amzDate,
                      std::string_view region, std::string_view service,
                      std::string_view stringToSign);

// The Authorization header's value for the request, signed at amzDate (which the request's
// x-amz-date header must hold).
std::string Authorization(const RequestToSign& request, const Credentials& credentials,
                          std::string_view region, std::string_view service,
                          std::string_view amzDate);

// The time stamp "YYYYMMDDTHHMMSSZ" of a moment, in UTC.
std::string AmzDate(std::time_t moment);

}  // namespace net::s3
