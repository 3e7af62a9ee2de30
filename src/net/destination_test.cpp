#include "net/destination.h"

#include <gtest/gtest.h>

namespace {

TEST(KeptValidatedFolder, KeepsTheSharedFoldersOnly) {
    // last folder walked, folder of the next file, where the next walk starts
    const struct {
        const char* validated;
        const char* folder;
        const char* kept;
    } cases[] = {
        {"", "/a/b", ""},            // nothing walked yet
        {"/a/b", "/a/b", "/a/b"},    // the same folder
        {"/a/b", "/a/b/c", "/a/b"},  // below it: only "c" is walked
        {"/a/b", "/a/bc", "/a"},     // a longer sibling name is not below /a/b
        {"/a/b/c", "/a/b", "/a"},    // an ancestor: its last element is entered again
        {"/a/b/c", "/a/x/y", "/a"},  // a cousin
        {"/a/b", "/x", ""},          // nothing shared
        {"/a/b", "", ""},            // a file in the root
        {"/ab", "/a", ""},           // differs inside the first element
        {"/a/b", "/a/", "/a"},       // the folder's trailing '/' ends its shared part
    };
    for (const auto& c : cases) {
        EXPECT_EQ(net::KeptValidatedFolder(c.validated, c.folder), c.kept)
            << "validated \"" << c.validated << "\", folder \"" << c.folder << "\"";
    }
}

}  // namespace
