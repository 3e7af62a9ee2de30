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
    : InternetHandle(kKind),
      multi_(multi),
      easy_(easy),
      agent_(std::move(agent)),
      direct_(direct) {}

Session::~Session() {
    if (inMulti_) curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
}

bool Session::SetTimeout(uint32_t option, uint32_t milliseconds) {
    switch (option) {
        case INTERNET_OPTION_CONNECT_TIMEOUT:
            connectMs_ = milliseconds;
            return true;
        case INTERNET_OPTION_RECEIVE_TIMEOUT:
            receiveMs_ = milliseconds;
            return true;
        case INTERNET_OPTION_SEND_TIMEOUT:
            sendMs_ = milliseconds;
            return true;
        default:
            return false;
    }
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
    stallLimit_ = std::chrono::milliseconds(StallTimeout());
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
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, curl_multi_strerror(code));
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

HINTERNET InternetOpenA(const char* agent, uint32_t accessType, const char* proxy,
                        const char* bypass, uint32_t flags) {
    if (accessType != INTERNET_OPEN_TYPE_DIRECT && accessType != INTERNET_OPEN_TYPE_PRECONFIG) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "Unknown access type");
        return nullptr;
    }
    if (proxy != nullptr || bypass != nullptr || flags != 0) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR,
                      "A named proxy, a bypass list and session flags are not supported");
        return nullptr;
    }
    if (!GlobalInit()) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "libcurl could not be initialised");
        return nullptr;
    }
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    if (multi == nullptr || easy == nullptr) {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "libcurl could not create its handles");
        return nullptr;
    }
    return new Session(multi, easy, agent != nullptr ? agent : "",
                       accessType == INTERNET_OPEN_TYPE_DIRECT);
}

bool InternetSetOptionA(HINTERNET handle, uint32_t option, const void* buffer, uint32_t length) {
    // Linux has no offline state to leave: setting the connected state changes nothing.
    if (handle == nullptr && option == INTERNET_OPTION_CONNECTED_STATE) return true;
    Session* session = HandleAs<Session>(handle);
    if (session == nullptr) return false;
    if (option == INTERNET_OPTION_SSH_PRIVATE_KEY || option == INTERNET_OPTION_SSH_KNOWN_HOSTS) {
        std::string& text = option == INTERNET_OPTION_SSH_PRIVATE_KEY ? session->sshKeyPath
                                                                      : session->knownHostsPath;
        text.assign(static_cast<const char*>(buffer), buffer != nullptr ? length : 0);
        return true;
    }
    uint32_t milliseconds = 0;
    if (buffer == nullptr || length != sizeof milliseconds) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "A time-out is a 4-byte millisecond count");
        return false;
    }
    std::memcpy(&milliseconds, buffer, sizeof milliseconds);
    if (!session->SetTimeout(option, milliseconds)) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "This option is not supported on a session");
        return false;
    }
    return true;
}

bool InternetQueryOptionA(HINTERNET handle, uint32_t option, void* buffer, uint32_t* length) {
    const uint32_t state = INTERNET_STATE_CONNECTED;
    if (handle != nullptr || option != INTERNET_OPTION_CONNECTED_STATE) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR,
                      "Only the connected state can be queried, without a handle");
        return false;
    }
    if (buffer == nullptr || length == nullptr || *length < sizeof state) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "The connected state needs 4 bytes");
        return false;
    }
    std::memcpy(buffer, &state, sizeof state);
    *length = sizeof state;
    return true;
}

bool InternetWriteFile(HINTERNET file, const void* buffer, uint32_t length, uint32_t* written) {
    if (file == nullptr) {
        ReportIncorrectHandle();
        return false;
    }
    return file->Write(buffer, length, written);
}

bool InternetCloseHandle(HINTERNET handle) {
    if (handle == nullptr) {
        ReportIncorrectHandle();
        return false;
    }
    const bool closed = handle->Close();
    delete handle;
    return closed;
}
