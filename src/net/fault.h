// What went wrong on the way to a server, as a value that travels up with the call's result.
// Each protocol translates its own library's results into one of these once, where the call
// failed; nothing above src/net reads a thread's last error to learn it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

enum class ErrorKind {
    Refused,          // the server answered no: the text is its reply, reply holds its numbers
    CannotConnect,    // the connection was refused or could not be made
    ConnectionLost,   // reset, broken, or ended before its time (an SFTP channel too)
    TimedOut,         // the connect time-out, or no byte moved for the "stall" time-out
    HandshakeCut,     // a TLS handshake cut short
    Security,         // a refused certificate or host key, a server without TLS
    LoginRefused,     // the login was not accepted (SSH); FTP's 530 is a Refused reply
    NameNotResolved,  // the host name has no address
    InvalidUrl,       // the URL cannot be split or used
    Internal,         // anything else: the layer's own checks, out of memory, a bad path
};

// The numbers of a server's refusal.
struct ReplyNumbers {
    uint32_t code = 0;               // the FTP reply code or the HTTP status; 0 when none
    int64_t retryAfterSeconds = -1;  // an HTTP Retry-After (seconds or a date), from now; -1: none
    bool answersLogin = false;       // an FTP reply to a login command: USER, PASS or ACCT
};

struct Fault {
    ErrorKind kind = ErrorKind::Internal;
    // Ends in "\n". A refusal: the server's reply as it came (FTP reply lines, the HTTP status
    // line, an SFTP status text), of any length. Otherwise our or the library's explanation.
    std::string text;
    ReplyNumbers reply;  // a refusal's numbers; zero otherwise

    // The server said no: reply is its text; its code is read from the text (ReplyNumber).
    static Fault Refusal(std::string_view reply, int64_t retryAfterSeconds = -1);
    // Any other failure, explained by text.
    static Fault Of(ErrorKind kind, std::string_view text);
};

// The number a reply carries: the status of an "HTTP/x y text" line, else the three digits that
// begin the last line of an FTP reply; 0 when there is none (an SFTP status text, say).
uint32_t ReplyNumber(std::string_view reply);

// The fault as a failure report shows it after "MESSAGE: ": a refusal's reply on lines of its
// own ("\n" REPLY "\n"), any other text followed by a blank line (TEXT "\n").
std::string Explanation(const Fault& fault);

}  // namespace net

// --- For the protocol code of src/net; private to it ---
// How a protocol's call hands its failure to the Destination method that called it. Each
// protocol translates its own library's errors (net/curl_errors.h, net/sftp/ssh_errors.h) and
// uses these for the rest; the Destination method takes the fault at once (TakeFault) and
// returns it as its result, so nothing of it outlives the call.

// The server said no: its reply (lines ending in "\n") and an HTTP Retry-After in seconds
// (-1: none); the reply's code is read from the reply itself.
void SetServerRefusal(std::string_view reply, int64_t retryAfterSeconds = -1);

// The server refused the login itself: an FTP reply to USER, PASS or ACCT. As SetServerRefusal,
// its numbers marked answersLogin, since trying the same login again meets the same answer.
void SetLoginRefusal(std::string_view reply);

// A failure of another kind, explained by text, which gets its final "\n" here.
void SetLayerError(net::ErrorKind kind, std::string_view text);

// The failure set last on this thread by the two above, which it then forgets.
net::Fault TakeFault();

// Whether the failure set last is the server's refusal (a question it answered, as opposed to a
// connection that failed); it stays set.
bool LastFaultIsRefusal();

