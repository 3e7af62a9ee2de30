#include <cstdarg>
#include <cstdio>
#include <string>

#include "console/console_output.h"
#include "console/control_bytes.h"
#include "console/outcome_report.h"
#include "posix/last_error.h"
#include "settings/settings.h"

namespace {

// The formatted text, then ending, written whole to stream.
void PrintFormatted(std::FILE* stream, const char* format, va_list arguments,
                    const char* ending = "") {
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) return;
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    text += ending;
    WriteOutput(stream, text);
}

}  // namespace

bool CSettings::ShowsFileLines() const {
    return (options & (OPT_JSON | OPT_DRYRUN)) == 0 && displayLevel >= DISPLAY_PROGRESS &&
           displayLevel <= DISPLAY_NORMAL;
}

void CSettings::PrintAtLevel(const char* format, DisplayLevel minimum, ...) const {
    if (displayLevel < minimum || !ShowsFileLines()) return;
    va_list arguments;
    va_start(arguments, minimum);
    PrintFormatted(stdout, format, arguments);
    va_end(arguments);
}

void CSettings::PrintNormal(const char* format, ...) const {
    if (displayLevel < DISPLAY_NORMAL || (options & OPT_JSON) != 0) return;
    va_list arguments;
    va_start(arguments, format);
    PrintFormatted(stdout, format, arguments);
    va_end(arguments);
}

void CSettings::PrintProgress(std::string_view text) const {
    if (displayLevel < DISPLAY_PROGRESS || !ShowsFileLines()) return;
    WriteProgress(text);
}

void CSettings::FlushOutput() const { FlushStdout(); }

void CSettings::PrintErrorLine(const char* format, ...) const {
    if (displayLevel < DISPLAY_NORMAL) return;
    va_list arguments;
    va_start(arguments, format);
    PrintFormatted(stderr, format, arguments, "\n");
    va_end(arguments);
}

// Server replies and error texts may quote names and other outside bytes: control bytes in them
// are printed escaped, the line breaks kept.
void CSettings::ReportFailure(std::string_view message, std::string_view explanation) const {
    const bool shown = displayLevel >= DISPLAY_NORMAL;
    // /json records the reason of a failed file whatever the level.
    if (!shown && (options & OPT_JSON) == 0) return;
    NoteFileFailure(message, explanation);
    if (shown) {
        WriteOutput(stderr,
                    "\n" + std::string(message) + ": " + EscapeControlBytes(explanation, "\n"));
    }
}

void CSettings::ReportError(std::string_view message) const {
    if (displayLevel < DISPLAY_NORMAL && (options & OPT_JSON) == 0) return;
    ReportFailure(message, LastErrorText() + "\n");
}
