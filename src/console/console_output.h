// The one writer to stdout and stderr. Every text goes out whole under one lock, so the texts of
// different threads never mix. Each is flushed at once, except progress text on a stdout that is
// not a terminal, which waits in the stream's buffer; stdout is always flushed before anything
// goes to stderr, so the two streams interleave in the order written.
#pragma once

#include <cstdio>
#include <string_view>

// Writes text to stream (stdout or stderr) and flushes it; while this thread holds its output
// (HeldFileOutput), keeps it for then instead.
void WriteOutput(std::FILE* stream, std::string_view text);

// Writes a line that stands on its own (a time-stamped progress line) to stdout at once, even
// while this thread's output is held.
void WriteLineNow(std::string_view line);

// Writes progress text to stdout, flushed at once only when stdout is a terminal (held like the
// rest while this thread holds its output).
void WriteProgress(std::string_view text);

// Writes out what stdout holds.
void FlushStdout();

// While one lives, what its thread writes is kept, and it is written whole, in order, when the
// object ends: so the lines of one file reach the console together, when the file is done, and
// never between the lines of another thread's file. Not nested.
class HeldFileOutput {
  public:
    HeldFileOutput();
    ~HeldFileOutput();
    HeldFileOutput(const HeldFileOutput&) = delete;
    HeldFileOutput& operator=(const HeldFileOutput&) = delete;
};

// Whether this thread's output is held now. A progress line rewritten for every block of one
// file means nothing once it is shown only at the file's end, so it is then left out.
bool FileOutputHeld();

// Whether stdout is a terminal.
bool StdoutIsTerminal();

// Shows text as the last line of stdout on a terminal, replacing the one shown before; the rest
// of the output is written above it. Empty text removes the line. Does nothing when stdout is
// not a terminal.
void ShowStatusLine(std::string_view text);
