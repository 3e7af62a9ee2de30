#include "transfer/part_name.h"

#include <gtest/gtest.h>

namespace {

TEST(PartNameTest, HidesTheNameInItsOwnFolder) {
    // remote name, has a query (HTTP), temporary name
    const struct {
        const char* name;
        bool hasQuery;
        const char* part;
    } cases[] = {
        {"/in/a.txt", false, "/in/.a.txt.part"},
        {"/a.txt", false, "/.a.txt.part"},
        {"a.txt", false, ".a.txt.part"},
        {"/in/sub/report", false, "/in/sub/.report.part"},
        {"/in/.hidden", false, "/in/..hidden.part"},
        {"/in/a.txt?k=1/2", true, "/in/.a.txt.part?k=1/2"},
        {"/in/a%20b.txt", true, "/in/.a%20b.txt.part"},
        {"/in/what?.txt", false, "/in/.what?.txt.part"},  // FTP names may hold '?'
    };
    for (const auto& c : cases) EXPECT_EQ(PartName(c.name, c.hasQuery), c.part) << c.name;
}

}  // namespace
