#include "net/session.h"

#include <sys/select.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "net/curl_errors.h"
#include "posix/stop_signal.h"

namespace {

// Longest wait in curl_multi_poll; libcurl wakes earlier for its own timers and for traffic.
constexpr int kPollMilliseconds = 1000;
// The wait when libcurl has no socket to wait on. It then has work that neither a socket nor a
// timer announces (after an FTP passive reply it opens the data connection only when called
// again), so it is called again after a moment rather than after the longest wait.
constexpr int kBusyPollMilliseconds = 1;

int PollLimit(CURLM* multi) {
    fd_set read, write, error;
    FD_ZERO(&read);
    FD_ZERO(&write);
    FD_ZERO(&error);
    int highest = -1;
    if (curl_multi_fdset(multi, &read, &write, &error, &highest) == CURLM_OK && highest == -1) {
        return kBusyPollMilliseconds;
    }
    return kPollMilliseconds;
}

long CeilSeconds(uint32_t milliseconds) {
    return static_cast<long>((milliseconds + 999ULL) / 1000);
}

bool GlobalInit() {
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialized;
}

}  // namespace

Session::Session(CURLM* multi, CURL* easy, std::string agent, bool direct)
    : multi_(multi),
      easy_(easy),
      agent_(std::move(agent)),
      direct_(direct) {}

Session::~Session() {
    if (inMulti_) curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
}

void Session::SetTimeouts(uint32_t milliseconds) {
    connectMs_ = milliseconds;
    receiveMs_ = milliseconds;
    sendMs_ = milliseconds;
}

CURL* Session::BeginTransfer(const void* owner) {
    if (inMulti_) {
        curl_multi_remove_handle(multi_, easy_);
        inMulti_ = false;
    }
    curl_easy_reset(easy_);
    owner_ = owner;
    begun_ = Clock::now();
    cleanup_ = false;
    done_ = false;
    result_ = CURLE_OK;
    errorBuffer_[0] = '\0';

    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, agent_.c_str());
    // An empty proxy turns off the proxy variables too; left unset, libcurl reads http_proxy,
    // https_proxy, ftp_proxy, all_proxy and no_proxy.
    if (direct_) curl_easy_setopt(easy_, CURLOPT_PROXY, "");
    if (connectMs_)
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(*connectMs_));
    // Receive and send time-outs mean "no byte moved for that long". libcurl's low-speed limit
    // averages over several seconds (a 2 s limit noticed a silent server only after about 8 s,
    // curl's own tool alike), so the byte counts are watched here; FTP also bounds the wait
    // for each server reply.
    stalled_ = false;
    lastMoved_ = -1;
    lastMoveTime_ = Clock::now();
    stallLimit_ = std::chrono::milliseconds(std::max(receiveMs_.value_or(0), sendMs_.value_or(0)));
    if (stallLimit_.count() > 0) {
        curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Session::OnProgress);
        curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    }
    if (receiveMs_) {
        curl_easy_setopt(easy_, CURLOPT_SERVER_RESPONSE_TIMEOUT, CeilSeconds(*receiveMs_));
    }
    return easy_;
}

bool Session::Start() {
    const CURLMcode code = curl_multi_add_handle(multi_, easy_);
    if (code != CURLM_OK) {
        SetLayerError(net::ErrorKind::Internal, curl_multi_strerror(code));
        return false;
    }
    inMulti_ = true;
    return true;
}

int Session::OnProgress(void* self, curl_off_t /*downloadTotal*/, curl_off_t downloaded,
                        curl_off_t /*uploadTotal*/, curl_off_t uploaded) {
    auto* session = static_cast<Session*>(self);
    const Clock::time_point now = Clock::now();
    if (downloaded + uploaded != session->lastMoved_) {
        session->lastMoved_ = downloaded + uploaded;
        session->lastMoveTime_ = now;
        return 0;
    }
    if (now - session->lastMoveTime_ < session->stallLimit_) return 0;
    session->stalled_ = true;
    return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

void Session::CollectDone() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
            done_ = true;
            result_ = message->data.result;
            if (result_ == CURLE_ABORTED_BY_CALLBACK && stalled_) {
                result_ = CURLE_OPERATION_TIMEDOUT;
                std::snprintf(errorBuffer_, sizeof errorBuffer_,
                              "Operation timed out: no data moved for %lld ms",
                              static_cast<long long>(stallLimit_.count()));
            }
        }
    }
}

