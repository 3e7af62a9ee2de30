#include "posix/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(ReadPrivateFile, ReadsOnlyWhatNoOneElseMayRead) {
    // A folder of this process's own, as other test runs may share the temporary folder.
    const fs::path folder =
        fs::path(testing::TempDir()) / ("sendrix_private_file_test." + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / "netrc").string();
    std::ofstream(path) << "machine h login u password p\n";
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
        unsigned mode = 0;
        EXPECT_EQ(ReadPrivateFile(path, text, mode), c.outcome) << std::oct << c.mode;
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(text,
                  c.outcome == PrivateFileRead::Read ? "machine h login u password p\n" : "before")
            << std::oct << c.mode;
    }
    std::string text;
    unsigned mode = 0;
    EXPECT_EQ(ReadPrivateFile((folder / "none").string(), text, mode), PrivateFileRead::Missing);
    EXPECT_EQ(ReadPrivateFile(folder.string(), text, mode), PrivateFileRead::Failed);
    fs::remove_all(folder);
}

}  // namespace
