// The remote folders that the links of one run are making or have made, shared by all of them,
// so that when several workers need the same missing folder exactly one of them creates it and
// the others neither send a second MKD nor see its "already exists" refusal as an error.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "net/destination.h"

class FolderRecord final : public net::FolderClaims {
  public:
    // Asked by link after folder could not be entered. Waits while another link is making it.
    // A folder that link made itself does not count: that it cannot be entered now is news.
    // Made: another link has made the folder, it exists; Yours: no other link has made it, the
    // caller is to make it, then call Finish.
    Claim ClaimFolder(const std::string& folder, const void* link) override;

    // Ends link's claim on folder: made tells whether it was created. A folder that was not
    // made may be claimed again, by a waiting link first.
    void Finish(const std::string& folder, const void* link, bool made) override;

  private:
    struct Entry {
        const void* link;  // the link making it or that made it
        bool done;         // made; otherwise still being made
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Entry> folders_;
};
