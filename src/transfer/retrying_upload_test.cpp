#include "transfer/retrying_upload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;

// A file server in memory behind the Destination interface, with a script of faults: which
// store breaks after how many bytes, which renames are refused, what Size answers. It records
// every store's offset and every call, so a test sees what a retry asked of the server.
class FakeDestination final : public net::Destination {
  public:
    struct Break {
        std::size_t after;  // bytes the store takes before it breaks
        net::Fault fault;   // how it breaks
    };

    std::map<std::string, std::string> files;
    std::vector<Break> breaks;       // one per store, in order; a store past the list goes through
    std::vector<uint64_t> offsets;   // the offset of every store
    std::vector<std::string> calls;  // "Size /in/a", "Rename A B", "Store /in/a", ...
    std::optional<uint64_t> reportedSize;  // what Size answers instead of the truth
    bool resumes = true;
    bool refuseRenames = false;
    int forgotten = 0;

    net::Result<void> Connect() override { return {}; }
    net::Result<std::string> LoginFolder() override { return std::string("/"); }
    net::Result<void> Remove(std::string_view name) override {
        calls.push_back("Remove " + std::string(name));
        files.erase(std::string(name));
        return {};
    }
    net::Result<uint64_t> Size(std::string_view name) override {
        calls.push_back("Size " + std::string(name));
        const auto found = files.find(std::string(name));
        if (found == files.end()) return net::Fault::Refusal("550 No such file");
        return reportedSize.value_or(found->second.size());
    }
    net::Result<RemoteFileStat> Stat(std::string_view /*name*/) override { return RemoteFileStat{}; }
    net::Result<void> Rename(std::string_view from, std::string_view to) override {
        calls.push_back("Rename " + std::string(from) + " " + std::string(to));
        if (refuseRenames || files.count(std::string(from)) == 0) {
            return net::Fault::Refusal("553 Rename refused");
        }
        files[std::string(to)] = files[std::string(from)];
        files.erase(std::string(from));
        return {};
    }
    net::Result<std::optional<std::string>> Sha256(std::string_view /*name*/) override {
        return std::optional<std::string>();
    }
    bool CanResume() override { return resumes; }
    void ForgetConnection() override { ++forgotten; }

    net::Result<net::StoreReceipt, net::StoreFault> Store(std::string_view name,
                                                          const net::StoreOptions& options,
                                                          net::StoreSource& source) override {
        calls.push_back("Store " + std::string(name));
        offsets.push_back(options.offset);
        std::string& stored = files[std::string(name)];
        stored.resize(options.offset);
        const std::size_t store = offsets.size() - 1;
        std::optional<Break> broken;
        if (store < breaks.size()) broken = breaks[store];
        source.Started();
        for (;;) {
            std::span<const unsigned char> block;
            if (!source.Next(block)) return net::StoreFault{net::StoreStage::Source, {}, 0};
            if (block.empty()) break;
            std::size_t take = block.size();
            if (broken && stored.size() - options.offset + take > broken->after) {
                take = broken->after - (stored.size() - options.offset);
            }
            stored.append(reinterpret_cast<const char*>(block.data()), take);
            source.Took(take);
            if (take < block.size()) return net::StoreFault{net::StoreStage::Body, broken->fault, 0};
        }
        source.Sent();
        return net::StoreReceipt{226};
    }
};

// A broken connection that the retry loop waits no time for.
net::Fault Lost() {
    net::Fault fault = net::Fault::Of(net::ErrorKind::ConnectionLost, "Connection reset by peer");
    fault.reply.retryAfterSeconds = 0;
    return fault;
}

struct Outcome {
    bool sent;
    std::string err;
    TransferStats stats;
};

