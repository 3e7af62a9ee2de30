// The Internet session layer: the client operations the run driver and the transfers call,
// under the platform names they use, with libcurl inside (only src/net/*.cpp include it).
//
// Every call is synchronous and runs on the caller's thread. A false result or a null handle is
// a failure; its code is the thread's last error (posix/last_error.h) and, for
// ERROR_INTERNET_EXTENDED_ERROR, InternetGetLastResponseInfoA gives the server's reply.
#pragma once

#include <cstdint>

#include "net/fault.h"
#include "net/remote_stat.h"

// An open session, connection or request. Owned by the layer; InternetCloseHandle frees it.
struct InternetHandle;
using HINTERNET = InternetHandle*;

// --- Values the callers pass and read ---

inline constexpr int INTERNET_SCHEME_UNKNOWN = -1;
inline constexpr int INTERNET_SCHEME_FTP = 1;
inline constexpr int INTERNET_SCHEME_HTTP = 3;
inline constexpr int INTERNET_SCHEME_HTTPS = 4;
// Schemes added since, numbered past the platform's own.
inline constexpr int INTERNET_SCHEME_FTPS = 101;  // FTP with implicit TLS
inline constexpr int INTERNET_SCHEME_SFTP = 102;  // SSH file transfer

inline constexpr uint32_t INTERNET_SERVICE_FTP = 1;
inline constexpr uint32_t INTERNET_SERVICE_HTTP = 3;
inline constexpr uint32_t INTERNET_SERVICE_SFTP = 101;
inline constexpr uint32_t INTERNET_SERVICE_S3 = 102;  // an s3:// bucket (net/s3), no handles

inline constexpr uint32_t INTERNET_OPEN_TYPE_PRECONFIG = 0;  // proxy from the environment
inline constexpr uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;     // no proxy, whatever is set

inline constexpr uint32_t INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr uint32_t INTERNET_OPTION_SEND_TIMEOUT = 5;
inline constexpr uint32_t INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr uint32_t INTERNET_OPTION_CONNECTED_STATE = 50;
// Options added since, numbered past the platform's own: texts on the session handle (the
// buffer holds the text's bytes, length its byte count) that SFTP connections read.
inline constexpr uint32_t INTERNET_OPTION_SSH_PRIVATE_KEY = 1001;  // the /key file
inline constexpr uint32_t INTERNET_OPTION_SSH_KNOWN_HOSTS = 1002;  // the known_hosts file

inline constexpr uint32_t INTERNET_STATE_CONNECTED = 1;
inline constexpr uint32_t INTERNET_STATE_DISCONNECTED_BY_USER = 0x10;
inline constexpr uint32_t ISO_FORCE_DISCONNECTED = 1;

// The connected state record of INTERNET_OPTION_CONNECTED_STATE.
struct INTERNET_CONNECTED_INFO {
    uint32_t dwConnectedState;
    uint32_t dwFlags;
};

inline constexpr uint32_t INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr uint32_t INTERNET_FLAG_PASSIVE = 0x08000000;
inline constexpr uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr uint32_t INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr uint32_t INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
inline constexpr uint32_t INTERNET_FLAG_NO_COOKIES = 0x00080000;
inline constexpr uint32_t INTERNET_FLAG_NO_AUTH = 0x00040000;
inline constexpr uint32_t INTERNET_FLAG_NO_UI = 0x00000200;
inline constexpr uint32_t INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;
// Connection flags added since, past the platform's own: FTP over TLS started at once on
// connecting (ftps://), rather than asked for with AUTH TLS (INTERNET_FLAG_SECURE alone).
inline constexpr uint32_t INTERNET_FLAG_IMPLICIT_TLS = 0x00000001;

inline constexpr uint32_t GENERIC_WRITE = 0x40000000;
inline constexpr uint32_t FTP_TRANSFER_TYPE_BINARY = 2;

inline constexpr uint32_t HSR_INITIATE = 8;
inline constexpr uint32_t HTTP_QUERY_STATUS_CODE = 19;
inline constexpr uint32_t HTTP_QUERY_FLAG_NUMBER = 0x20000000;
inline constexpr uint32_t HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr uint32_t HTTP_QUERY_FLAG_NUMBER64 = 0x08000000;
inline constexpr uint32_t HTTP_QUERY_LAST_MODIFIED = 11;

