// The run settings: what the command line decides for one run, and the console output that
// reads its display level at every call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/exclude_rules.h"

// Switch bits, OR-ed together in CSettings::options; 64 of them, as 32 ran out.
using OptionFlags = uint64_t;
inline constexpr OptionFlags OPT_DELETE = 0x1;
inline constexpr OptionFlags OPT_VALIDATE = 0x2;
inline constexpr OptionFlags OPT_PASSIVE = 0x4;
inline constexpr OptionFlags OPT_PROXY = 0x8;
inline constexpr OptionFlags OPT_POST = 0x10;
inline constexpr OptionFlags OPT_DISPLAY = 0x20;
inline constexpr OptionFlags OPT_NOAPPEND = 0x40;
inline constexpr OptionFlags OPT_SECURE = 0x80;  // never from the command line: https URLs
inline constexpr OptionFlags OPT_MOVE = 0x100;
inline constexpr OptionFlags OPT_SUBDIR = 0x200;
inline constexpr OptionFlags OPT_STOP = 0x400;
inline constexpr OptionFlags OPT_ARCHIVE = 0x800;
inline constexpr OptionFlags OPT_TIMEOUT = 0x1000;
inline constexpr OptionFlags OPT_CREDENTIALS = 0x2000;
// Switches added since; each comes after the ones above in the switch table, so every
// abbreviation of the switches above keeps its meaning.
inline constexpr OptionFlags OPT_TLS = 0x4000;          // explicit TLS on an ftp:// URL
inline constexpr OptionFlags OPT_KEY = 0x8000;          // value: SSH private key file
inline constexpr OptionFlags OPT_KNOWNHOSTS = 0x10000;  // value: SSH known_hosts file
inline constexpr OptionFlags OPT_RETRY = 0x20000;       // value: retries of a transient fault
inline constexpr OptionFlags OPT_ATOMIC = 0x40000;      // store as .NAME.part, then rename
inline constexpr OptionFlags OPT_VERIFY = 0x80000;      // compare the remote size after a store
inline constexpr OptionFlags OPT_PARALLEL = 0x100000;   // value: number of workers
inline constexpr OptionFlags OPT_JSON = 0x200000;       // one JSON object per file on stdout
inline constexpr OptionFlags OPT_DRYRUN = 0x400000;     // list what would be sent, send nothing
inline constexpr OptionFlags OPT_NETRC = 0x800000;      // login from ~/.netrc
inline constexpr OptionFlags OPT_HELP = 0x1000000;      // the extended usage, status 0
inline constexpr OptionFlags OPT_VERSION = 0x2000000;   // the version and libcurl's, status 0
// Switches matched by their whole name only, after all of the above.
inline constexpr OptionFlags OPT_EXCLUDE = 0x100000000;      // value: a pattern of files left out
inline constexpr OptionFlags OPT_EXCLUDEFROM = 0x200000000;  // value: a file of such patterns
inline constexpr OptionFlags OPT_LIMIT = 0x400000000;        // value: the run's bytes per second
inline constexpr OptionFlags OPT_UPDATE = 0x800000000;       // skip what the server holds already
inline constexpr OptionFlags OPT_KEEPTIME = 0x1000000000;    // stored files keep their mtime
inline constexpr OptionFlags OPT_ENDPOINT = 0x2000000000;    // value: the S3 endpoint URL
inline constexpr OptionFlags OPT_REGION = 0x4000000000;      // value: the S3 region
inline constexpr OptionFlags OPT_PARTSIZE = 0x8000000000;    // value: the S3 part size

// How much is printed; every output gate compares against it.
using DisplayLevel = uint32_t;
inline constexpr DisplayLevel DISPLAY_SILENT = 1;
inline constexpr DisplayLevel DISPLAY_PROGRESS = 2;
inline constexpr DisplayLevel DISPLAY_NORMAL = 3;
// Everything of DISPLAY_NORMAL but the per-file lines: one time-stamped line per file instead.
inline constexpr DisplayLevel DISPLAY_LOG = 4;

// The ranges the switches with a number accept.
inline constexpr int32_t kTimeoutLimit = 86400;
inline constexpr int32_t kRetryLimit = 100;
inline constexpr int32_t kParallelLimit = 32;
inline constexpr uint64_t kRateLimit = uint64_t{1} << 40;  // /limit's highest: 1024G per second
inline constexpr uint64_t kPartSizeLow = 5ull << 20;
inline constexpr uint64_t kPartSizeHigh = 5ull << 30;

class CSettings {
  public:
    virtual ~CSettings() = default;

    std::string login;
    std::string password;
    uint32_t appendFileName = 0;  // set by the run driver just before the walk
    int32_t timeoutSeconds = 0;   // 0: no time-out
    DisplayLevel displayLevel = DISPLAY_NORMAL;
    OptionFlags options = 0;
    // Values of the switches added since.
    std::string keyPath;         // /key
    std::string knownHostsPath;  // /knownhosts; empty: ~/.ssh/known_hosts
    int32_t retryCount = 0;      // /retry, 0 to kRetryLimit
    int32_t parallelCount = 1;   // /parallel, 1 to kParallelLimit
    ExcludeRules excludes;       // /exclude and /exclude-from
    uint64_t limitRate = 0;      // /limit: bytes per second for the whole run; 0: none
    std::string endpoint;        // /endpoint; empty: from the environment, else AWS
    std::string region;          // /region; empty: from the environment or ~/.aws/config
    uint64_t partSize = 0;       // /partsize in bytes, kPartSizeLow to kPartSizeHigh; 0: default
    // Why a switch value or a login text was refused (empty when none); the run then ends with
    // this message and status 1.
    std::string refusal;

