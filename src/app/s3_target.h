// What an s3://BUCKET/PREFIX/ run needs before it sends anything: the bucket, the key prefix,
// and the account to sign with, from the switches, the environment and ~/.aws/
// (net/s3/s3_config.h), and how its stores go (part size, connections, digests).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "net/s3/s3_destination.h"

struct S3Target {
    std::string bucket;
    std::string path;  // "/" and the URL's rest as raw bytes: the key prefix, or the key
    net::s3::Account account;
    net::s3::StoreSettings store;
};

// Whether the URL is an s3:// one (the scheme in any case).
bool IsS3Url(std::string_view url);

// Fills target from the URL and the run's settings. Returns why the run must not start, before
// anything is sent: a bucket name S3 would refuse, an endpoint that cannot serve, a .netrc
// that may not be read, or no key anywhere (naming every place looked at; a dry run needs
// none). Empty when it may.
// agent is the User-Agent text.
std::string ResolveS3Target(std::string_view url, std::string_view agent, S3Target& target);

// A destination on the target's bucket, not yet connected.
std::unique_ptr<net::Destination> MakeS3Destination(const S3Target& target);
