#include "app/upload_engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/name_shorten.h"
#include "posix/last_error.h"
#include "posix/path.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;

// What the fake transfer saw of one file: the remote name and the bytes it could read.
using Sent = std::pair<std::string, uint64_t>;
using SentSet = std::multiset<Sent>;

// The fake transfer's script and record, reset by the fixture for every test. Several workers
// send at once, so the record is kept under recordMutex.
std::mutex recordMutex;
std::vector<Sent> sent;
std::set<const ServerLink*> linksUsed;
std::set<std::string> failingNames;                    // display names that fail
std::function<void(const std::string&)> whileSending;  // run with each display name

// Reads the file to its end like a real transfer, then succeeds unless told to fail.
bool FakeUpload(ServerLink& link, LocalFile& file, const std::string& displayName,
                const std::string& remoteName, TransferStats& stats) {
    char block[4096];
    std::size_t count = 0;
    uint64_t bytes = 0;
    while (file.Read(block, sizeof block, count) && count != 0) bytes += count;
    stats.totalBytes += bytes;
    {
        const std::lock_guard lock(recordMutex);
        sent.emplace_back(remoteName, bytes);
        linksUsed.insert(&link);
    }
    if (whileSending) whileSending(displayName);
    if (failingNames.count(displayName) != 0) {
        SetLastError(EIO, "refused by the test");
        settings.ReportError("Upload failure");
        stats.CountFailure(EXIT_UPLOAD);
        return false;
    }
    return true;
}

const FileSending kPlainNames{false, FakeUpload, nullptr};
const FileSending kEscapedNames{true, FakeUpload, nullptr};

// A failure report as the console shows it: the explanation ends in a line break of its own,
// and one more leaves a blank line.
std::string Report(const std::string& message, const std::string& explanation) {
    return "\n" + message + ": " + explanation + "\n\n";
}

struct Outcome {
    std::string out;
    std::string err;
    TransferStats stats;
};

class UploadEngineTest : public testing::Test {
  protected:
    void SetUp() override {
        settings = CSettings();
        settings.appendFileName = 1;
        sent.clear();
        linksUsed.clear();
        failingNames.clear();
        whileSending = nullptr;
        linksOpened_ = 0;
        top_ = fs::path(testing::TempDir()) / "sendrix_upload_engine_test";
        fs::remove_all(top_);
        fs::create_directories(top_);
    }
    void TearDown() override { fs::remove_all(top_); }

    // Writes a file below the top folder, creating its folders.
    void Make(const fs::path& relative, const std::string& content) {
        fs::create_directories((top_ / relative).parent_path());
        std::ofstream(top_ / relative, std::ios::binary) << content;
    }

    Outcome Walk(const std::string& last, const std::string& remoteBase = "/in/",
                 const FileSending& transfer = kPlainNames, const std::string& query = "") {
        Outcome outcome;
        sent.clear();
        linksUsed.clear();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ServerLink link;
        // Another worker's link opens, unless the test says it cannot.
        const OpenLinkFn openLink = [this](ServerLink&) {
            const std::lock_guard lock(recordMutex);
            ++linksOpened_;
            return linksOpen_;
        };
        UploadMatchingFiles(link, openLink, top_ / last, remoteBase, query, transfer,
                            outcome.stats);
        outcome.err = testing::internal::GetCapturedStderr();
        outcome.out = testing::internal::GetCapturedStdout();
        return outcome;
    }

    fs::path top_;
    bool linksOpen_ = true;
    unsigned linksOpened_ = 0;
};

SentSet SentFiles() { return SentSet(sent.begin(), sent.end()); }