    // --- Command line (settings/command_line.cpp) ---

    // Reads argv[3] onwards: switches ('/' or '-' first, also "--name" and "--name=value", where
    // hyphens between words are dropped: "--dry-run") are matched and acted on as ParseSwitch
    // does, plain argv[3] is the login and plain argv[4] the password (which is then blanked in
    // argv, so the process list does not show it). Always true.
    bool ParseCommandLine(int argc, char** argv);

    // Matches one switch text (without its leading '/' or '-') against the switch table,
    // case-insensitively and by prefix, acts on its value, and returns its bit or 0.
    OptionFlags ParseSwitch(std::string_view text);

    // Sets displayLevel from a level word or a prefix of one; anything else changes nothing.
    void ParseDisplayLevel(std::string_view value);

    // Whether a login needs a password beside it. It does over FTP and HTTP; over SFTP a key
    // file, the ssh agent or the default keys log a login in without one.
    enum class LoginRule { BothOrNeither, LoginAlone };

    // True when the run may start: not /subdir with /noappend, and login and password both set
    // or both empty (with LoginAlone, a login without a password as well).
    bool IsConsistent(LoginRule rule = LoginRule::BothOrNeither) const;

    // Why the run must not start although it is consistent: a switch value out of its range
    // (recorded in refusal while parsing), /json with /display:log, /atomic, /verify or /update
    // with /post, or a login or password holding CR, LF or NUL, which would end a protocol line
    // and start another. Empty when the run may start.
    std::string Refusal() const;

    // --- Encrypted credentials (settings/credentials.cpp) ---

    // Decrypts a /credentials token (Base64 of the Triple DES ciphertext of "login\0password\0")
    // into login and password. False, with both left exactly as they were and nothing printed,
    // when the token cannot be decrypted.
    bool DecryptCredentials(std::string_view token);

    // --- Fixed texts (settings/banner.cpp) ---

    // The four banner lines, at DISPLAY_NORMAL.
    void PrintBanner() const;
    // The text of the banner, for output that is not gated by the display level.
    static std::string BannerText();
    // The banner, then the usage text, at DISPLAY_NORMAL.
    void PrintUsage() const;

    // --- Console output (console/console_reporter.cpp) ---
    // Every print is written whole through console/console_output.h and flushes its stream,
    // except progress text on a standard output that is not a terminal: that waits in the
    // stream's buffer until the next other print, FlushOutput, or anything written to standard
    // error, which always flushes standard output first. So the two streams keep the order
    // written, and a terminal sees every update at once. Outside texts are passed as "%s"
    // arguments, never as the format.

    // True when the per-file text lines (name, progress, completion) are shown: at
    // DISPLAY_PROGRESS and DISPLAY_NORMAL, and not with /json or /dryrun. Otherwise the outcome
    // reporter (console/outcome_report.h) writes one record per file instead.
    bool ShowsFileLines() const;

    // The per-file text lines: prints to stdout when they are shown and displayLevel is at
    // least minimum.
    void PrintAtLevel(const char* format, DisplayLevel minimum, ...) const
        __attribute__((format(printf, 2, 4)));
    // Prints to stdout at DISPLAY_NORMAL and DISPLAY_LOG; nothing with /json, whose stdout holds
    // JSON alone.
    void PrintNormal(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Writes text, already formatted (progress lines), to stdout with one call when the per-file
    // lines are shown; flushed at once only when stdout is a terminal.
    void PrintProgress(std::string_view text) const;
    // Writes out what stdout holds.
    void FlushOutput() const;
    // Prints to stderr, then a line break, at DISPLAY_NORMAL.
    void PrintErrorLine(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // At DISPLAY_NORMAL writes "\n", the message, ": " and the explanation to stderr; control
    // bytes in it other than line breaks are printed escaped ("\x1b"). With /json the
    // explanation becomes the reason of the current file too, whatever the level.
    void ReportFailure(std::string_view message, std::string_view explanation) const;
    // ReportFailure of a local failure: explained by the thread's last error (LastErrorText(),
    // then a blank line). Below DISPLAY_NORMAL and without /json, the last error is not read.
    void ReportError(std::string_view message) const;
};

// The bit of the switch that one command-line argument names ("/he", "-h", "--help",
// "--dry-run"), or 0 when the argument is no switch or names none. Nothing is acted on.
OptionFlags SwitchNamedBy(std::string_view argument);

// The one settings object of the process.
extern CSettings settings;

// Whether the process's settings hold option (an OPT_* bit).
inline bool OptionSet(OptionFlags option) { return (settings.options & option) != 0; }
