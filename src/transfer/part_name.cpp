#include "transfer/part_name.h"

#include "posix/random_token.h"

std::string HiddenName(const std::string& remoteName, bool hasQuery, std::string_view ending) {
    const std::size_t queryStart = hasQuery ? remoteName.find('?') : std::string::npos;
    const std::string path = remoteName.substr(0, queryStart);
    const std::string query = queryStart == std::string::npos ? "" : remoteName.substr(queryStart);
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + "." + path.substr(nameStart) + std::string(ending) + query;
}

std::string PartName(const std::string& remoteName, bool hasQuery) {
    return HiddenName(remoteName, hasQuery, "." + RandomToken() + ".part");
}