TEST_F(UploadEngineTest, SendsEachFileUnderItsRemoteNameAndNeverEntersDotFolders) {
    Make("a.txt", "alpha");
    Make(".hidden", "h");
    Make("a b%.txt", "pct");
    Make("my sub/b.txt", "beta!");
    Make("my sub/deeper/c.txt", "c");
    Make(".git/x.txt", "never");
    Make("my sub/.cache/y.txt", "never");

    // options, appendFileName, transfer, remote base path, files sent, query (none unless given)
    const struct {
        OptionFlags options;
        uint32_t append;
        const FileSending& transfer;
        const char* base;
        SentSet files;
        const char* query = "";
    } cases[] = {
        {OPT_SUBDIR,
         1,
         kPlainNames,
         "/in",
         {{"/in/a.txt", 5},
          {"/in/.hidden", 1},
          {"/in/a b%.txt", 3},
          {"/in/my sub/b.txt", 5},
          {"/in/my sub/deeper/c.txt", 1}}},
        {OPT_SUBDIR,
         1,
         kEscapedNames,
         "/in/",
         {{"/in/a.txt", 5},
          {"/in/.hidden", 1},
          {"/in/a%20b%25.txt", 3},
          {"/in/my%20sub/b.txt", 5},
          {"/in/my%20sub/deeper/c.txt", 1}}},
        {OPT_SUBDIR,
         0,
         kPlainNames,
         "/up.php",
         {{"/up.php", 5},
          {"/up.php", 1},
          {"/up.php", 3},
          {"/up.phpmy sub", 5},
          {"/up.phpmy subdeeper", 1}}},
        {0, 1, kPlainNames, "", {{"/a.txt", 5}, {"/.hidden", 1}, {"/a b%.txt", 3}}},
        {OPT_SUBDIR,
         1,
         kEscapedNames,
         "/in/",
         {{"/in/a.txt?k=a.b", 5},
          {"/in/.hidden?k=a.b", 1},
          {"/in/a%20b%25.txt?k=a.b", 3},
          {"/in/my%20sub/b.txt?k=a.b", 5},
          {"/in/my%20sub/deeper/c.txt?k=a.b", 1}},
         "?k=a.b"},
        {0,
         0,
         kEscapedNames,
         "/up.php",
         {{"/up.php?x=1", 5}, {"/up.php?x=1", 1}, {"/up.php?x=1", 3}},
         "?x=1"},
    };
    for (const auto& c : cases) {
        settings.options = c.options;
        settings.appendFileName = c.append;
        const Outcome outcome = Walk("*.*", c.base, c.transfer, c.query);
        EXPECT_EQ(SentFiles(), c.files) << "base \"" << c.base << "\", append " << c.append;
        EXPECT_EQ(outcome.stats.filesAttempted, c.files.size()) << "base \"" << c.base << "\"";
        EXPECT_EQ(outcome.stats.errorCount, 0u) << outcome.err;
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(UploadEngineTest, NameLineAndActionsAfterTheTransfer) {
    const std::string name = "100%s%n.txt";
    // options, transfer fails, stdout, file left in place
    const struct {
        OptionFlags options;
        bool fails;
        std::string out;
        bool remains;
    } cases[] = {
        {0, false, name + ": ", true},
        {OPT_MOVE, false, name + ": Deleting the local file...\n", false},
        {OPT_MOVE, true, name + ": ", true},
        {OPT_MOVE | OPT_ARCHIVE, false, name + ": Deleting the local file...\n", false},
        {OPT_ARCHIVE, false, name + ": Clearing archive flag...\n", true},
        {OPT_ARCHIVE, true, name + ": ", true},
    };
    for (const auto& c : cases) {
        Make(name, "abc");
        settings.options = c.options;
        failingNames.clear();
        if (c.fails) failingNames.insert(name);
        const Outcome outcome = Walk(name);
        const std::string label =
            "options " + std::to_string(c.options) + (c.fails ? ", failing" : ", succeeding");
        EXPECT_EQ(outcome.out, c.out) << label;
        EXPECT_EQ(SentFiles(), SentSet({{"/in/" + name, 3}})) << label;
        EXPECT_EQ(outcome.stats.filesAttempted, 1u) << label;
        EXPECT_EQ(outcome.stats.errorCount, c.fails ? 1u : 0u) << label;
        EXPECT_EQ(fs::exists(top_ / name), c.remains) << label;
        ::removexattr((top_ / name).c_str(), "user.sendrix.archived");
    }
}

TEST_F(UploadEngineTest, TheNameLineShowsTheEntryNameAloneShortened) {
    const std::string longName = std::string(30, 'x') + "-" + std::string(30, 'y') + ".txt";
    Make("sub/b.txt", "b");
    Make(longName, "l");
    settings.options = OPT_SUBDIR;
    const Outcome outcome = Walk("*.*");
    const std::string shortLine = ShortenName(longName, 40) + ": ";
    ASSERT_LT(shortLine.size(), longName.size());
    EXPECT_TRUE(outcome.out == "b.txt: " + shortLine || outcome.out == shortLine + "b.txt: ")
        << outcome.out;
}

TEST_F(UploadEngineTest, StopEndsEveryLevelAtTheFirstFailure) {
    // Only folders at the top, so the first file, whichever it is, sits one or two levels down.
    Make("a/b/f1", "1");
    Make("a/b/f2", "2");
    Make("a/g1", "3");
    Make("z/h1", "4");
    failingNames = {"f1", "f2", "g1", "h1"};

    // options, files attempted
    const struct {
        OptionFlags options;
        uint64_t attempted;
    } cases[] = {
        {OPT_SUBDIR | OPT_STOP, 1},
        {OPT_SUBDIR, 4},
    };
    for (const auto& c : cases) {
        settings.options = c.options;
        const Outcome outcome = Walk("*.*");
        EXPECT_EQ(outcome.stats.filesAttempted, c.attempted) << "options " << c.options;
        EXPECT_EQ(outcome.stats.errorCount, c.attempted) << "options " << c.options;
        EXPECT_EQ(outcome.stats.firstFailure, EXIT_UPLOAD) << "options " << c.options;
    }
}

TEST_F(UploadEngineTest, AFailedDeletionIsReportedAndCountsAsASourceFileFailure) {
    whileSending = [this](const std::string& name) { fs::remove(top_ / name); };
    const std::string report = Report("Deletion failed", "No such file or directory");

    // options, files sent, stderr
    const struct {
        OptionFlags options;
        std::size_t files;
        std::string err;
    } cases[] = {
        {OPT_MOVE, 3, report + report + report},
        {OPT_MOVE | OPT_STOP, 1, report},
    };
    for (const auto& c : cases) {
        for (const char* name : {"d1", "d2", "d3"}) Make(name, name);
        settings.options = c.options;
        const Outcome outcome = Walk("*.*");
        EXPECT_EQ(sent.size(), c.files) << "options " << c.options;
        EXPECT_EQ(outcome.stats.errorCount, c.files) << "options " << c.options;
        EXPECT_EQ(outcome.stats.firstFailure, EXIT_SOURCE_FILE) << "options " << c.options;
        EXPECT_EQ(outcome.err, c.err) << "options " << c.options;
    }
}

TEST_F(UploadEngineTest, ArchiveSendsOnlyFilesChangedSinceTheirLastSuccess) {
    Make("a.txt", "a");
    Make("b.txt", "b");
    settings.options = OPT_ARCHIVE;

    // change before the walk, failing display names, files sent
    const struct {
        const char* append;
        std::set<std::string> failing;
        SentSet files;
    } runs[] = {
        {nullptr, {"b.txt"}, {{"/in/a.txt", 1}, {"/in/b.txt", 1}}},
        {nullptr, {}, {{"/in/b.txt", 1}}},
        {nullptr, {}, {}},
        {"a.txt", {}, {{"/in/a.txt", 2}}},
        {nullptr, {}, {}},
    };
    int run = 0;
    for (const auto& r : runs) {
        ++run;
        if (r.append != nullptr) std::ofstream(top_ / r.append, std::ios::app) << "+";
        failingNames = r.failing;
        const Outcome outcome = Walk("*.*");
        EXPECT_EQ(SentFiles(), r.files) << "run " << run;
        EXPECT_EQ(outcome.stats.filesAttempted, r.files.size()) << "run " << run;
        EXPECT_EQ(outcome.out.empty(), r.files.empty()) << "run " << run << ": " << outcome.out;
    }
}

TEST_F(UploadEngineTest, AFifoFailsWithoutBlockingWhileTheOtherFilesGo) {
    Make("a.txt", "aa");
    Make("c.txt", "ccc");
    ASSERT_EQ(mkfifo((top_ / "pipe").c_str(), 0600), 0);
    const Outcome outcome = Walk("*.*");
    EXPECT_EQ(SentFiles(), SentSet({{"/in/a.txt", 2}, {"/in/c.txt", 3}}));
    EXPECT_NE(outcome.out.find("pipe: "), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err, Report("Source file error", "Not a regular file"));
    EXPECT_EQ(outcome.stats.filesAttempted, 2u);
    EXPECT_EQ(outcome.stats.errorCount, 1u);
    EXPECT_EQ(outcome.stats.firstFailure, EXIT_SOURCE_FILE);
}

TEST_F(UploadEngineTest, LinksBackToAFolderOnTheBranchAreNotEntered) {
    Make("a.txt", "a");
    Make("sub/b.txt", "b");
    fs::create_directory_symlink(top_, top_ / "sub" / "up");
    fs::create_directory_symlink(".", top_ / "sub" / "self");
    fs::create_directory_symlink("sub", top_ / "alias");  // a sibling, not an ancestor
    settings.options = OPT_SUBDIR;
    const Outcome outcome = Walk("*.*");
    EXPECT_EQ(SentFiles(),
              SentSet({{"/in/a.txt", 1}, {"/in/sub/b.txt", 1}, {"/in/alias/b.txt", 1}}));
    EXPECT_EQ(outcome.stats.errorCount, 0u) << outcome.err;
}

TEST_F(UploadEngineTest, FolderLinksAreFollowedOnlyInsideTheSourceFolder) {
    Make("outside/o.txt", "never");
    Make("src/a.txt", "a");
    Make("src/sub/b.txt", "b");
    fs::create_directory_symlink("..", top_ / "src" / "up");
    fs::create_directory_symlink("/", top_ / "src" / "root");
    fs::create_directory_symlink(top_ / "outside", top_ / "src" / "out");
    fs::create_directory_symlink("../../outside", top_ / "src" / "sub" / "sideways");
    fs::create_directory_symlink(top_ / "src" / "sub", top_ / "src" / "absolute");
    fs::create_directory_symlink("sub", top_ / "src" / "relative");
    fs::create_directory_symlink("../../src/sub", top_ / "src" / "sub" / "again");
    settings.options = OPT_SUBDIR;
    const Outcome outcome = Walk("src/*.*");
    // "again" leads back to sub, which is on its own branch; under the links to sub it is a
    // folder on theirs too.
    EXPECT_EQ(SentFiles(), SentSet({{"/in/a.txt", 1},
                                    {"/in/sub/b.txt", 1},
                                    {"/in/absolute/b.txt", 1},
                                    {"/in/relative/b.txt", 1}}));
    EXPECT_EQ(outcome.stats.errorCount, 0u) << outcome.err;
}

TEST_F(UploadEngineTest, APatternWithoutMatchIsOneSourceFileError) {
    Make("a.txt", "a");
    Make("box.txt/readme.md", "r");
    // pattern's last element, options, files sent
    const struct {
        const char* last;
        OptionFlags options;
        SentSet files;
    } cases[] = {
        {"*.none", OPT_SUBDIR, {}},
        {"absent/*.*", OPT_SUBDIR, {}},
        {"*.txt", OPT_SUBDIR, {{"/in/a.txt", 1}}},  // box.txt is entered and holds no match
    };
    for (const auto& c : cases) {
        settings.options = c.options;
        const Outcome outcome = Walk(c.last);
        EXPECT_EQ(SentFiles(), c.files) << c.last;
        EXPECT_EQ(outcome.err, Report("Source file error", "No such file or directory")) << c.last;
        EXPECT_EQ(outcome.stats.errorCount, 1u) << c.last;
        EXPECT_EQ(outcome.stats.firstFailure, EXIT_SOURCE_FILE) << c.last;
        EXPECT_EQ(outcome.stats.filesAttempted, c.files.size()) << c.last;
    }
}

// A folder below the top whose path nearly fills the limit, built one element at a time.
fs::path DeepFolder(const fs::path& top) {
    fs::path folder = top;
    while (folder.native().size() < kPathLimit - 240) folder /= std::string(200, 'd');
    return folder;
}

// Creates a file or folder whose full path would be too long, relative to its folder.
void MakeInside(const fs::path& folder, const std::string& name, bool isFolder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    if (isFolder) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0700), 0);
    } else {
        const int file = openat(fd, name.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(file, 0);
        close(file);
    }
    close(fd);
}

