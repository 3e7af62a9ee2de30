#include "transfer/part_name.h"

std::string PartName(const std::string& remoteName, bool hasQuery) {
    const std::size_t queryStart = hasQuery ? remoteName.find('?') : std::string::npos;
    const std::string path = remoteName.substr(0, queryStart);
    const std::string query = queryStart == std::string::npos ? "" : remoteName.substr(queryStart);
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + "." + path.substr(nameStart) + ".part" + query;
}
