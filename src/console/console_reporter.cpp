#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "console/control_bytes.h"
#include "net/internet.h"
#include "posix/last_error.h"
#include "settings/settings.h"

namespace {

// Capacity for the server's last reply, as the Internet layer hands it over.
constexpr uint32_t kResponseBufferSize = 4096;

void WriteText(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// A print reaches its stream at once. What stdout still holds goes out before anything is
// written to stderr, so the two streams interleave in the order written.
void PrintFormatted(std::FILE* stream, const char* format, va_list arguments,
                    const char* ending = "") {
    if (stream == stderr) std::fflush(stdout);
    std::vfprintf(stream, format, arguments);
    std::fputs(ending, stream);
    std::fflush(stream);
}

}  // namespace

void CSettings::PrintAtLevel(const char* format, DisplayLevel minimum, ...) const {
    if (displayLevel < minimum) return;
    va_list arguments;
    va_start(arguments, minimum);
    PrintFormatted(stdout, format, arguments);
    va_end(arguments);
}

void CSettings::PrintNormal(const char* format, ...) const {
    if (displayLevel < DISPLAY_NORMAL) return;
    va_list arguments;
    va_start(arguments, format);
    PrintFormatted(stdout, format, arguments);
    va_end(arguments);
}

// Progress comes a whole block of lines at a time, often many blocks a second: a file or a pipe
// takes them in the stream's buffer, a terminal shows each block as it comes.
void CSettings::PrintProgress(std::string_view text) const {
    if (displayLevel < DISPLAY_PROGRESS) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (isatty(fileno(stdout))) std::fflush(stdout);
}

void CSettings::FlushOutput() const { std::fflush(stdout); }

void CSettings::PrintErrorLine(const char* format, ...) const {
    if (displayLevel < DISPLAY_NORMAL) return;
    va_list arguments;
    va_start(arguments, format);
    PrintFormatted(stderr, format, arguments, "\n");
    va_end(arguments);
}

// Server replies and error texts may quote names and other outside bytes: control bytes in them
// are printed escaped, the line breaks kept.
void CSettings::ReportError(std::string_view message) const {
    if (displayLevel < DISPLAY_NORMAL) return;
    // Read first, so that nothing done here can change which failure is explained.
    uint32_t code = GetLastError();

    std::fflush(stdout);
    WriteText("\n");
    WriteText(message);
    WriteText(": ");
    if (code == ERROR_INTERNET_EXTENDED_ERROR) {
        char response[kResponseBufferSize];
        uint32_t length = sizeof response;
        uint32_t serverError = 0;
        if (InternetGetLastResponseInfoA(&serverError, response, &length)) {
            // The reply ends in its own line break; one more leaves a blank line.
            WriteText("\n");
            WriteText(EscapeControlBytes(std::string_view(response, length), "\n"));
            WriteText("\n");
            std::fflush(stderr);
            return;
        }
        code = GetLastError();
        if (code == ERROR_INTERNET_EXTENDED_ERROR) {
            std::fflush(stderr);
            return;
        }
    }
    // The explanation ends in its own line break; one more leaves a blank line.
    WriteText(EscapeControlBytes(LastErrorText(), "\n"));
    WriteText("\n");
    std::fflush(stderr);
}
