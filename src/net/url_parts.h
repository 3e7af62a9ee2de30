// Building URLs from the host and port a connection keeps. Private to src/net.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "scheme://host:port", with an IPv6 literal host put back in brackets ("http://[::1]:8080").
std::string ServerUrl(std::string_view scheme, std::string_view host, uint16_t port);
