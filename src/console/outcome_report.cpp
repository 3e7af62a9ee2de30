#include "console/outcome_report.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "codec/json_text.h"
#include "console/console_output.h"
#include "console/progress_lines.h"
#include "console/size_format.h"
#include "net/url_parts.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// A running file gets a progress line at /display:log after each such span.
constexpr auto kProgressInterval = std::chrono::seconds(10);

struct Origin {
    std::string origin;
    std::string serverFolder;
    bool namesAreUrlPaths = true;
};
Origin reportOrigin;

// The run's clock starts with the process.
const Clock::time_point runStart = Clock::now();
std::atomic<uint64_t> filesSent{0};
std::atomic<uint64_t> filesFailed{0};
std::atomic<uint64_t> filesListed{0};
std::atomic<uint64_t> filesSkipped{0};

// The file this thread is sending.
struct CurrentFile {
    bool active = false;
    std::string localPath;
    std::string remoteName;
    Clock::time_point start;
    Clock::time_point nextProgress;
    uint32_t attempts = 0;
    bool skipped = false;  // the server holds a current copy (/update)
    std::string failure;   // "message: explanation" of its latest failure report
};
thread_local CurrentFile current;

// Writes one whole line to stdout through the one writer.
void WriteLine(const std::string& line) { WriteOutput(stdout, line); }

bool JsonForm() { return (settings.options & OPT_JSON) != 0; }
bool DryRun() { return (settings.options & OPT_DRYRUN) != 0; }
bool Updating() { return (settings.options & OPT_UPDATE) != 0; }
bool LogForm() { return !JsonForm() && settings.displayLevel == DISPLAY_LOG; }

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// The wall-clock time in ISO 8601, UTC, to the millisecond: "2026-12-24T13:05:09.042Z".
std::string Timestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03ldZ", now.tv_nsec / 1000000);
    return text;
}

std::string Quoted(std::string_view bytes) {
    std::string text;
    AppendJsonString(text, bytes);
    return text;
}

// A text without its leading and trailing blanks and line breaks.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string LogLine(const std::string& line) { return Timestamp() + " " + line + "\n"; }

}  // namespace

void SetReportOrigin(std::string origin, std::string serverFolder, bool namesAreUrlPaths) {
    reportOrigin = {std::move(origin), std::move(serverFolder), namesAreUrlPaths};
}

std::string ReportedUrl(const std::string& remoteName) {
    if (reportOrigin.namesAreUrlPaths) return reportOrigin.origin + remoteName;
    // A server path below the login folder: what follows the folder, as the URL gave it.
    std::string_view path = remoteName;
    std::string_view folder = reportOrigin.serverFolder;
    while (folder.ends_with('/')) folder.remove_suffix(1);
    if (!folder.empty() && path.starts_with(folder) &&
        (path.size() == folder.size() || path[folder.size()] == '/')) {
        path.remove_prefix(folder.size());
    }
    std::string url = reportOrigin.origin;
    if (!path.starts_with('/')) url += '/';
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        url += EscapeUrlSegment(path.substr(at, slash - at));
        if (slash < path.size()) url += '/';
        at = slash + 1;
    }
    return url;
}

void BeginFileReport(const std::string& localPath, const std::string& remoteName) {
    current.active = true;
    current.localPath = localPath;
    current.remoteName = remoteName;
    current.start = Clock::now();
    current.nextProgress = current.start + kProgressInterval;
    current.attempts = 0;
    current.skipped = false;
    current.failure.clear();
}

void NoteFileSkipped() {
    if (current.active) current.skipped = true;
}

void NoteFileAttempt() {
    if (current.active) ++current.attempts;
}

void ReportFileProgress(uint64_t sent, uint64_t size) {
    if (!current.active || !LogForm()) return;
    const Clock::time_point now = Clock::now();
    if (now < current.nextProgress) return;
    current.nextProgress = now + kProgressInterval;
    // Shown while the file runs, even when the rest of its output waits for its end.
    WriteLineNow(LogLine("sending " + Quoted(current.localPath) + " " + FormatSize(sent) + " of " +
                         FormatSize(size) + " (" + std::to_string(ProgressPercent(sent, size)) +
                         "%)"));
}

