// libcurl's failures as faults (net/fault.h). Private to src/net. Every failing call of
// the layer calls exactly one of these, or one of net/fault.h, once.
#pragma once

#include <curl/curl.h>

#include "net/fault.h"
#include "net/fault.h"

// A libcurl transfer failed: the nearest kind of fault, and libcurl's own explanation
// (the error buffer's text when it holds one, else curl_easy_strerror), ending in "\n".
void SetCurlError(CURLcode code, const char* errorBuffer);

// A URL could not be split: net::ErrorKind::InvalidUrl with curl_url_strerror's text.
void SetUrlError(CURLUcode code);

// The same failure as a value: the kind nearest to the libcurl result, explained as
// SetCurlError explains it.
net::Fault CurlFault(CURLcode code, const char* errorBuffer);
