// The outcome reporter: one record per file and one for the run, written as a time-stamped
// line at /display:log or as a JSON object with /json (JSON Lines on stdout). In the text
// form (the other levels) the transfers print their own lines and this writes only the
// closing summary.
//
// Each thread has its own current file, so workers that send files side by side each report
// their own; every record is written as one whole line through console/console_output.h.
#pragma once

#include <cstdint>
#include <string>

// Where the remote names of the run point. origin is the URL's scheme, host and port
// ("ftp://example.com:21"). For FTP the names are server paths that start with the login
// folder serverFolder, and are percent-encoded here; for HTTP they are URL paths already
// (namesAreUrlPaths) and serverFolder is empty.
void SetReportOrigin(std::string origin, std::string serverFolder, bool namesAreUrlPaths);

// The URL that a remote name stands for, without login or password.
std::string ReportedUrl(const std::string& remoteName);

// A file starts: localPath and remoteName become the thread's current file, and its clock
// starts. Failure reports made until it ends (CSettings::ReportError) give its reason.
void BeginFileReport(const std::string& localPath, const std::string& remoteName);

// After each block: at /display:log, a progress line when the file has run another 10 s.
void ReportFileProgress(uint64_t sent, uint64_t size);

// Counts one attempt at sending the current file (a retry is one more).
void NoteFileAttempt();

// Notes why the current file failed: the latest report's message and explanation, so that the
// final attempt's failure is the one recorded.
void NoteFileFailure(std::string_view message, std::string_view explanation);

// The current file is not sent: the server holds a current copy (/update). It ends as skipped.
void NoteFileSkipped();

// The current file ended with bytes sent and status (0: sent, else the exit code of its
// failure): its line at /display:log, its object with /json.
void EndFileReport(uint64_t bytes, int status);

// The run's counts for its closing summary.
struct RunTotals {
    uint64_t filesAttempted = 0;
    uint64_t errorCount = 0;
    uint64_t totalBytes = 0;
    int status = 0;
    uint64_t filesSkipped = 0;  // shown with /update only
};

// The closing summary: the text summary, or with /json the summary object.
void ReportRunSummary(const RunTotals& totals);

// A run that ends with status before it reaches its files has no closing summary; with /json it
// still gets its summary object, so that a reader always finds one. Returns status.
int ReportRunStopped(int status);
