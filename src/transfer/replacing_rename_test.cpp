#include "transfer/replacing_rename.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

// A file server in memory: renames that replace the target or refuse to, and refusals of
// chosen requests.
struct FakeServer {
    std::map<std::string, std::string> files;  // name: content
    bool renameReplaces = false;
    std::set<int> refusedRenames;  // which renames (counted from 1) are refused whatever they do
    bool refusesRemove = false;
    int renames = 0;

    static net::Result<void> Refuse(const std::string& why) {
        return net::Fault::Of(net::ErrorKind::Internal, why);
    }
    RenameSteps Steps() {
        return {[this](const std::string& from, const std::string& to) {
                    ++renames;
                    if (refusedRenames.count(renames) != 0) {
                        return Refuse("rename " + std::to_string(renames) + " refused");
                    }
                    if (files.count(from) == 0) return Refuse("no " + from);
                    if (files.count(to) != 0 && !renameReplaces) return Refuse(to + " exists");
                    files[to] = files[from];
                    files.erase(from);
                    return net::Result<void>();
                },
                [this](const std::string& path) { return files.count(path) != 0; },
                [this](const std::string& path) {
                    if (refusesRemove || files.erase(path) == 0) return Refuse("no " + path);
                    return net::Result<void>();
                }};
    }
    // The files, with the aside name written as "ASIDE".
    std::map<std::string, std::string> Listing() const {
        std::map<std::string, std::string> shown;
        const std::regex aside(R"(/in/\.a\.bin\.[0-9a-f]{12}\.old)");
        for (const auto& [name, content] : files) {
            shown[std::regex_match(name, aside) ? "ASIDE" : name] = content;
        }
        return shown;
    }
};

using Files = std::map<std::string, std::string>;
const std::string kPart = "/in/.a.bin.part";
const std::string kTarget = "/in/a.bin";

TEST(ReplaceByRenameTest, ARefusalAtEveryStepLeavesAWholeCopyAndTheOldOneUntilTheNewHasItsName) {
    // case, old copy there, rename replaces, refused renames, remove refused, outcome, files,
    // the explanation's start
    const struct {
        const char* name;
        bool old;
        bool replaces;
        std::set<int> refused;
        bool refusesRemove;
        RenameOutcome outcome;
        Files files;
        const char* reason;
    } cases[] = {
        {"replacing rename", true, true, {}, false, RenameOutcome::Renamed, {{kTarget, "new"}}, ""},
        {"no old copy", false, false, {}, false, RenameOutcome::Renamed, {{kTarget, "new"}}, ""},
        {"old copy moved aside, then removed", true, false, {}, false, RenameOutcome::Renamed,
         {{kTarget, "new"}}, ""},
        {"old copy aside that the server keeps", true, false, {}, true, RenameOutcome::Renamed,
         {{kTarget, "new"}, {"ASIDE", "old"}}, ""},
        {"every rename refused", true, false, {1, 2, 3, 4}, false, RenameOutcome::Refused,
         {{kPart, "new"}, {kTarget, "old"}}, "rename 1 refused"},
        {"refused with nothing in the way", false, true, {1}, false, RenameOutcome::Refused,
         {{kPart, "new"}}, "rename 1 refused"},
        {"second rename refused, old copy put back", true, false, {3}, false,
         RenameOutcome::Refused, {{kPart, "new"}, {kTarget, "old"}}, "rename 3 refused"},
        {"old copy cannot go back", true, false, {3, 4}, false, RenameOutcome::TemporaryKept,
         {{kPart, "new"}, {"ASIDE", "old"}}, "The new copy stays as /in/.a.bin.part and the old "
                                             "one as /in/.a.bin."},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.files[kPart] = "new";
        if (c.old) server.files[kTarget] = "old";
        server.renameReplaces = c.replaces;
        server.refusedRenames = c.refused;
        server.refusesRemove = c.refusesRemove;
        const RenameEnd end = ReplaceByRename(server.Steps(), kPart, kTarget);
        EXPECT_EQ(end.outcome, c.outcome) << c.name;
        EXPECT_EQ(server.Listing(), c.files) << c.name;
        if (c.outcome != RenameOutcome::Renamed) {
            EXPECT_EQ(end.fault.text.rfind(c.reason, 0), 0u) << c.name << ": " << end.fault.text;
        }
    }
}

}  // namespace
