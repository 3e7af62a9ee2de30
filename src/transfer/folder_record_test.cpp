#include "transfer/folder_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Claim = FolderRecord::Claim;

TEST(FolderRecord, OneLinkMakesAFolderAndTheOthersWaitForIt) {
    // the first link's MKD succeeds, what a second link waiting on the same folder is told
    const struct {
        bool made;
        Claim second;
    } cases[] = {
        {true, Claim::Made},    // it exists now: no second MKD
        {false, Claim::Yours},  // not made: the second link tries itself
    };
    for (const auto& c : cases) {
        FolderRecord record;
        const int first = 1;
        const int second = 2;
        ASSERT_EQ(record.ClaimFolder("/a/b", &first), Claim::Yours);
        std::atomic<bool> answered = false;
        Claim told = Claim::Yours;
        std::thread waiter([&] {
            told = record.ClaimFolder("/a/b", &second);
            answered = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(answered) << "made " << c.made << ": answered while the folder was made";
        record.Finish("/a/b", &first, c.made);
        waiter.join();
        EXPECT_EQ(told, c.second) << "made " << c.made;
    }
}

TEST(FolderRecord, FoldersAreApartAndALinkIsNotToldOfItsOwn) {
    FolderRecord record;
    const int first = 1;
    const int second = 2;
    ASSERT_EQ(record.ClaimFolder("/a", &first), Claim::Yours);
    record.Finish("/a", &first, true);
    EXPECT_EQ(record.ClaimFolder("/a", &second), Claim::Made);
    EXPECT_EQ(record.ClaimFolder("/ab", &second), Claim::Yours);  // another folder, no wait
    // The link that made /a cannot enter it now: it is told to make it again.
    EXPECT_EQ(record.ClaimFolder("/a", &first), Claim::Yours);
}

}  // namespace
