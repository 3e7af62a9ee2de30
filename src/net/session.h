// The libcurl handles of one destination, and the request body pushed through them. Private to
// src/net.
//
// One multi handle and one easy handle serve every transfer of the run, blocking ones included,
// so the multi's connection cache keeps the HTTP connection (TCP and TLS) and the FTP control
// connection from request to request. curl_easy_perform is never used: it has a cache of its own
// and would lose the kept connection. One transfer runs at a time; its owner is the handle that
// began it.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/fault.h"

class Session {
  public:
    // Takes ownership of both libcurl handles. agent is the User-Agent text; direct: no proxy at
    // all, else http_proxy, https_proxy, ftp_proxy, all_proxy and no_proxy apply.
    Session(CURLM* multi, CURL* easy, std::string agent, bool direct);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The time to connect, and the "no byte moved for that long" limit, in milliseconds; unset,
    // libcurl's own defaults apply.
    void SetTimeouts(uint32_t milliseconds);

    // Resets the easy handle for a new transfer of owner, abandoning one still running, and
    // applies the session's settings (agent, proxy choice, time-outs, error buffer). The caller
    // adds its own options to the handle returned.
    CURL* BeginTransfer(const void* owner);

    // Adds the prepared handle to the multi; false (fault set) when the multi refuses it.
    bool Start();

    // Drives the started transfer until it ends or stop() answers true, waiting in
    // curl_multi_poll between rounds. stop is asked after every round. When stoppable, a caught
    // SIGINT or SIGTERM (posix/stop_signal.h) ends the transfer as failed, within a round (a
    // second at most), explained by the signal's name.
    void Drive(const std::function<bool()>& stop, bool stoppable = true);

    // Start, drive to the end, and take the handle out of the multi again: a blocking transfer.
    // False when it could not start; Result() then tells how it ended.
    // A stoppable one begun after a stop signal is the clean-up of a stopped run (an FTP command
    // removing a temporary, say): it gets kCleanupLimit before the signal ends it. A short
    // request that is not stoppable (an HTTP request without a body) runs to its end after a
    // stop signal too; its server-response time-out bounds it.
    bool Run(bool stoppable = true);

    // How long a clean-up after a stop signal may take.
    static constexpr std::chrono::milliseconds kCleanupLimit{1000};

    // Takes owner's transfer out of the multi (the connection stays cached); nothing when owner
    // is not the one whose transfer is current.
    void Release(const void* owner);

    // Asks libcurl to go on with a transfer paused by its read callback. The time spent paused
    // is ours, not the peer's, so the stall watch starts afresh.
    void Resume();

    // The peer has just sent something the byte counts do not show (an FTP reply line).
    void NoteActivity();

    // Whether owner's transfer is the one the easy handle serves now.
    bool IsCurrent(const void* owner) const { return owner == owner_; }
    bool Done() const { return done_; }
    CURLcode Result() const { return result_; }
    CURL* Easy() const { return easy_; }
    // libcurl's detailed explanation of the last failed transfer (may be empty).
    const char* ErrorText() const { return errorBuffer_; }
    // Drops what the error buffer holds while the transfer is still going well. libcurl writes
    // only its first message there, and in active FTP mode that is a harmless note written
    // when the data connection is accepted; a later failure is then explained by its code.
    void ForgetErrorText() { errorBuffer_[0] = '\0'; }

  private:
    void CollectDone();
    static int OnProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded,
                          curl_off_t uploadTotal, curl_off_t uploaded);

    CURLM* multi_;
    CURL* easy_;
    std::string agent_;
    bool direct_;
    std::optional<uint32_t> connectMs_;
    std::optional<uint32_t> receiveMs_;
    std::optional<uint32_t> sendMs_;

    // The stall watch of the receive and send time-outs: when the byte counts last moved.
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds stallLimit_{0};
    curl_off_t lastMoved_ = -1;
    Clock::time_point lastMoveTime_;
    bool stalled_ = false;

    // When the current transfer began, and whether it is a clean-up after a stop signal.
    Clock::time_point begun_;
    bool cleanup_ = false;

    const void* owner_ = nullptr;
    bool inMulti_ = false;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

// A new session; null, with the fault set, when libcurl cannot make its handles.
std::unique_ptr<Session> OpenSession(std::string agent, bool direct);

// A request body pushed by the caller (StoreStream::Write) while libcurl pulls it through its read
// callback, both on the one thread.
//
// Write does not keep the bytes: it points the read callback at the caller's own buffer, resumes
// the paused transfer and drives it until libcurl has copied them all into its upload buffer,
// so each byte is copied once on its way from the caller to the socket. The read callback
// pauses the transfer whenever it has nothing to give.
class PushedBody {
  public:
    explicit PushedBody(Session& session) : session_(session) {}

    // Installs the read callback on the session's easy handle for a new transfer. total is the
    // announced length; without one the body ends when Complete is called.
    void Attach(std::optional<uint64_t> total);

    // Whether libcurl has asked for body bytes: the request is under way.
    bool Asked() const { return asked_; }
    // The bytes libcurl has taken so far.
    uint64_t Accepted() const { return accepted_; }

    // Hands length bytes to libcurl and returns once it has taken them all; taken is how many it
    // took. False when the transfer ended before it took them all. The bytes are never read
    // after Write returns.
    bool Write(const void* data, std::size_t length, std::size_t& taken);

    // Ends the body and drives the transfer to its end. A body shorter than its announced
    // length aborts the transfer.
    void Complete();

  private:
    static size_t OnRead(char* out, size_t size, size_t count, void* self);

    Session& session_;
    std::optional<uint64_t> total_;
    bool asked_ = false;
    bool finishing_ = false;  // no more bytes will come
    uint64_t accepted_ = 0;
    // The caller's bytes that libcurl has not taken yet, during a Write only.
    const char* pending_ = nullptr;
    std::size_t pendingLength_ = 0;
};
