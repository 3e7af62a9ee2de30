#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "net/fault.h"
#include "posix/last_error.h"
#include "settings/settings.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

struct Output {
    std::string out;
    std::string err;
};

template <typename Print>
Output Capture(Print print) {
    CaptureStdout();
    CaptureStderr();
    print();
    Output output;
    output.err = GetCapturedStderr();
    output.out = GetCapturedStdout();
    return output;
}

TEST(ConsoleReporter, GatesEveryPrintByTheDisplayLevel) {
    const auto printAll = [] {
        settings.PrintAtLevel("progress %d\n", DISPLAY_PROGRESS, 2);
        settings.PrintAtLevel("normal %d\n", DISPLAY_NORMAL, 3);
        settings.PrintNormal("plain %s\n", "text");
        settings.PrintErrorLine("error %s", "line");
        SetLastError(ENOENT);
        settings.ReportError("Source file error");
    };
    const std::string report =
        "\nSource file error: " + std::string(std::strerror(ENOENT)) + "\n\n";
    // display level, stdout, stderr
    const struct {
        DisplayLevel level;
        std::string out;
        std::string err;
    } cases[] = {
        {DISPLAY_SILENT, "", ""},
        {DISPLAY_PROGRESS, "progress 2\n", ""},
        {DISPLAY_NORMAL, "progress 2\nnormal 3\nplain text\n", "error line\n" + report},
    };
    for (const auto& c : cases) {
        settings = CSettings{};
        settings.displayLevel = c.level;
        const Output output = Capture(printAll);
        EXPECT_EQ(output.out, c.out) << "level " << c.level;
        EXPECT_EQ(output.err, c.err) << "level " << c.level;
    }
}

TEST(ConsoleReporter, PrintsOutsideTextsUnchanged) {
    settings = CSettings{};
    const Output output = Capture([] {
        settings.PrintNormal("%s|", "100% %s %n %%");
        settings.PrintAtLevel("%s|", DISPLAY_PROGRESS, "50%d");
        settings.PrintErrorLine("%s", "%s%s%s");
    });
    EXPECT_EQ(output.out, "100% %s %n %%|50%d|");
    EXPECT_EQ(output.err, "%s%s%s\n");
}

TEST(ReportFailure, HasOneShapePerKindOfExplanation) {
    // message, how it is explained (a refusal's reply, another fault's text, or errno), stderr
    enum class Cause { Refusal, Fault, Errno };
    const struct {
        std::string message;
        Cause cause;
        std::string text;
        int error;
        std::string err;
    } cases[] = {
        // The server's reply, on a line of its own.
        {"Connection failed", Cause::Refusal, "530 Login incorrect.\n", 0,
         "\nConnection failed: \n530 Login incorrect.\n\n"},
        {"Upload failure", Cause::Refusal, "550 a\n550 b%s\n", 0,
         "\nUpload failure: \n550 a\n550 b%s\n\n"},
        // A file-system error explained by the system's text.
        {"Source file error", Cause::Errno, "", ENOENT,
         "\nSource file error: " + std::string(std::strerror(ENOENT)) + "\n\n"},
        // A failure that left its own explanation.
        {"Connection failed", Cause::Fault,
         "Failed to connect to 127.0.0.1 port 9: 100% %s refused", 0,
         "\nConnection failed: Failed to connect to 127.0.0.1 port 9: 100% %s refused\n\n"},
        // A message that starts a new line of its own, and one holding format characters.
        {"\nUpload failure", Cause::Errno, "", ENOSPC,
         "\n\nUpload failure: " + std::string(std::strerror(ENOSPC)) + "\n\n"},
        {"50% %s %n", Cause::Errno, "", EIO,
         "\n50% %s %n: " + std::string(std::strerror(EIO)) + "\n\n"},
        // Control bytes that outside texts bring along are shown escaped, line breaks kept.
        {"Upload failure", Cause::Refusal, "550 /in/\x1b[2J\x07.txt:\n550 no\r\n", 0,
         "\nUpload failure: \n550 /in/\\x1b[2J\\x07.txt:\n550 no\\x0d\n\n"},
        {"Upload failure", Cause::Fault, "Failure \x1b]0;title\x07 for\tname", 0,
         "\nUpload failure: Failure \\x1b]0;title\\x07 for\\x09name\n\n"},
    };
    for (const auto& c : cases) {
        settings = CSettings{};
        const Output output = Capture([&] {
            switch (c.cause) {
                case Cause::Refusal:
                    settings.ReportFailure(c.message,
                                           net::Explanation(net::Fault::Refusal(c.text)));
                    break;
                case Cause::Fault:
                    settings.ReportFailure(c.message, net::Explanation(net::Fault::Of(
                                                          net::ErrorKind::CannotConnect, c.text)));
                    break;
                case Cause::Errno:
                    SetLastError(static_cast<uint32_t>(c.error));
                    settings.ReportError(c.message);
                    break;
            }
        });
        EXPECT_EQ(output.err, c.err) << "message '" << c.message << "', text " << c.text;
        EXPECT_EQ(output.out, "") << "message '" << c.message << "', text " << c.text;
    }
}

