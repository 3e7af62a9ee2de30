#include "net/http/http_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HttpHead, CutsHeaderTextIntoLinesWithoutLineBreaks) {
    // header text, lines
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"Authorization: Basic dDpz", {"Authorization: Basic dDpz"}},
        {"A: 1\r\nB: 2\r\n", {"A: 1", "B: 2"}},
        {"A: 1\nB: 2\rC: 3", {"A: 1", "B: 2", "C: 3"}},
        // A line break smuggled into a value starts a header of its own, never a second request.
        {"X: a\r\n\r\nGET / HTTP/1.1", {"X: a", "GET / HTTP/1.1"}},
        {"\r\n\r\n\n", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitHeaderLines(c.text), c.lines) << "'" << c.text << "'";
    }
}

TEST(HttpHead, MakesAWebDavDestinationPathAbsolute) {
    // header line, line sent to http://127.0.0.1:8080
    const struct {
        std::string line;
        std::string sent;
    } cases[] = {
        {"Destination: /in/a.txt", "Destination: http://127.0.0.1:8080/in/a.txt"},
        {"destination:/in/a%20b.txt", "Destination: http://127.0.0.1:8080/in/a%20b.txt"},
        {"DESTINATION: \t/x?y=1", "Destination: http://127.0.0.1:8080/x?y=1"},
        {"Destination: https://other:1/in/a.txt", "Destination: https://other:1/in/a.txt"},
        {"Destination:", "Destination:"},
        {"Destinations: /in/a.txt", "Destinations: /in/a.txt"},
        {"Overwrite: T", "Overwrite: T"},
        {"X-Destination: /in/a.txt", "X-Destination: /in/a.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithAbsoluteDestination(c.line, "http://127.0.0.1:8080"), c.sent)
            << "'" << c.line << "'";
    }
}

TEST(HttpHead, KeepsTheStatusLineOfAResponse) {
    // header line, status line (empty: none)
    const struct {
        std::string line;
        std::string status;
    } cases[] = {
        {"HTTP/1.1 201 Created\r\n", "HTTP/1.1 201 Created\n"},
        {"HTTP/1.1 100 Continue\r\n", "HTTP/1.1 100 Continue\n"},
        {"HTTP/2 500\n", "HTTP/2 500\n"},
        {"HTTP/1.1 403 Forbidden\r\n\r\n\r", "HTTP/1.1 403 Forbidden\n"},
        {"HTTP/", "HTTP/\n"},
        {"Content-Length: 3\r\n", ""},
        {"http/1.1 200 OK\r\n", ""},
        {"\r\n", ""},
    };
    for (const auto& c : cases) {
        const auto status = StatusLineOf(c.line);
        EXPECT_EQ(status.value_or(""), c.status) << "'" << c.line << "'";
    }
}

}  // namespace