// Last-error codes of the layer.
inline constexpr uint32_t ERROR_INTERNET_EXTENDED_ERROR = 12003;  // the server said no
inline constexpr uint32_t ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr uint32_t ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr uint32_t ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr uint32_t ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr uint32_t ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr uint32_t ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr uint32_t ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr uint32_t ERROR_INTERNET_LOGIN_FAILURE = 12015;
inline constexpr uint32_t ERROR_INTERNET_SECURITY_FAILURE = 12175;        // a refused certificate
inline constexpr uint32_t ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;  // TLS handshake cut short
inline constexpr uint32_t ERROR_INTERNET_INTERNAL_ERROR = 12004;

// The pieces of a URL the driver asks for. The caller supplies a buffer and its size in bytes
// for each text part it wants (a null buffer: not asked for); on success each holds a
// terminated text and its length (terminator not counted). A part that does not fit its buffer
// fails the split.
struct URL_COMPONENTSA {
    int nScheme = INTERNET_SCHEME_UNKNOWN;
    char* lpszHostName = nullptr;
    uint32_t dwHostNameLength = 0;
    uint16_t nPort = 0;
    char* lpszUserName = nullptr;  // percent-decoded; empty when the URL names no user
    uint32_t dwUserNameLength = 0;
    char* lpszPassword = nullptr;  // percent-decoded; empty when the URL holds none
    uint32_t dwPasswordLength = 0;
    char* lpszUrlPath = nullptr;
    uint32_t dwUrlPathLength = 0;
    char* lpszExtraInfo = nullptr;  // the query with its '?' ("?x=1"); empty when there is none
    uint32_t dwExtraInfoLength = 0;
};

// The request record of HttpSendRequestExA. The body's length is 64-bit here, so files of
// 4 GiB and more are announced with their true size.
struct INTERNET_BUFFERSA {
    const char* lpcszHeader = nullptr;  // extra header text, without a trailing CR LF
    uint32_t dwHeadersLength = 0;
    uint64_t dwBufferTotal = 0;  // the body's length in bytes
};

// --- URL ---

// Splits a URL (length 0: a terminated text; flags 0). Any scheme splits; nScheme is 1, 3, 4
// or INTERNET_SCHEME_FTPS or INTERNET_SCHEME_SFTP for ftp, http, https, ftps and sftp,
// INTERNET_SCHEME_UNKNOWN otherwise. The port is the URL's or the scheme's default (21, 80, 443,
// 990, 22). An IPv6 host comes without its brackets. The path keeps its query ("/up.php?x=1")
// unless the query is asked for on its own (lpszExtraInfo); it stays percent-encoded for http
// and https and is percent-decoded for ftp, ftps and sftp. Blanks are sent as %20. A user
// name or password that decodes to a control byte (CR, LF, NUL among them) fails the split.
bool InternetCrackUrlA(const char* url, uint32_t urlLength, uint32_t flags,
                       URL_COMPONENTSA* components);

// --- Session ---

// Opens the session. agent becomes the User-Agent text; accessType is
// INTERNET_OPEN_TYPE_DIRECT (no proxy at all) or INTERNET_OPEN_TYPE_PRECONFIG (http_proxy,
// https_proxy, ftp_proxy, all_proxy, no_proxy). proxy and bypass must be null; flags 0.
HINTERNET InternetOpenA(const char* agent, uint32_t accessType, const char* proxy,
                        const char* bypass, uint32_t flags);

// Session options: the three time-outs (a 4-byte millisecond count on the session handle;
// connect is the time to connect, receive and send are "no byte moved for that long"), and
// INTERNET_OPTION_CONNECTED_STATE with a null handle (Linux has no offline state: setting it
// changes nothing and succeeds), and the SSH texts INTERNET_OPTION_SSH_PRIVATE_KEY and
// INTERNET_OPTION_SSH_KNOWN_HOSTS on the session handle.
bool InternetSetOptionA(HINTERNET handle, uint32_t option, const void* buffer, uint32_t length);

// INTERNET_OPTION_CONNECTED_STATE with a null handle and a 4-byte buffer answers
// INTERNET_STATE_CONNECTED.
bool InternetQueryOptionA(HINTERNET handle, uint32_t option, void* buffer, uint32_t* length);

// --- Connection ---

