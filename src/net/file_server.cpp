// The Ftp* calls of net/internet.h: argument checks, then the connection's own protocol.
#include "net/file_server.h"

#include <cstring>

#include "net/curl_errors.h"
#include "net/ftp/ftp_connection.h"

namespace {

// Copies text, terminated, into buffer (length: in, its room; out, the characters written).
bool CopyOut(const std::string& text, const char* what, char* buffer, uint32_t* length) {
    if (buffer == nullptr || length == nullptr || text.size() >= *length) {
        SetLayerError(ERANGE, std::string(what) + " (" + std::to_string(text.size()) +
                                  " bytes) does not fit its buffer");
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = static_cast<uint32_t>(text.size());
    return true;
}

}  // namespace

bool FtpGetCurrentDirectoryA(HINTERNET connection, char* folder, uint32_t* length) {
    auto* server = HandleAs<FileServerConnection>(connection);
    std::string loginFolder;
    return server != nullptr && server->LoginFolder(loginFolder) &&
           CopyOut(loginFolder, "The login folder", folder, length);
}

bool FtpSetCurrentDirectoryA(HINTERNET connection, const char* directory) {
    auto* server = HandleAs<FileServerConnection>(connection);
    return server != nullptr && server->EnterFolder(directory);
}

bool FtpCreateDirectoryA(HINTERNET connection, const char* directory) {
    auto* server = HandleAs<FileServerConnection>(connection);
    return server != nullptr && server->CreateFolder(directory);
}

bool FtpDeleteFileA(HINTERNET connection, const char* fileName) {
    auto* server = HandleAs<FileServerConnection>(connection);
    return server != nullptr && server->DeleteFile(fileName);
}

HINTERNET FtpOpenFileA(HINTERNET connection, const char* fileName, uint32_t access, uint32_t flags,
                       uintptr_t /*context*/) {
    auto* server = HandleAs<FileServerConnection>(connection);
    if (server == nullptr) return nullptr;
    if (access != GENERIC_WRITE || flags != FTP_TRANSFER_TYPE_BINARY) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "Only binary stores can be opened");
        return nullptr;
    }
    return server->OpenFile(fileName, 0, nullptr);
}

bool FtpGetFileSizeA(HINTERNET connection, const char* fileName, uint64_t* size) {
    auto* server = HandleAs<FileServerConnection>(connection);
    if (server == nullptr) return false;
    if (size == nullptr) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "The size needs a place to go");
        return false;
    }
    return server->FileSize(fileName, *size);
}

bool FtpGetFileStatA(HINTERNET connection, const char* fileName, RemoteFileStat* stat) {
    auto* server = HandleAs<FileServerConnection>(connection);
    if (server == nullptr) return false;
    if (stat == nullptr) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "The file's stat needs a place to go");
        return false;
    }
    return server->FileStat(fileName, *stat);
}

bool FtpRenameFileA(HINTERNET connection, const char* existingName, const char* newName) {
    auto* server = HandleAs<FileServerConnection>(connection);
    return server != nullptr && server->RenameFile(existingName, newName);
}

bool FtpAbandonStoreA(HINTERNET connection, const char* fileName) {
    auto* server = HandleAs<FileServerConnection>(connection);
    return server != nullptr && server->AbandonStore(fileName);
}

bool FtpCanContinueStoreA(HINTERNET connection) {
    auto* server = HandleAs<FileServerConnection>(connection);
    return server != nullptr && server->CanContinueStore();
}

bool FtpGetFileSha256A(HINTERNET connection, const char* fileName, bool* offered, char* digest,
                       uint32_t* length) {
    auto* server = HandleAs<FileServerConnection>(connection);
    if (server == nullptr) return false;
    if (offered == nullptr) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "The offer needs a place to go");
        return false;
    }
    std::string hex;
    if (!server->FileSha256(fileName, *offered, hex)) return false;
    return !*offered || CopyOut(hex, "The digest", digest, length);
}

HINTERNET FtpOpenFileFromA(HINTERNET connection, const char* fileName, uint64_t offset,
                           StoreTime* time) {
    auto* server = HandleAs<FileServerConnection>(connection);
    return server != nullptr ? server->OpenFile(fileName, offset, time) : nullptr;
}

bool FtpSetFileTimeA(HINTERNET connection, const char* fileName, int64_t modified, bool* offered) {
    auto* ftp = HandleAs<FtpConnection>(connection);
    if (ftp == nullptr) return false;
    if (offered == nullptr) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "The offer needs a place to go");
        return false;
    }
    return ftp->SetFileModified(fileName, modified, *offered);
}