TEST_F(UploadEngineTest, ANameBeyondThePathLimitFailsAloneAndIsNeverCut) {
    const std::string overLong(255, 'L');
    // what is too long, pattern in a deep folder, long entry is a folder, remote base path
    const struct {
        const char* what;
        bool deep;
        bool isFolder;
        std::string base;
    } cases[] = {
        {"remote object name", false, false, "/" + std::string(kPathLimit - 100, 'r') + "/"},
        {"child remote base path", false, true, "/" + std::string(kPathLimit - 100, 'r') + "/"},
        {"local file name", true, false, "/in/"},
        {"child pattern", true, true, "/in/"},
    };
    for (const auto& c : cases) {
        fs::remove_all(top_);
        const fs::path folder = c.deep ? DeepFolder(top_) : top_;
        fs::create_directories(folder);
        std::ofstream(folder / "a.txt") << "a";
        MakeInside(folder, overLong, c.isFolder);
        settings.options = OPT_SUBDIR;
        const Outcome outcome = Walk(fs::relative(folder, top_) / "*.*", c.base);
        EXPECT_EQ(SentFiles(), SentSet({{c.base + "a.txt", 1}})) << c.what;
        EXPECT_EQ(outcome.err, Report("Source file error", "File name too long")) << c.what;
        EXPECT_EQ(outcome.stats.errorCount, 1u) << c.what;
        EXPECT_EQ(outcome.stats.firstFailure, EXIT_SOURCE_FILE) << c.what;
        EXPECT_EQ(outcome.stats.filesAttempted, 1u) << c.what;
        for (const auto& [remote, bytes] : sent) EXPECT_TRUE(FitsPathLimit(remote)) << c.what;
    }
}