// HTTP: records the server; no traffic until the first request. FTP: connects, logs in (an
// empty user is anonymous), learns the login folder, and keeps the control connection for the
// run; active mode unless flags hold INTERNET_FLAG_PASSIVE. A refused login fails with
// ERROR_INTERNET_EXTENDED_ERROR and the server's reply; any other failure keeps libcurl's text.
// FTP with INTERNET_FLAG_SECURE: TLS on the control connection and on every data connection,
// asked for with AUTH TLS, or from the first byte with INTERNET_FLAG_IMPLICIT_TLS too. The
// certificate and the host name are verified as for https. A server that does not offer TLS
// fails with ERROR_INTERNET_SECURITY_FAILURE before the login is sent.
HINTERNET InternetConnectA(HINTERNET session, const char* serverName, uint16_t port,
                           const char* userName, const char* password, uint32_t service,
                           uint32_t flags, uintptr_t context);

// The FTP login folder into folder (capacity *length bytes); *length becomes its length.
// Fails with the server's reply when the server refused PWD, and when the folder does not fit.
bool FtpGetCurrentDirectoryA(HINTERNET connection, char* folder, uint32_t* length);

// --- FTP requests ---
// Each is one command on the kept control connection. Paths are absolute and sent as the bytes
// they hold; a path with CR or LF is refused before anything is sent. A refusal fails with
// ERROR_INTERNET_EXTENDED_ERROR and the server's reply; a broken connection with libcurl's text.

// CWD directory: true when the server entered it (it is then the working directory).
bool FtpSetCurrentDirectoryA(HINTERNET connection, const char* directory);

// MKD directory: true when the server created it (it is not entered).
bool FtpCreateDirectoryA(HINTERNET connection, const char* directory);

// DELE fileName: true when the server deleted it.
bool FtpDeleteFileA(HINTERNET connection, const char* fileName);

// Starts a binary store (TYPE I, STOR of the absolute fileName), active or passive as the
// connection was opened; access GENERIC_WRITE, flags FTP_TRANSFER_TYPE_BINARY. Returns once the
// server has accepted the STOR and the data connection is up; the bytes follow through
// InternetWriteFile, and InternetCloseHandle ends the store.
HINTERNET FtpOpenFileA(HINTERNET connection, const char* fileName, uint32_t access, uint32_t flags,
                       uintptr_t context);

// Calls added for retries, resume, /atomic and /verify.

// The size of fileName on the server: SIZE in binary mode (FTP), a stat (SFTP). While a store of
// fileName is unfinished, the size of what it has stored, which a continued store keeps.
bool FtpGetFileSizeA(HINTERNET connection, const char* fileName, uint64_t* size);

// The size and modification time of fileName on the server: SIZE and MDTM (FTP), a stat
// (SFTP). What the server refuses to tell stays unknown (a file that is not there tells
// neither); false only when the connection failed.
bool FtpGetFileStatA(HINTERNET connection, const char* fileName, RemoteFileStat* stat);

// Renames existingName to newName: RNFR and RNTO (FTP), a rename (SFTP). Whether an existing
// newName is replaced is the server's choice.
bool FtpRenameFileA(HINTERNET connection, const char* existingName, const char* newName);

// Gives up the store of fileName: what an unfinished store of it keeps under another name (FTP's
// stand-in for a name holding a control byte) is removed; fileName itself is left as it is.
bool FtpAbandonStoreA(HINTERNET connection, const char* fileName);

// Whether a store can continue a file part way: FEAT lists "REST STREAM" (FTP); always (SFTP).
bool FtpCanContinueStoreA(HINTERNET connection);

// The server's SHA-256 of fileName, 64 lower-case hex digits and a terminator in digest (length:
// in, its room; out, the digits written), where the server can tell one. FTP: FEAT offers HASH
// with SHA-256; "OPTS HASH SHA-256" selects it unless it is the current algorithm, then
// "HASH fileName" asks. *offered is false, and nothing more is asked, where the server does not
// offer it (SFTP never does). A refused OPTS or HASH, or a reply that is not a SHA-256 digest,
// fails with the server's reply.
bool FtpGetFileSha256A(HINTERNET connection, const char* fileName, bool* offered, char* digest,
                       uint32_t* length);

// Like FtpOpenFileA, but keeps the first offset bytes of fileName on the server and continues
// from there: REST offset, then STOR (FTP); a write from the offset without truncating (SFTP).
// With time, an SFTP store also sets the file's modification time, with an SSH_FXP_FSETSTAT
// in the same send as the close; time->refused tells, once the store is closed, whether the
// server would not. FTP sets times after the store (FtpSetFileTimeA).
HINTERNET FtpOpenFileFromA(HINTERNET connection, const char* fileName, uint64_t offset,
                           StoreTime* time = nullptr);

