// The Ftp* calls of net/internet.h: argument checks, then the connection's own protocol.
#include "net/file_server.h"

#include <cstring>

#include "net/curl_errors.h"

bool FtpGetCurrentDirectoryA(HINTERNET connection, char* folder, uint32_t* length) {
    auto* server = HandleAs<FileServerConnection>(connection);
    std::string loginFolder;
    if (server == nullptr || !server->LoginFolder(loginFolder)) return false;
    if (folder == nullptr || length == nullptr || loginFolder.size() >= *length) {
        SetLayerError(ERANGE, "The login folder (" + std::to_string(loginFolder.size()) +
                                  " bytes) does not fit its buffer");
        return false;
    }
    std::memcpy(folder, loginFolder.c_str(), loginFolder.size() + 1);
    *length = static_cast<uint32_t>(loginFolder.size());
    return true;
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
    return server->OpenFile(fileName, 0);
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

bool FtpRenameFileA(HINTERNET connection, const char* existingName, const char* newName) {
    auto* server = HandleAs<FileServerConnection>(connection);
    return server != nullptr && server->RenameFile(existingName, newName);
}

bool FtpCanContinueStoreA(HINTERNET connection) {
    auto* server = HandleAs<FileServerConnection>(connection);
    return server != nullptr && server->CanContinueStore();
}

HINTERNET FtpOpenFileFromA(HINTERNET connection, const char* fileName, uint64_t offset) {
    auto* server = HandleAs<FileServerConnection>(connection);
    return server != nullptr ? server->OpenFile(fileName, offset) : nullptr;
}
