#include "posix/local_user.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets HOME (or unsets it for nullopt) for one scope, putting the old value back after.
class HomeVariable {
  public:
    explicit HomeVariable(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("HOME")) old_ = old;
        if (value) {
            setenv("HOME", value->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    ~HomeVariable() {
        if (old_) {
            setenv("HOME", old_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

  private:
    std::optional<std::string> old_;
};

TEST(LocalUser, HomeIsTheVariableFirstThenTheUserDatabase) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    const std::string databaseHome = entry->pw_dir;
    // HOME, expected home folder
    const struct {
        std::optional<std::string> home;
        std::string expected;
    } cases[] = {
        {"/tmp/elsewhere", "/tmp/elsewhere"},
        {"", databaseHome},
        {std::nullopt, databaseHome},
    };
    for (const auto& c : cases) {
        HomeVariable variable(c.home);
        EXPECT_EQ(HomeFolder(), c.expected) << c.home.value_or("(unset)");
    }
}

TEST(LocalUser, NameComesFromTheUserDatabase) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    HomeVariable variable(std::string("/nowhere"));
    EXPECT_EQ(LocalUserName(), entry->pw_name);
}

TEST(LocalUser, OtherUsersAreNamedByTheirIds) {
    // user id (root always has an entry; the other id none on any usual system)
    for (const uid_t uid : {uid_t{0}, uid_t{4000000000u}}) {
        const passwd* entry = getpwuid(uid);
        EXPECT_EQ(UserNameOf(uid), entry != nullptr ? entry->pw_name : "") << uid;
    }
}

}  // namespace
