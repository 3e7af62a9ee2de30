#include "transfer/folder_record.h"

FolderRecord::Claim FolderRecord::ClaimFolder(const std::string& folder, const void* link) {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto found = folders_.find(folder);
        if (found == folders_.end() || found->second.link == link) {
            folders_.insert_or_assign(folder, Entry{link, false});
            return Claim::Yours;
        }
        if (found->second.done) return Claim::Made;
        changed_.wait(lock);
    }
}

void FolderRecord::Finish(const std::string& folder, const void* link, bool made) {
    {
        std::lock_guard lock(mutex_);
        const auto found = folders_.find(folder);
        if (found == folders_.end() || found->second.link != link) return;
        if (made) {
            found->second.done = true;
        } else {
            folders_.erase(found);
        }
    }
    changed_.notify_all();
}
