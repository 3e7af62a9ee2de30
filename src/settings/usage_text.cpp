#include "settings/usage_text.h"

#include <string_view>

const char kBannerNotice[] =
    "Copyright (c) 2026 The sendrix developers. Free software under the MIT License.";

const char kUsageText[] =
    "Syntax:\n"
    "\n"
    "  sendrix <[path\\]file.ext> <url> [<login>] [<password>]\n"
    "\t[/passive] [/validate] [/post] [/proxy] [/delete] [/noappend] [/subdir]\n"
    "\t[/stop] [/timeout:delay] [/archive] [/credentials:<base64str>]\n"
    "\t[/display:<level>]\n"
    "\n"
    "Where:\n"
    "\n"
    "  file.ext      Name of the local file to upload (wildcards allowed)\n"
    "  url           Destination url and optionally destination file name\n"
    "                 (Do not specify the file name if you use wildcards.)\n"
    "  login         [optional] plain-text authentication on the server\n"
    "  password\n"
    "\n"
    "Optional flags:\n"
    "  /passive      Uses passive FTP semantics\n"
    "  /validate     Checks the path and creates missing folders on the server\n"
    "                (FTP only)\n"
    "  /post         Uses POST verb for HTTP instead of PUT (which is default)\n"
    "  /proxy        Uses Internet Explorer proxy settings\n"
    "  /delete       Deletes the target file before uploading\n"
    "  /noappend     Does not automatically append the file name to the URL\n"
    "  /move         Deletes the local file upon successful upload\n"
    "  /subdir       Uploads files from subdirectories as well (if wildcards)\n"
    "  /stop         Stops on first error (if wildcards)\n"
    "  /timeout      Specifies the timeout in seconds (default: 0, no timeout)\n"
    "  /archive      Only uploads files with archive flag (cleared on success)\n"
    "  /credentials  Encrypted login and password (bypass plain-text authentication)\n"
    "  /display      Sets the level of information that will be displayed\n"
    "                Possible levels:\n"
    "                 silent   - no display at all\n"
    "                 progress - only displays the progression\n"
    "                 normal   - default display mode\n"
    "\n";

namespace {

// The usage text's pieces that speak of another system or leave out what this program does,
// and what --help says in their place; every other line of the usage text is true here as it is.
constexpr UsageLineReplacement kLinuxPieces[] = {
    {"<[path\\]file.ext>", "<[path/]file.ext>"},
    {"  file.ext      Name of the local file to upload (wildcards allowed)\n",
     "  file.ext      Name of the local file to upload (wildcards * and ? allowed),\n"
     "                or a folder, which stands for all of its files\n"},
    {"  password\n",
     "  password\n"
     "  switches      After the url, and after the login and the password when\n"
     "                they are given\n"},
    {"  /passive      Uses passive FTP semantics\n",
     "  /passive      Uses passive FTP semantics (EPSV/PASV)\n"},
    {"                (FTP only)\n",
     "                (FTP and SFTP folders; WebDAV collections with MKCOL over HTTP)\n"},
    {"(which is default)\n",
     "(which is default)\n"
     "                with the raw file as the body: no Content-Type and no name\n"},
    {"  /proxy        Uses Internet Explorer proxy settings\n",
     "  /proxy        Uses the proxy of http_proxy, https_proxy, ftp_proxy,\n"
     "                all_proxy and no_proxy (no proxy without it; not for sftp://)\n"},
    {"(default: 0, no timeout)", "(default: 60; 0: no timeout)"},
    {"  /archive      Only uploads files with archive flag (cleared on success)\n",
     "  /archive      Only uploads files changed since sendrix last sent them, and\n"
     "                marks them sent (extended attribute user.sendrix.archived)\n"},
};

}  // namespace

std::span<const UsageLineReplacement> HelpUsageReplacements() { return kLinuxPieces; }

std::string HelpUsageText() {
    std::string text = kUsageText;
    for (const auto& [usage, help] : kLinuxPieces) {
        const std::size_t at = text.find(usage);
        if (at != std::string::npos) text.replace(at, usage.size(), help);
    }
    return text;
}

const char kExtendedUsageText[] =
    "Added since:\n"
    "  /display:log  One time-stamped line per file, for log files and cron mail\n"
    "  /tls          Explicit TLS on an ftp:// URL (ftps:// is implicit TLS)\n"
    "  /key          Private key file of an sftp:// login (/key:PATH)\n"
    "  /knownhosts   Known hosts file for sftp:// (default: ~/.ssh/known_hosts)\n"
    "  /retry        Retries a file after a transient fault, up to N times (/retry:N)\n"
    "  /atomic       Stores each file as .NAME.TOKEN.part, then renames it to NAME\n"
    "  /verify       Checks the remote size (and FTP HASH SHA-256) after each store\n"
    "  /parallel     Sends over N connections at once (/parallel:N, 1 to 32)\n"
    "  /json         One JSON object per file and a summary on stdout\n"
    "  /dryrun       Lists each file and the URL it would go to; sends nothing\n"
    "  /netrc        Takes the login and password for the host from ~/.netrc\n"
    "  /help         Shows this text (also -h and --help)\n"
    "  /version      Shows the version, libcurl's with its protocols, and libssh's\n"
    "  /exclude      Leaves out files and folders that match a shell glob, by name\n"
    "                or, with a '/', by path below the source folder (/exclude:*.tmp)\n"
    "  /exclude-from Leaves out the patterns of a file, one a line, # for comments\n"
    "  /limit        Caps the whole run's bytes per second, all connections together\n"
    "                (/limit:RATE: 500K, 2M, 1G; K = 1024)\n"
    "  /update       Sends only files whose copy on the server differs in size or is\n"
    "                older (FTP SIZE and MDTM, an SFTP stat, HTTP and S3 HEAD)\n"
    "  /keeptime     Gives each stored file the local file's modification time (FTP\n"
    "                MFMT, SFTP, S3's mtime metadata; not HTTP)\n"
    "  /endpoint     The S3 endpoint of an s3:// URL (/endpoint:URL; default:\n"
    "                AWS_ENDPOINT_URL_S3, AWS_ENDPOINT_URL, else AWS itself)\n"
    "  /region       The S3 region to sign for (/region:NAME; default: AWS_REGION,\n"
    "                AWS_DEFAULT_REGION, ~/.aws/config, else us-east-1)\n"
    "  /partsize     S3 multipart part size, 5M to 5G (/partsize:SIZE; default 16M)\n"
    "\n"
    "Without /timeout a run gives up after 60 s without a byte moving; /timeout:0\n"
    "waits for ever. Ctrl-C or SIGTERM stops a run within a second, deleting nothing.\n"
    "\n"
    "URLs: http://, https://, ftp://, ftps:// (implicit TLS), sftp://,\n"
    "s3://BUCKET/PREFIX/ (login and password: the access key id and secret, else\n"
    "/credentials, AWS_ACCESS_KEY_ID, ~/.aws/credentials, /netrc).\n"
    "A login in the URL (ftp://user:password@host/) serves when none is given.\n"
    "Every switch also takes the form --name or --name=value, with hyphens between\n"
    "words (--dry-run, --known-hosts=PATH). Switches from /exclude on are never\n"
    "abbreviated. See sendrix(1).\n";
