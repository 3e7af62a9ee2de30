#include "net/url_escape.h"

#include <curl/curl.h>

#include <climits>
#include <new>
#include <stdexcept>

std::string EscapeUrlSegment(std::string_view name) {
    // curl_easy_escape reads a length of 0 as "up to the terminator", which a view lacks.
    if (name.empty()) return {};
    if (name.size() > INT_MAX) throw std::length_error("name too long to escape");
    char* text = curl_easy_escape(nullptr, name.data(), static_cast<int>(name.size()));
    if (text == nullptr) throw std::bad_alloc();
    std::string escaped(text);
    curl_free(text);
    return escaped;
}