void Session::Drive(const std::function<bool()>& stop, bool stoppable) {
    while (!done_) {
        int running = 0;
        CURLMcode code = curl_multi_perform(multi_, &running);
        if (code == CURLM_OK) {
            CollectDone();
            const bool cleaningUp = cleanup_ && Clock::now() - begun_ < kCleanupLimit;
            if (!done_ && stoppable && StopSignal() != 0 && !cleaningUp) {
                // Asked to stop: the transfer ends here, as a failure that says why.
                std::snprintf(errorBuffer_, sizeof errorBuffer_,
                              "Stopped by %s while the transfer was running", StopSignalName());
                result_ = CURLE_ABORTED_BY_CALLBACK;
                done_ = true;
            }
            if (done_ || stop()) return;
            int wait = PollLimit(multi_);
            if (cleaningUp) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    begun_ + kCleanupLimit - Clock::now());
                wait = std::clamp(static_cast<int>(left.count()) + 1, 1, wait);
            }
            code = curl_multi_poll(multi_, nullptr, 0, wait, nullptr);
        }
        if (code != CURLM_OK) {
            // The multi itself broke: end the transfer with its explanation.
            std::snprintf(errorBuffer_, sizeof errorBuffer_, "%s", curl_multi_strerror(code));
            result_ = CURLE_FAILED_INIT;
            done_ = true;
        }
    }
}

bool Session::Run(bool stoppable) {
    cleanup_ = stoppable && StopSignal() != 0;
    if (!Start()) return false;
    Drive([] { return false; }, stoppable);
    Release(owner_);
    return true;
}

void Session::Release(const void* owner) {
    if (owner != owner_ || !inMulti_) return;
    curl_multi_remove_handle(multi_, easy_);
    inMulti_ = false;
}

void Session::Resume() {
    lastMoveTime_ = Clock::now();
    curl_easy_pause(easy_, CURLPAUSE_CONT);
}

void Session::NoteActivity() { lastMoveTime_ = Clock::now(); }

std::unique_ptr<Session> OpenSession(std::string agent, bool direct) {
    if (!GlobalInit()) {
        SetLayerError(net::ErrorKind::Internal, "libcurl could not be initialised");
        return nullptr;
    }
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    if (multi == nullptr || easy == nullptr) {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        SetLayerError(net::ErrorKind::Internal, "libcurl could not create its handles");
        return nullptr;
    }
    return std::make_unique<Session>(multi, easy, std::move(agent), direct);
}

namespace {

// libcurl's upload buffer: the most it asks the read callback for and writes to the socket at
// once. On loopback 1 MiB took a third less CPU per GiB than 64 KiB (fewer rounds through
// libcurl and the poll); libcurl allows up to 2 MiB.
constexpr long kUploadBufferSize = 1024 * 1024;

}  // namespace

void PushedBody::Attach(std::optional<uint64_t> total) {
    total_ = total;
    asked_ = finishing_ = false;
    accepted_ = 0;
    pending_ = nullptr;
    pendingLength_ = 0;
    CURL* easy = session_.Easy();
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &PushedBody::OnRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
}

size_t PushedBody::OnRead(char* out, size_t size, size_t count, void* self) {
    auto* body = static_cast<PushedBody*>(self);
    body->asked_ = true;
    if (body->pendingLength_ == 0) {
        if (!body->finishing_) return CURL_READFUNC_PAUSE;  // until Write brings more
        // The end of the body; short of its announced length, the request must not go out.
        const bool short_ = body->total_ && body->accepted_ < *body->total_;
        return short_ ? CURL_READFUNC_ABORT : 0;
    }
    const std::size_t n = std::min(body->pendingLength_, size * count);
    std::memcpy(out, body->pending_, n);
    body->pending_ += n;
    body->pendingLength_ -= n;
    body->accepted_ += n;
    return n;
}

bool PushedBody::Write(const void* data, std::size_t length, std::size_t& taken) {
    const uint64_t before = accepted_;
    if (length > 0 && !session_.Done()) {
        pending_ = static_cast<const char*>(data);
        pendingLength_ = length;
        session_.Resume();
        session_.Drive([this] { return pendingLength_ == 0; });
        // Whatever libcurl did not take is forgotten: the caller's buffer is theirs again.
        pending_ = nullptr;
        pendingLength_ = 0;
    }
    taken = static_cast<std::size_t>(accepted_ - before);
    return taken == length;
}

void PushedBody::Complete() {
    if (session_.Done()) return;
    finishing_ = true;
    session_.Resume();
    session_.Drive([] { return false; });
}