// FTP: sets the modification time of the stored fileName with "MFMT YYYYMMDDHHMMSS fileName"
// where FEAT lists MFMT; *offered is false, and nothing is sent, where it does not. A refused
// MFMT fails with the server's reply.
bool FtpSetFileTimeA(HINTERNET connection, const char* fileName, int64_t modified, bool* offered);

// --- HTTP requests ---

// Prepares a request for object (the URL path, percent-encoded, with its query) on an HTTP
// connection. No traffic yet. INTERNET_FLAG_SECURE in flags makes it https.
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* objectName,
                           const char* version, const char* referrer, const char** acceptTypes,
                           uint32_t flags, uintptr_t context);

// Sends a request (headers: extra header text of headersLength bytes; a "Destination:" path is
// sent as an absolute URI on the request's server) with optional as its whole body, none when
// it is null or empty, and reads the whole response. True when a response arrived, whatever its
// status.
bool HttpSendRequestA(HINTERNET request, const char* headers, uint32_t headersLength,
                      const void* optional, uint32_t optionalLength);

// Reads the response body of a finished HTTP request from where the last read ended: up to
// length bytes into buffer, *read their count, 0 at the end. Only the body's first 64 KiB are
// kept. False when no response arrived.
bool InternetReadFile(HINTERNET file, void* buffer, uint32_t length, uint32_t* read);

// Starts a request whose body of buffersIn->dwBufferTotal bytes follows through
// InternetWriteFile. Returns once the connection is made and the request head is on its way;
// a server that cannot be reached fails here.
bool HttpSendRequestExA(HINTERNET request, const INTERNET_BUFFERSA* buffersIn,
                        INTERNET_BUFFERSA* buffersOut, uint32_t flags, uintptr_t context);

// Adds bytes to the body of a started HTTP request or an FTP store, handed to libcurl straight
// from buffer, and returns once it has taken them all; large writes make large sends. *written
// is the count taken, also when it fails part way. Fails when the transfer failed, the server
// already answered, or the bytes would go past the announced length.
bool InternetWriteFile(HINTERNET file, const void* buffer, uint32_t length, uint32_t* written);

// HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER into a 4-byte buffer: completes the body,
// waits for the final response head and gives its status number. False when there is none.
// HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64 into an 8-byte buffer: the response's
// Content-Length (of a HEAD too); false when it had none. HTTP_QUERY_LAST_MODIFIED |
// HTTP_QUERY_FLAG_NUMBER64 likewise: its Last-Modified as seconds since the epoch.
bool HttpQueryInfoA(HINTERNET request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength,
                    uint32_t* index);

// Ends a started request (or one sent by HttpSendRequestA): completes it if needed. False when the
// transfer failed, or, with ERROR_INTERNET_EXTENDED_ERROR and the status line as the server's
// reply, when the final status is not 2xx.
bool HttpEndRequestA(HINTERNET request, INTERNET_BUFFERSA* buffersOut, uint32_t flags,
                     uintptr_t context);

// --- Common ---

// Closes a request, connection or session (an unfinished HTTP request is abandoned). Closing an
// FTP store sends the rest of its bytes, ends the data and waits for the final reply: false,
// with ERROR_INTERNET_EXTENDED_ERROR and that reply, when it is not 2xx (or with libcurl's text
// when the store broke). Null is accepted and fails.
bool InternetCloseHandle(HINTERNET handle);

// The server's last reply after ERROR_INTERNET_EXTENDED_ERROR: FTP reply lines, or the HTTP
// status line, each ending in "\n". *length is the buffer's capacity on entry and the text's
// length on return; false when there is no reply or it does not fit.
bool InternetGetLastResponseInfoA(uint32_t* error, char* buffer, uint32_t* length);

// The numbers of the server's last reply after ERROR_INTERNET_EXTENDED_ERROR, so that a caller
// can tell a passing refusal from a lasting one without reading reply texts.
struct INTERNET_RESPONSE_NUMBERS {
    uint32_t code = 0;               // the FTP reply code or the HTTP status; 0 when unknown
    int64_t retryAfterSeconds = -1;  // an HTTP Retry-After (seconds or a date), from now; -1: none
    bool answersLogin = false;       // an FTP reply to a login command: USER, PASS or ACCT
};

// False, leaving *numbers as it is, when the last error is not a server's refusal.
bool InternetGetLastResponseNumbers(INTERNET_RESPONSE_NUMBERS* numbers);

// A destination's fault (net/destination.h) as the thread's last error, for the callers that
// read it still: a refusal with its reply and numbers, any other kind with its nearest code.
void InternetSetLastFault(const net::Fault& fault);
