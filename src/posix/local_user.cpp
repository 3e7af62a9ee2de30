#include "posix/local_user.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// The user database entry of user id uid, copied out; false when there is none.
bool ReadEntry(uid_t uid, std::string& home, std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return false;
    }
    home = entry.pw_dir != nullptr ? entry.pw_dir : "";
    name = entry.pw_name != nullptr ? entry.pw_name : "";
    return true;
}

}  // namespace

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    std::string folder, name;
    return ReadEntry(getuid(), folder, name) ? folder : std::string();
}

std::string LocalUserName() { return UserNameOf(getuid()); }

std::string UserNameOf(unsigned uid) {
    std::string folder, name;
    return ReadEntry(static_cast<uid_t>(uid), folder, name) ? name : std::string();
}
