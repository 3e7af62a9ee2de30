#include "transfer/part_name.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(PartNameTest, HidesTheNameInItsOwnFolder) {
    // remote name, has a query (HTTP), hidden name with the ending ".x.part"
    const struct {
        const char* name;
        bool hasQuery;
        const char* hidden;
    } cases[] = {
        {"/in/a.txt", false, "/in/.a.txt.x.part"},
        {"/a.txt", false, "/.a.txt.x.part"},
        {"a.txt", false, ".a.txt.x.part"},
        {"/in/sub/report", false, "/in/sub/.report.x.part"},
        {"/in/.hidden", false, "/in/..hidden.x.part"},
        {"/in/a.txt?k=1/2", true, "/in/.a.txt.x.part?k=1/2"},
        {"/in/a%20b.txt", true, "/in/.a%20b.txt.x.part"},
        {"/in/what?.txt", false, "/in/.what?.txt.x.part"},  // FTP names may hold '?'
    };
    for (const auto& c : cases)
        EXPECT_EQ(HiddenName(c.name, c.hasQuery, ".x.part"), c.hidden) << c.name;
}

TEST(PartNameTest, EveryTemporaryHasANameOfItsOwn) {
    // Two files of one run, or a file named like the other's temporary, never share one.
    const std::string first = PartName("/in/a.txt?k=1", true);
    EXPECT_TRUE(std::regex_match(first, std::regex(R"(/in/\.a\.txt\.[0-9a-f]{12}\.part\?k=1)")))
        << first;
    EXPECT_NE(PartName("/in/a.txt?k=1", true), first);
}

}  // namespace
