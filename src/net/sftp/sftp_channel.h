// The SFTP protocol (version 3) on an SSH channel whose SFTP session libssh has started:
// requests written and replies read here, several in flight at once, every wait for the server
// bounded by the stall limit. Private to src/net.
//
// libssh 0.10's own SFTP calls wait for the answer to each request before the next one goes out
// (so a store would move one write per round trip) and wait for a silent server for ever; these
// do neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "net/fault.h"

struct ssh_session_struct;
struct ssh_channel_struct;

// Writes value to out[0..3] most significant byte first, as SFTP packets carry every number.
void PutUint32(unsigned char* out, uint32_t value);
// Reads such a number from in[0..3].
uint32_t GetUint32(const unsigned char* in);

// A request packet: uint32 length, byte type, uint32 id, then the fields added.
class SftpRequest {
  public:
    SftpRequest(uint8_t type, uint32_t id);
    void AddUint32(uint32_t value);
    void AddString(std::string_view text);
    uint32_t Id() const { return id_; }
    // The finished packet.
    const std::vector<unsigned char>& Bytes();

  private:
    uint32_t id_;
    std::vector<unsigned char> bytes_;
};

// A reply's body after its type and id, read field by field. A read past its end fails it:
// Ok() is then false and every later read gives 0 or "".
class SftpReply {
  public:
    uint8_t type = 0;
    uint32_t id = 0;
    std::vector<unsigned char> body;

    uint32_t Uint32();
    uint64_t Uint64();
    std::string String();
    bool Ok() const { return ok_; }

  private:
    bool Take(std::size_t count);
    std::size_t at_ = 0;
    bool ok_ = true;
};

class SftpChannel {
  public:
    // stallMs: the longest wait for the server (0: none); firstId follows the ids libssh used.
    SftpChannel(ssh_session_struct* ssh, ssh_channel_struct* channel, uint32_t stallMs,
                uint32_t firstId);

    uint32_t NextId() { return ++lastId_; }

    // Sends request packets (one, or several back to back) whose ids are ids, which then await
    // their replies.
    bool Send(const unsigned char* bytes, std::size_t count, std::initializer_list<uint32_t> ids);
    bool Send(SftpRequest& request);

    // Reads the next reply to any outstanding request.
    bool Read(SftpReply& reply);

    // Sends request and reads replies until its own one comes (none other may be outstanding).
    bool Call(SftpRequest& request, SftpReply& reply);

    std::size_t Outstanding() const { return outstanding_.size(); }
    // Whether reply bytes are waiting, so Read would not wait for the server.
    bool ReplyWaiting();

    // Once the channel broke (a lost connection, a time-out, a reply out of turn) it stays
    // broken; every failing call above sets its fault and returns false, and later calls
    // fail at once with the same explanation.
    bool Broken() const { return !brokenText_.empty(); }
    bool FailBroken() const;

    // Gives the channel up with that explanation (a stop signal, say): its socket is shut down,
    // so nothing later waits for the server, the clean-up at the end included. False, with the
    // fault set.
    bool Break(net::ErrorKind kind, const std::string& text);

    // Break for the stop signal caught ("Stopped by SIGINT while the transfer was running").
    // The channel's blocking writes and reads hold its socket for the signal to shut down, so
    // they end at once when one comes.
    bool BreakForStop();

  private:
    bool ReadExactly(unsigned char* out, uint32_t count);
    bool BreakForStall();
    // Break for a lost connection or channel: "The SFTP connection broke: " and libssh's
    // explanation, or what was seen when libssh has none.
    bool BreakForLoss(std::string_view seen);

    ssh_session_struct* ssh_;
    ssh_channel_struct* channel_;
    const uint32_t stallMs_;
    uint32_t lastId_;
    std::vector<uint32_t> outstanding_;
    net::ErrorKind brokenKind_ = net::ErrorKind::ConnectionLost;
    std::string brokenText_;
};

// The refusal a status reply other than SSH_FX_OK makes: the fault
// net::ErrorKind::Refused with SftpStatusText (net/ssh_errors.h); false for any such
// status, true for SSH_FX_OK. reply is the status's body.
bool CheckSftpStatus(SftpReply& reply);
