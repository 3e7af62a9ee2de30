#include "net/tls/tls_trust.h"

#include <cstdlib>
#include <filesystem>

namespace {

// The value of an environment variable that is set and not empty, else null.
const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// libcurl's default folder of authorities when it is a folder here, else null.
const char* DefaultFolder(CURL* easy) {
    const char* folder = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &folder) != CURLE_OK || folder == nullptr) {
        return nullptr;
    }
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : nullptr;
}

}  // namespace

void RequireVerifiedTls(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl with OpenSSL uses its built-in paths and does not read these itself.
    const char* file = Setting("SSL_CERT_FILE");
    const char* folder = Setting("SSL_CERT_DIR");
    if (folder != nullptr) curl_easy_setopt(easy, CURLOPT_CAPATH, folder);
    if (file != nullptr) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, file);
    } else if (folder != nullptr || DefaultFolder(easy) != nullptr) {
        // With a folder of authorities and no file asked for, libcurl's default file is left
        // out: the system's folder (/etc/ssl/certs) holds the same authorities as its file, and
        // OpenSSL reads them from the folder one at a time as a chain needs them, where the file
        // is read and held whole for every TLS connection. Measured with Debian's 145
        // authorities: 17 ms of CPU and 1.7 MB per connection, and an FTP run opens one per file.
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    }
}
