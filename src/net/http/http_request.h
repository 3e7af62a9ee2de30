// HTTP connections and their requests. Private to src/net; the calls on them are declared in
// net/internet.h.
#pragma once

#include <cstdint>
#include <string>

#include "net/session.h"

// An HTTP connection on session: it records the server and makes no traffic; its requests run
// on the session's easy handle, so the kept connection serves them all. The login is not used:
// the transfer builds its own Authorization header.
HINTERNET ConnectHttp(Session& session, const std::string& host, uint16_t port);