void NoteFileFailure(std::string_view message, std::string_view explanation) {
    if (!current.active) return;
    current.failure = std::string(Trimmed(message));
    if (const std::string_view reason = Trimmed(explanation); !reason.empty()) {
        current.failure += ": ";
        current.failure += reason;
    }
}

void EndFileReport(uint64_t bytes, int status) {
    if (!current.active) return;
    current.active = false;
    const bool listed = DryRun() && status == 0;
    const bool skipped = current.skipped && status == 0;
    (listed ? filesListed : skipped ? filesSkipped : status == 0 ? filesSent : filesFailed) += 1;
    const char* outcome = listed ? "listed" : skipped ? "skipped" : status == 0 ? "sent" : "failed";
    const std::string url = ReportedUrl(current.remoteName);
    const double seconds = SecondsSince(current.start);
    if (JsonForm()) {
        std::string line = "{\"type\":\"file\",\"local\":" + Quoted(current.localPath) +
                           ",\"remote\":" + Quoted(url) + ",\"bytes\":" + std::to_string(bytes) +
                           ",\"seconds\":" + Decimal(seconds) +
                           ",\"attempts\":" + std::to_string(current.attempts) + ",\"outcome\":\"" +
                           outcome + "\",\"status\":" + std::to_string(status);
        if (status != 0) line += ",\"reply\":" + Quoted(current.failure);
        WriteLine(line + "}\n");
        return;
    }
    const std::string where =
        Quoted(current.localPath) + " -> " + Quoted(url) + " " + FormatSize(bytes);
    if (LogForm()) {
        std::string line = std::string(outcome) + " " + where;
        if (!listed) line += " in " + Decimal(seconds) + " s";
        if (current.attempts > 1) line += ", " + std::to_string(current.attempts) + " attempts";
        if (status != 0) {
            line += ", status " + std::to_string(status) + ": " + Quoted(current.failure);
        }
        WriteLine(LogLine(line));
    } else if (listed && settings.displayLevel >= DISPLAY_NORMAL) {
        WriteLine(where + "\n");
    }
}

void ReportRunSummary(const RunTotals& totals) {
    if (JsonForm()) {
        std::string line =
            "{\"type\":\"summary\",\"files\":" + std::to_string(totals.filesAttempted);
        if (DryRun()) line += ",\"listed\":" + std::to_string(filesListed.load());
        if (Updating()) line += ",\"skipped\":" + std::to_string(filesSkipped.load());
        line += ",\"sent\":" + std::to_string(filesSent.load()) +
                ",\"failed\":" + std::to_string(filesFailed.load()) +
                ",\"errors\":" + std::to_string(totals.errorCount) +
                ",\"bytes\":" + std::to_string(totals.totalBytes) +
                ",\"seconds\":" + Decimal(SecondsSince(runStart)) +
                ",\"status\":" + std::to_string(totals.status) + "}\n";
        WriteLine(line);
        return;
    }
    // The text summary, at the normal level (JSON has returned above).
    if (settings.displayLevel < DISPLAY_NORMAL) return;
    const std::string bytes = FormatSize(totals.totalBytes);
    const std::string files = std::to_string(totals.filesAttempted);
    const std::string errors = std::to_string(totals.errorCount);
    if (Updating() && !DryRun()) {
        WriteOutput(stdout, "\n" + bytes + " in " + files + " file(s) uploaded, " +
                                std::to_string(totals.filesSkipped) + " skipped. " + errors +
                                " error(s).\nDone.\n");
        return;
    }
    WriteOutput(stdout, "\n" + bytes + " in " + files +
                            (DryRun() ? " file(s) to upload. " + errors +
                                            " error(s).\nDry run: nothing was sent.\n"
                                      : " file(s) uploaded. " + errors + " error(s).\nDone.\n"));
}

int ReportRunStopped(int status) {
    if (JsonForm()) ReportRunSummary({0, 1, 0, status});
    return status;
}
