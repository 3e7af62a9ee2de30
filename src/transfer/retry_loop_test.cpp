#include "transfer/retry_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace {

// One scripted attempt: how it ends and its cause.
struct Step {
    AttemptEnd end;
    std::optional<net::ErrorKind> cause;
};

struct Outcome {
    bool done;
    int attempts;
    std::vector<FaultKind> prepared;
    std::string out;
};

Outcome RunScript(const std::vector<Step>& steps, int retries, bool prepareSucceeds = true) {
    settings.retryCount = retries;
    settings.displayLevel = DISPLAY_NORMAL;
    Outcome outcome{false, 0, {}, {}};
    testing::internal::CaptureStdout();
    outcome.done = RetryTransientFaults(
        "f.bin", ReplyFamily::Http,
        [&] {
            const Step& step = steps.at(static_cast<std::size_t>(outcome.attempts++));
            AttemptResult result{step.end, std::nullopt};
            if (step.cause) result.cause = net::Fault::Of(*step.cause, "the cause\nmore");
            return result;
        },
        [&](FaultKind kind) {
            outcome.prepared.push_back(kind);
            return prepareSucceeds;
        });
    outcome.out = testing::internal::GetCapturedStdout();
    settings.retryCount = 0;
    return outcome;
}

constexpr net::ErrorKind kBroken = net::ErrorKind::ConnectionLost;

TEST(RetryLoopTest, EndsAtOnceWhenNothingCanBeMended) {
    // steps, retries, done, attempts
    const struct {
        const char* what;
        std::vector<Step> steps;
        int retries;
        bool done;
        int attempts;
    } cases[] = {
        {"done at once", {{AttemptEnd::Done, std::nullopt}}, 3, true, 1},
        {"failed for good", {{AttemptEnd::FailedFinally, kBroken}}, 3, false, 1},
        {"a final cause", {{AttemptEnd::Failed, net::ErrorKind::Internal}}, 3, false, 1},
        {"no cause to mend", {{AttemptEnd::Failed, std::nullopt}}, 3, false, 1},
        {"no retries", {{AttemptEnd::Failed, kBroken}}, 0, false, 1},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunScript(c.steps, c.retries);
        EXPECT_EQ(outcome.done, c.done) << c.what;
        EXPECT_EQ(outcome.attempts, c.attempts) << c.what;
        EXPECT_TRUE(outcome.prepared.empty()) << c.what;
        EXPECT_EQ(outcome.out, "") << c.what;
    }
}

TEST(RetryLoopTest, WaitsPrintsAndPreparesBeforeARetry) {
    const Outcome mended = RunScript({{AttemptEnd::Failed, kBroken}, {AttemptEnd::Done, std::nullopt}}, 2);
    EXPECT_TRUE(mended.done);
    EXPECT_EQ(mended.attempts, 2);
    EXPECT_EQ(mended.prepared, std::vector<FaultKind>{FaultKind::ConnectionLost});
    EXPECT_TRUE(std::regex_match(mended.out, std::regex(R"(Retrying f\.bin \(attempt 2 of 3\) )"
                                                        R"(in (0\.[89]|1\.[012]) s: the cause\n)")))
        << mended.out;

    // A failed preparation ends the loop with its own failure.
    const Outcome stopped = RunScript({{AttemptEnd::Failed, kBroken}}, 2, false);
    EXPECT_FALSE(stopped.done);
    EXPECT_EQ(stopped.attempts, 1);
    EXPECT_EQ(stopped.prepared.size(), 1u);
}

}  // namespace