TEST(ReportFailure, ShowsAReplyOfAnyLengthWhole) {
    // Once cut off at 4 KiB and replaced by "No buffer space available".
    settings = CSettings{};
    std::string reply;
    while (reply.size() < 5000) reply += "421-A long banner line of a busy server, line after line.\n";
    reply += "421 Closing.\n";
    const Output output = Capture([&] {
        settings.ReportFailure("Connection failed", net::Explanation(net::Fault::Refusal(reply)));
    });
    EXPECT_EQ(output.err, "\nConnection failed: \n" + reply + "\n");
}

TEST(ReportError, BelowTheNormalLevelLeavesTheLastErrorAlone) {
    for (const DisplayLevel level : {DISPLAY_SILENT, DISPLAY_PROGRESS}) {
        settings = CSettings{};
        settings.displayLevel = level;
        SetLastError(12003, "530 Login incorrect.\n");
        const Output output = Capture([] { settings.ReportError("Connection failed"); });
        EXPECT_EQ(output.err, "") << "level " << level;
        EXPECT_EQ(GetLastError(), 12003u) << "level " << level;
        EXPECT_EQ(LastErrorText(), "530 Login incorrect.\n") << "level " << level;
    }
}

// Points a standard stream's descriptor at a pipe, or at a terminal (a pseudo-terminal's
// secondary side), with full buffering, so that only a flush makes its text readable from the
// other end.
class BufferedStreamProbe {
  public:
    enum class Target { Pipe, Terminal };

    explicit BufferedStreamProbe(FILE* stream, Target target = Target::Pipe)
        : stream_(stream), fd_(fileno(stream)) {
        std::fflush(stream_);
        saved_ = dup(fd_);
        int writeEnd = -1;
        if (target == Target::Pipe) {
            int ends[2];
            EXPECT_EQ(pipe2(ends, O_NONBLOCK), 0) << std::strerror(errno);
            readEnd_ = ends[0];
            writeEnd = ends[1];
        } else {
            readEnd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
            EXPECT_GE(readEnd_, 0) << std::strerror(errno);
            EXPECT_EQ(grantpt(readEnd_), 0) << std::strerror(errno);
            EXPECT_EQ(unlockpt(readEnd_), 0) << std::strerror(errno);
            writeEnd = open(ptsname(readEnd_), O_RDWR | O_NOCTTY);
            EXPECT_GE(writeEnd, 0) << std::strerror(errno);
        }
        dup2(writeEnd, fd_);
        close(writeEnd);
        std::setvbuf(stream_, buffer_, _IOFBF, kBufferSize);
    }
    ~BufferedStreamProbe() {
        std::fflush(stream_);
        std::setvbuf(stream_, nullptr, stream_ == stderr ? _IONBF : _IOLBF, 0);
        dup2(saved_, fd_);
        close(saved_);
        close(readEnd_);
    }
    // What has reached the descriptor so far. A terminal hands written text on to its other
    // side a moment later, so that side is waited for briefly.
    std::string Written() {
        pollfd ready{readEnd_, POLLIN, 0};
        poll(&ready, 1, kWaitMilliseconds);
        char bytes[256];
        const ssize_t count = read(readEnd_, bytes, sizeof bytes);
        return count > 0 ? std::string(bytes, static_cast<std::size_t>(count)) : std::string();
    }

