#include "net/factory/library_version.h"

#include <curl/curl.h>

#include "net/sftp/ssh_version.h"

NetworkLibraryVersion GetNetworkLibraryVersion() {
    NetworkLibraryVersion version;
    version.summary = curl_version();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info->ssl_version != nullptr) version.tlsLibrary = info->ssl_version;
    for (const char* const* protocol = info->protocols; *protocol != nullptr; ++protocol) {
        version.protocols.emplace_back(*protocol);
    }
    // Feature names came with the eleventh version of the record (libcurl 7.87); older
    // libraries say nothing of their features.
    if (info->age >= CURLVERSION_ELEVENTH) {
        for (const char* const* feature = info->feature_names; *feature != nullptr; ++feature) {
            version.features.emplace_back(*feature);
        }
    }
    // sendrix drives libssh itself for sftp://, not through libcurl.
    version.sshLibrary = SshLibraryVersion();
    return version;
}