// 24 files "f<n>" in four folders "d<n % 4>", each holding its own name; what a walk sends.
SentSet MakeFourFolders(const std::function<void(const fs::path&, const std::string&)>& make) {
    SentSet files;
    for (int n = 0; n < 24; ++n) {
        const std::string name = "f" + std::to_string(n);
        const std::string path = "d" + std::to_string(n % 4) + "/" + name;
        make(path, name);
        files.insert({"/in/" + path, name.size()});
    }
    return files;
}

TEST_F(UploadEngineTest, SeveralWorkersSendEachFileOnceAndWriteEachFilesLinesWhole) {
    const SentSet files = MakeFourFolders(
        [this](const fs::path& path, const std::string& text) { Make(path, text); });
    settings.options = OPT_SUBDIR;
    // Each file writes a line of its own while it is being sent and takes a moment, so that the
    // workers overlap.
    whileSending = [](const std::string& name) {
        settings.PrintNormal("%s sent\n", name.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // workers, the other links open, links sending
    const struct {
        int32_t workers;
        bool open;
        std::size_t links;
    } cases[] = {
        {1, true, 1},
        {4, true, 4},
        {4, false, 1},  // the others could not connect: the first sends everything
    };
    for (const auto& c : cases) {
        settings.parallelCount = c.workers;
        linksOpen_ = c.open;
        linksOpened_ = 0;
        const Outcome outcome = Walk("*.*");
        const std::string label = std::to_string(c.workers) + " workers";
        EXPECT_EQ(SentFiles(), files) << label;  // each file once
        EXPECT_EQ(linksOpened_, static_cast<unsigned>(c.workers - 1)) << label;
        EXPECT_EQ(linksUsed.size(), c.links) << label;
        EXPECT_EQ(outcome.stats.filesAttempted, files.size()) << label;
        EXPECT_EQ(outcome.stats.errorCount, 0u) << label;
        // Every file's name line and the line it wrote stay together.
        const std::regex line("(f[0-9]+): \\1 sent\n");
        std::size_t lines = 0;
        for (auto it = std::sregex_iterator(outcome.out.begin(), outcome.out.end(), line);
             it != std::sregex_iterator(); ++it) {
            ++lines;
        }
        EXPECT_EQ(lines, files.size()) << label << ":\n" << outcome.out;
        std::size_t size = 0;  // and nothing else is written
        for (const auto& [remote, bytes] : files) size += 2 * bytes + 8;
        EXPECT_EQ(outcome.out.size(), size) << label;
    }
}

TEST_F(UploadEngineTest, StopLetsTheFilesInFlightEndAndStartsNoOther) {
    MakeFourFolders([this](const fs::path& path, const std::string& text) { Make(path, text); });
    settings.options = OPT_SUBDIR | OPT_STOP;
    for (int n = 0; n < 24; ++n) failingNames.insert("f" + std::to_string(n));
    whileSending = [](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    // workers, most files attempted: one for each worker at the most
    for (const int32_t workers : {1, 4}) {
        settings.parallelCount = workers;
        const Outcome outcome = Walk("*.*");
        EXPECT_GE(outcome.stats.filesAttempted, 1u) << workers << " workers";
        EXPECT_LE(outcome.stats.filesAttempted, static_cast<uint64_t>(workers))
            << workers << " workers";
        EXPECT_EQ(outcome.stats.errorCount, outcome.stats.filesAttempted) << workers;
        EXPECT_EQ(outcome.stats.firstFailure, EXIT_UPLOAD) << workers << " workers";
    }
}

}  // namespace
