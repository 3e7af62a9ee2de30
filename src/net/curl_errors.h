// The one place where the layer's failures become the thread's last error (posix/last_error.h).
// Private to src/net. Every failing call of the layer calls exactly one of these, once.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string_view>

// A libcurl transfer failed: the nearest ERROR_INTERNET_* code, and libcurl's own explanation
// (the error buffer's text when it holds one, else curl_easy_strerror), ending in "\n".
void SetCurlError(CURLcode code, const char* errorBuffer);

// A URL could not be split: ERROR_INTERNET_INVALID_URL with curl_url_strerror's text.
void SetUrlError(CURLUcode code);

// The server said no: ERROR_INTERNET_EXTENDED_ERROR with its reply (lines ending in "\n"),
// which InternetGetLastResponseInfoA hands out.
void SetServerRefusal(std::string_view reply);

// A failure found by the layer itself (wrong handle, text that does not fit): code and a text
// of our own, which gets its final "\n" here.
void SetLayerError(uint32_t code, std::string_view text);
