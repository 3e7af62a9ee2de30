#include "console/console_output.h"

#include <unistd.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Goes back to the start of the line and erases it.
constexpr std::string_view kEraseLine = "\r\x1b[K";

std::mutex outputMutex;
// Under outputMutex: the status line to show (empty: none), whether it is on the screen now, and
// whether the last text written ended its line, so that the status line can go below it.
std::string statusLine;
bool statusShown = false;
bool atLineStart = true;

struct Held {
    bool active = false;
    std::vector<std::pair<std::FILE*, std::string>> texts;
};
thread_local Held held;

// Under outputMutex.
void Put(std::FILE* stream, std::string_view text, bool flush = true) {
    if (stream == stderr) std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stream);
    if (flush) std::fflush(stream);
}

// Under outputMutex: shows the status line when it is wanted and the cursor is at a line start.
void DrawStatusLine() {
    statusShown = !statusLine.empty() && atLineStart;
    if (statusShown) Put(stdout, statusLine);
}

void EraseStatusLine() {
    if (statusShown) Put(stdout, kEraseLine);
    statusShown = false;
}

// Writes texts under outputMutex: the status line is taken away first and shown again below
// them once they have ended their line.
void WriteLocked(const std::vector<std::pair<std::FILE*, std::string_view>>& texts,
                 bool flush = true) {
    const std::lock_guard lock(outputMutex);
    EraseStatusLine();
    for (const auto& [stream, text] : texts) {
        Put(stream, text, flush);
        if (!text.empty()) atLineStart = text.back() == '\n';
    }
    DrawStatusLine();
}

void Hold(std::FILE* stream, std::string_view text) {
    if (!held.texts.empty() && held.texts.back().first == stream) {
        held.texts.back().second.append(text);
    } else {
        held.texts.emplace_back(stream, std::string(text));
    }
}

}  // namespace

void WriteOutput(std::FILE* stream, std::string_view text) {
    if (held.active) {
        Hold(stream, text);
        return;
    }
    WriteLocked({{stream, text}});
}

void WriteLineNow(std::string_view line) { WriteLocked({{stdout, line}}); }

void WriteProgress(std::string_view text) {
    if (held.active) {
        Hold(stdout, text);
        return;
    }
    WriteLocked({{stdout, text}}, StdoutIsTerminal());
}

void FlushStdout() {
    const std::lock_guard lock(outputMutex);
    std::fflush(stdout);
}

HeldFileOutput::HeldFileOutput() { held.active = true; }

HeldFileOutput::~HeldFileOutput() {
    held.active = false;
    std::vector<std::pair<std::FILE*, std::string_view>> texts(held.texts.begin(),
                                                               held.texts.end());
    if (!texts.empty()) WriteLocked(texts);
    held.texts.clear();
}

bool FileOutputHeld() { return held.active; }

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void ShowStatusLine(std::string_view text) {
    if (!StdoutIsTerminal()) return;
    const std::lock_guard lock(outputMutex);
    EraseStatusLine();
    statusLine.assign(text);
    DrawStatusLine();
}
