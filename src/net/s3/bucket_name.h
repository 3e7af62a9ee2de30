// The bucket names S3 accepts, checked before any connection is made.
#pragma once

#include <string>
#include <string_view>

namespace net::s3 {

// Why S3 would refuse name as a bucket name, or empty when it accepts it: 3 to 63 characters
// of a-z, 0-9, '.' and '-', a letter or digit at either end, no ".." , not an IPv4 address, and
// none of the prefixes and suffixes AWS keeps for itself.
std::string BucketNameFault(std::string_view name);

}  // namespace net::s3