  private:
    FILE* stream_;
    int fd_;
    int saved_ = -1;
    int readEnd_ = -1;
    // Static, one per stream: setvbuf with a null buffer changes only the mode, so the stream
    // keeps pointing at its buffer after the probe is gone.
    static constexpr int kWaitMilliseconds = 100;
    static constexpr std::size_t kBufferSize = 4096;
    static inline char outBuffer_[kBufferSize];
    static inline char errBuffer_[kBufferSize];
    char* const buffer_ = stream_ == stderr ? errBuffer_ : outBuffer_;
};

TEST(ConsoleReporter, FlushesEveryPrintButProgressToANonTerminal) {
    settings = CSettings{};
    BufferedStreamProbe out(stdout);
    settings.PrintNormal("a%d", 1);
    EXPECT_EQ(out.Written(), "a1");
    settings.PrintAtLevel("b%d", DISPLAY_PROGRESS, 2);
    EXPECT_EQ(out.Written(), "b2");
    // Progress waits in the buffer until the next other print, or FlushOutput.
    settings.PrintProgress("\rp1");
    settings.PrintProgress("\rp2");
    EXPECT_EQ(out.Written(), "");
    settings.PrintNormal("c");
    EXPECT_EQ(out.Written(), "\rp1\rp2c");
    settings.PrintProgress("\rp3");
    settings.FlushOutput();
    EXPECT_EQ(out.Written(), "\rp3");
    {
        BufferedStreamProbe err(stderr);
        settings.PrintErrorLine("c%d", 3);
        EXPECT_EQ(err.Written(), "c3\n");
        SetLastError(12005);
        settings.ReportError("d");
        EXPECT_EQ(err.Written(), "\nd: Internet error 12005\n\n");
    }
}

TEST(ConsoleReporter, ShowsProgressOnATerminalAtOnce) {
    settings = CSettings{};
    BufferedStreamProbe terminal(stdout, BufferedStreamProbe::Target::Terminal);
    settings.PrintProgress("\rp1 (1%)...");
    EXPECT_EQ(terminal.Written(), "\rp1 (1%)...");
    settings.displayLevel = DISPLAY_SILENT;
    settings.PrintProgress("\rp2");
    settings.FlushOutput();
    EXPECT_EQ(terminal.Written(), "") << "progress is gated by the display level";
}

// Whatever stdout holds reaches it before a report reaches stderr, so a log of both streams
// keeps their order.
TEST(ConsoleReporter, WritesOutStdoutBeforeAnythingGoesToStderr) {
    settings = CSettings{};
    BufferedStreamProbe out(stdout);
    BufferedStreamProbe err(stderr);
    // print to stderr, what stdout shows once it is written
    const struct {
        const char* name;
        void (*print)();
    } cases[] = {
        {"PrintErrorLine", [] { settings.PrintErrorLine("%s", "e"); }},
        {"ReportError",
         [] {
             SetLastError(12005);
             settings.ReportError("e");
         }},
    };
    for (const auto& c : cases) {
        settings.PrintProgress("\rp");
        EXPECT_EQ(out.Written(), "") << c.name;
        c.print();
        EXPECT_EQ(out.Written(), "\rp") << c.name;
        EXPECT_NE(err.Written(), "") << c.name;
    }
}

}  // namespace
