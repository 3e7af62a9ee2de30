#include "net/s3/bucket_name.h"

#include <array>

namespace net::s3 {
namespace {

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Four dot-separated decimal numbers: S3 takes that for an IP address.
bool LooksLikeIpv4(std::string_view name) {
    int groups = 0;
    for (std::string_view rest = name;; ++groups) {
        const std::size_t dot = rest.find('.');
        const std::string_view group = rest.substr(0, dot);
        if (group.empty() || group.size() > 3 ||
            group.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        if (dot == std::string_view::npos) return groups == 3;
        rest.remove_prefix(dot + 1);
    }
}

constexpr std::array<std::string_view, 3> kReservedPrefixes{"xn--", "sthree-", "amzn-s3-demo-"};
constexpr std::array<std::string_view, 5> kReservedSuffixes{"-s3alias", "--ol-s3", ".mrap",
                                                            "--x-s3", "--table-s3"};

}  // namespace

std::string BucketNameFault(std::string_view name) {
    if (name.size() < 3 || name.size() > 63) return "a bucket name has 3 to 63 characters";
    for (const char c : name) {
        if (!IsLetterOrDigit(c) && c != '.' && c != '-') {
            return "a bucket name holds only lower-case letters, digits, '.' and '-'";
        }
    }
    if (!IsLetterOrDigit(name.front()) || !IsLetterOrDigit(name.back())) {
        return "a bucket name starts and ends with a letter or a digit";
    }
    if (name.find("..") != std::string_view::npos) return "a bucket name has no \"..\"";
    if (LooksLikeIpv4(name)) return "a bucket name is not an IP address";
    for (const std::string_view prefix : kReservedPrefixes) {
        if (name.starts_with(prefix))
            return "a bucket name does not start with " + std::string(prefix);
    }
    for (const std::string_view suffix : kReservedSuffixes) {
        if (name.ends_with(suffix)) return "a bucket name does not end with " + std::string(suffix);
    }
    return {};
}

}  // namespace net::s3
