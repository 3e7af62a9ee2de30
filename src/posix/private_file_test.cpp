#include "posix/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A fresh folder of this process's own, as other test runs may share the temporary folder,
// holding the file "netrc".
fs::path FolderWithNetrc(const std::string& name) {
    const fs::path folder = fs::path(testing::TempDir()) / (name + "." + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "netrc") << "machine h login u password p\n";
    return folder;
}

TEST(ReadPrivateFile, ReadsOnlyWhatNoOneElseMayRead) {
    const fs::path folder = FolderWithNetrc("sendrix_private_file_test");
    const std::string path = (folder / "netrc").string();
    // mode, outcome
    const struct {
        unsigned mode;
        PrivateFileRead outcome;
    } cases[] = {
        {0600, PrivateFileRead::Read},  {0400, PrivateFileRead::Read},
        {0644, PrivateFileRead::Loose}, {0640, PrivateFileRead::Loose},
        {0604, PrivateFileRead::Loose}, {0620, PrivateFileRead::Loose},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        std::string text = "before";
        PrivateFileFacts facts;
        EXPECT_EQ(ReadPrivateFile(path, text, facts), c.outcome) << std::oct << c.mode;
        EXPECT_EQ(facts.mode, c.mode);
        EXPECT_EQ(facts.owner, geteuid());
        EXPECT_EQ(text,
                  c.outcome == PrivateFileRead::Read ? "machine h login u password p\n" : "before")
            << std::oct << c.mode;
    }
    std::string text;
    PrivateFileFacts facts;
    EXPECT_EQ(ReadPrivateFile((folder / "none").string(), text, facts), PrivateFileRead::Missing);
    EXPECT_EQ(ReadPrivateFile(folder.string(), text, facts), PrivateFileRead::Failed);
    fs::remove_all(folder);
}

// Another user's file is refused as such, whatever its mode: chmod cannot make it the user's.
TEST(ReadPrivateFile, RefusesAnotherUsersFile) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const fs::path folder = FolderWithNetrc("sendrix_private_file_owner");
    const std::string path = (folder / "netrc").string();
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(chown(path.c_str(), kNobody, static_cast<gid_t>(-1)), 0);
    // mode
    for (unsigned mode : {0600u, 0644u}) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        std::string text = "before";
        PrivateFileFacts facts;
        EXPECT_EQ(ReadPrivateFile(path, text, facts), PrivateFileRead::Foreign) << std::oct << mode;
        EXPECT_EQ(facts.owner, kNobody);
        EXPECT_EQ(text, "before");
    }
    fs::remove_all(folder);
}

}  // namespace
