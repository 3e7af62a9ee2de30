#include "app/upload_engine.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/file_upload.h"
#include "app/file_walk.h"
#include "console/console_output.h"
#include "console/run_progress.h"
#include "settings/settings.h"
#include "transfer/folder_record.h"
#include "transfer/rate_limit.h"

namespace {

// The progress line changes at most this often.
constexpr std::chrono::milliseconds kProgressInterval{250};

// What the workers share. The walk and the run's statistics are used under mutex only.
struct Engine {
    Engine(const std::string& pattern, const std::string& remoteBase, const std::string& query,
           const FileSending& sending, TransferStats& stats, bool holdOutput)
        : walk(pattern, remoteBase, query, sending.escapeNames, &stats),
          pattern(pattern),
          remoteBase(remoteBase),
          query(query),
          sending(sending),
          stats(stats),
          holdOutput(holdOutput) {
        if (settings.limitRate != 0) rateLimit.emplace(settings.limitRate);
    }

    std::mutex mutex;
    std::condition_variable finished;  // signalled when the last worker is done
    FileWalk walk;
    const std::string& pattern;
    const std::string& remoteBase;
    const std::string& query;
    const FileSending& sending;
    TransferStats& stats;
    uint64_t filesDone = 0;
    unsigned workersLeft = 0;
    const bool holdOutput;
    FolderRecord folders;
    std::optional<RateLimit> rateLimit;  // /limit, for every link
};

RateLimit* RateLimitOf(Engine& engine) { return engine.rateLimit ? &*engine.rateLimit : nullptr; }

void AddFileOutcome(TransferStats& run, const TransferStats& file) {
    run.AddFailures(file);
    run.totalBytes += file.totalBytes;
    run.filesAttempted += file.filesAttempted;
    run.filesSkipped += file.filesSkipped;
}

void EndWorker(Engine& engine) {
    const std::lock_guard lock(engine.mutex);
    if (--engine.workersLeft == 0) engine.finished.notify_all();
}

// Takes the next file of the walk and sends it, until the walk has none left (or stops).
void Work(Engine& engine, ServerLink& link) {
    ListedFile file;
    for (;;) {
        {
            const std::lock_guard lock(engine.mutex);
            if (!engine.walk.Next(file)) break;
        }
        // The outcome counts before the file's lines are written, so that with /stop no file
        // starts once a failure has been shown.
        std::optional<HeldFileOutput> held;
        if (engine.holdOutput) held.emplace();
        TransferStats outcome;
        UploadListedFile(link, file, engine.sending, outcome);
        const std::lock_guard lock(engine.mutex);
        AddFileOutcome(engine.stats, outcome);
        ++engine.filesDone;
    }
    EndWorker(engine);
}

// A worker past the first: its own link for the whole run.
void WorkOwnLink(Engine& engine, const OpenLinkFn& openLink) {
    ServerLink link;
    if (!openLink(link)) {
        EndWorker(engine);
        return;
    }
    link.ShareFolders(&engine.folders);
    link.rateLimit = RateLimitOf(engine);
    Work(engine, link);
}

// The run's progress line on a terminal until every worker is done: files done out of all the
// walk lists (counted by a quiet walk of its own first), bytes and rate.
void ShowProgress(Engine& engine) {
    uint64_t filesAll = 0;
    FileWalk count(engine.pattern, engine.remoteBase, engine.query, engine.sending.escapeNames,
                   nullptr);
    for (ListedFile file; count.Next(file);) ++filesAll;

    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(engine.mutex);
    while (engine.workersLeft != 0) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const std::string text =
            RunProgressText(engine.filesDone, filesAll, engine.stats.totalBytes, elapsed.count());
        lock.unlock();
        ShowStatusLine(text);
        lock.lock();
        engine.finished.wait_for(lock, kProgressInterval,
                                 [&engine] { return engine.workersLeft == 0; });
    }
    lock.unlock();
    ShowStatusLine("");
}

}  // namespace

void UploadMatchingFiles(ServerLink& first, const OpenLinkFn& openLink,
                         const std::string& localPattern, const std::string& remoteBasePath,
                         const std::string& remoteQuery, const FileSending& sending,
                         TransferStats& stats) {
    const unsigned workers = settings.parallelCount > 1 ? settings.parallelCount : 1;
    Engine engine(localPattern, remoteBasePath, remoteQuery, sending, stats, workers > 1);
    engine.workersLeft = workers;
    if (workers > 1) first.ShareFolders(&engine.folders);
    first.rateLimit = RateLimitOf(engine);

    std::vector<std::thread> threads;
    for (unsigned worker = 1; worker < workers; ++worker) {
        threads.emplace_back(WorkOwnLink, std::ref(engine), std::cref(openLink));
    }
    if (workers > 1 && settings.displayLevel >= DISPLAY_PROGRESS && StdoutIsTerminal()) {
        threads.emplace_back(ShowProgress, std::ref(engine));
    }
    Work(engine, first);
    for (std::thread& thread : threads) thread.join();
    first.ShareFolders(nullptr);
    first.rateLimit = nullptr;
}
