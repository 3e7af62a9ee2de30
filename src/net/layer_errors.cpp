#include "net/layer_errors.h"

#include <utility>

namespace {

// The failure of the call that is failing now, until its Destination method takes it.
thread_local net::Fault pending;

}  // namespace

void SetServerRefusal(std::string_view reply, int64_t retryAfterSeconds) {
    pending = net::Fault::Refusal(reply, retryAfterSeconds);
}

void SetLoginRefusal(std::string_view reply) {
    pending = net::Fault::Refusal(reply);
    pending.reply.answersLogin = true;
}

void SetLayerError(net::ErrorKind kind, std::string_view text) {
    pending = net::Fault::Of(kind, text);
}

net::Fault TakeFault() { return std::exchange(pending, net::Fault{}); }

bool LastFaultIsRefusal() { return pending.kind == net::ErrorKind::Refused; }
