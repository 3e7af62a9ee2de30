// FTP replies as the control connection delivers them: the lines received since the last command,
// gathered into the server's latest whole reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whether line (without its line break) ends a reply: three digits and a blank, or three digits
// alone. A line with a '-' after the digits opens a multi-line reply; any other line continues
// one.
bool EndsFtpReply(std::string_view line);

// Adds received text to reply, line by line: each line loses its "\n" and a "\r" before it, and
// goes into reply ending in "\n"; a last line without "\n" counts as whole. ended says whether
// reply's last line ended the reply; a line after an ended reply starts the next one, so reply
// only ever holds the latest.
void AddFtpReplyLines(std::string& reply, bool& ended, std::string_view received);

// The code of a reply gathered by AddFtpReplyLines: its last line's three digits when that line
// ends the reply, else 0.
int FtpReplyCode(std::string_view reply);

// Whether a FEAT reply lists feature (upper case, as "REST STREAM"): one of its lines, blanks
// around it and the case the server wrote it in aside.
bool FtpFeatureListed(std::string_view reply, std::string_view feature);

// The size in a "213 N" reply to SIZE, when the reply is one.
std::optional<uint64_t> FtpSizeReply(std::string_view reply);

// The time in a "213 YYYYMMDDHHMMSS" reply to MDTM (RFC 3659: UTC, optionally with a fraction
// of a second, which is dropped), as seconds since the epoch, when the reply is one and names a
// real moment.
std::optional<int64_t> FtpTimeReply(std::string_view reply);

// A time as MFMT and MDTM write it: "YYYYMMDDHHMMSS", UTC.
std::string FtpTimeText(int64_t seconds);

// How a FEAT reply offers SHA-256 for HASH. Its first "HASH" line lists the algorithms, split by
// ';' and the current one marked with '*' (" HASH SHA-256*;SHA-512;MD5"); names and the word HASH
// in any case, blanks around each aside.
enum class FtpSha256Offer {
    None,     // no HASH line, or one without SHA-256
    Offered,  // SHA-256 is listed; "OPTS HASH SHA-256" selects it
    Current,  // SHA-256 is listed as the current algorithm
};
FtpSha256Offer FtpHashOffer(std::string_view featReply);

// The digest, in lower-case hex, of a reply to HASH whose last line is
// "213 SHA-256 0-END DIGEST NAME": the algorithm in any case, the range from byte 0, 64 hex
// digits in either case, and a name. The reply is that line, or a 213 reply of several lines
// that it ends ("213-Computing SHA-256 digest" first, as ProFTPD's mod_digest answers).
std::optional<std::string> FtpSha256Reply(std::string_view reply);