class RetryingUploadTest : public testing::Test {
  protected:
    void SetUp() override {
        settings = CSettings();
        settings.displayLevel = DISPLAY_NORMAL;
        folder_ = fs::path(testing::TempDir()) / "sendrix_retrying_upload_test";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        content_ = std::string(100000, 'x');
        for (std::size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>('a' + i % 26);
        std::ofstream(folder_ / "a.bin", std::ios::binary) << content_;
        auto fake = std::make_unique<FakeDestination>();
        server_ = fake.get();
        link_.destination = std::move(fake);
    }
    void TearDown() override {
        settings = CSettings();
        fs::remove_all(folder_);
    }

    Outcome Upload(net::Protocol protocol = net::Protocol::Ftp) {
        LocalFile file;
        EXPECT_TRUE(file.Open((folder_ / "a.bin").string()));
        Outcome outcome;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        outcome.sent = UploadWithRetries(link_, TraitsFor(protocol), file, "a.bin", "/in/a.bin",
                                         outcome.stats);
        outcome.err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        return outcome;
    }

    fs::path folder_;
    std::string content_;
    ServerLink link_;
    FakeDestination* server_ = nullptr;
};

// A store breaks after whole progress steps, so the bytes counted as sent are those the server
// holds.
TEST_F(RetryingUploadTest, ABrokenStoreGoesOnFromWhatTheServerHolds) {
    // what, server can resume, what Size answers (none: the truth), protocol, offsets of the stores
    const struct {
        const char* what;
        bool resumes;
        std::optional<uint64_t> reported;
        net::Protocol protocol;
        std::vector<uint64_t> offsets;
    } cases[] = {
        {"continues at the server's size", true, std::nullopt, net::Protocol::Ftp, {0, 40960}},
        {"a server that cannot continue", false, std::nullopt, net::Protocol::Ftp, {0, 0}},
        {"a server copy longer than what went", true, 50000, net::Protocol::Ftp, {0, 0}},
        {"an empty server copy", true, 0, net::Protocol::Sftp, {0, 0}},
        {"HTTP starts again, asking nothing", true, std::nullopt, net::Protocol::Http, {0, 0}},
    };
    for (const auto& c : cases) {
        SetUp();
        settings.retryCount = 2;
        server_->resumes = c.resumes;
        server_->reportedSize = c.reported;
        server_->breaks = {{40960, Lost()}};
        const Outcome outcome = Upload(c.protocol);
        EXPECT_EQ(server_->offsets, c.offsets) << c.what;
        EXPECT_TRUE(outcome.sent) << c.what << ": " << outcome.err;
        EXPECT_EQ(server_->files["/in/a.bin"], content_) << c.what;
        EXPECT_EQ(server_->forgotten, 1) << c.what << ": a lost connection is forgotten";
        const bool askedSize = !server_->calls.empty() && server_->calls[1].starts_with("Size");
        EXPECT_EQ(askedSize, c.protocol != net::Protocol::Http) << c.what;
    }
}

TEST_F(RetryingUploadTest, ARefusalThatPassesIsTriedAgainOnTheSameConnection) {
    settings.retryCount = 1;
    net::Fault busy = net::Fault::Refusal("451 Local error in processing.", 0);
    server_->breaks = {{0, busy}};
    const Outcome outcome = Upload();
    EXPECT_TRUE(outcome.sent) << outcome.err;
    EXPECT_EQ(server_->forgotten, 0);
    EXPECT_EQ(server_->offsets, (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(outcome.stats.errorCount, 0u);
}

TEST_F(RetryingUploadTest, AFinalRefusalAndSpentRetriesCountOnce) {
    // what, retries, faults of the stores, stores made
    const struct {
        const char* what;
        int retries;
        std::vector<FakeDestination::Break> breaks;
        std::size_t stores;
    } cases[] = {
        {"a final refusal", 3, {{0, net::Fault::Refusal("552 Quota exceeded.", 0)}}, 1},
        {"every retry spent", 2, {{10, Lost()}, {10, Lost()}, {10, Lost()}}, 3},
    };
    for (const auto& c : cases) {
        SetUp();
        settings.retryCount = c.retries;
        server_->breaks = c.breaks;
        const Outcome outcome = Upload();
        EXPECT_FALSE(outcome.sent) << c.what;
        EXPECT_EQ(server_->offsets.size(), c.stores) << c.what;
        EXPECT_EQ(outcome.stats.errorCount, 1u) << c.what;
        EXPECT_EQ(outcome.stats.firstFailure, EXIT_UPLOAD) << c.what;
    }
}

TEST_F(RetryingUploadTest, AtomicStoresUnderATemporaryAndRenamesItIntoPlace) {
    settings.options |= OPT_ATOMIC;
    const Outcome done = Upload();
    ASSERT_TRUE(done.sent) << done.err;
    EXPECT_EQ(server_->files.size(), 1u);
    EXPECT_EQ(server_->files["/in/a.bin"], content_);
    ASSERT_EQ(server_->offsets.size(), 1u);
    const std::regex temporary(R"(Store /in/\.a\.bin\.[0-9a-f]+\.part)");
    EXPECT_TRUE(std::regex_match(server_->calls.front(), temporary)) << server_->calls.front();

    // A refused rename is final, and the temporary goes; the old copy stays as it was.
    SetUp();
    settings.options |= OPT_ATOMIC;
    settings.retryCount = 3;
    server_->files["/in/a.bin"] = "old";
    server_->refuseRenames = true;
    const Outcome refused = Upload();
    EXPECT_FALSE(refused.sent);
    EXPECT_NE(refused.err.find("Rename failed"), std::string::npos) << refused.err;
    EXPECT_EQ(server_->offsets.size(), 1u);
    EXPECT_EQ(server_->files, (std::map<std::string, std::string>{{"/in/a.bin", "old"}}));
}

TEST_F(RetryingUploadTest, AtomicWithResumeContinuesTheTemporary) {
    settings.options |= OPT_ATOMIC;
    settings.retryCount = 1;
    server_->breaks = {{28672, Lost()}};
    const Outcome outcome = Upload();
    ASSERT_TRUE(outcome.sent) << outcome.err;
    EXPECT_EQ(server_->offsets, (std::vector<uint64_t>{0, 28672}));
    const std::string first = server_->calls.front().substr(6);
    EXPECT_EQ(server_->calls[1], "Size " + first) << "the temporary is asked, not the target";
    EXPECT_EQ(server_->files, (std::map<std::string, std::string>{{"/in/a.bin", content_}}));
}

TEST_F(RetryingUploadTest, VerifyRetriesAShortCopyAndFailsALongOne) {
    // what, what Size answers, sent, stores made
    const struct {
        const char* what;
        uint64_t reported;
        bool sent;
        std::size_t stores;
    } cases[] = {
        {"short: a store that broke off", 99999, false, 2},
        {"long: final", 100001, false, 1},
        {"whole", 100000, true, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        settings.options |= OPT_VERIFY;
        settings.retryCount = 1;
        server_->reportedSize = c.reported;
        const Outcome outcome = Upload(net::Protocol::Http);
        EXPECT_EQ(outcome.sent, c.sent) << c.what << ": " << outcome.err;
        EXPECT_EQ(server_->offsets.size(), c.stores) << c.what;
        if (!c.sent) {
            EXPECT_NE(outcome.err.find("Verification failed"), std::string::npos) << c.what;
        }
    }
}

}  // namespace
