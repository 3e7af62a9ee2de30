#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace {

// An argument vector "sendrix file url <arguments...>" whose texts can be written to, as a
// process's own argv can.
class ArgumentVector {
  public:
    explicit ArgumentVector(const std::vector<std::string>& arguments) {
        texts_ = {"sendrix", "file.txt", "http://127.0.0.1/in/"};
        texts_.insert(texts_.end(), arguments.begin(), arguments.end());
        for (auto& text : texts_) pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts_.size()); }
    char** argv() { return pointers_.data(); }
    // The bytes of argument i as they are now, over its original length.
    std::string Bytes(int i) const { return texts_[i]; }

  private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

struct Parsed {
    CSettings settings;
    bool result = false;
};

Parsed Parse(const std::vector<std::string>& arguments) {
    ArgumentVector vector(arguments);
    Parsed parsed;
    parsed.result = parsed.settings.ParseCommandLine(vector.argc(), vector.argv());
    return parsed;
}

std::string Describe(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += " '" + argument + "'";
    return text.empty() ? "(no arguments)" : text;
}

TEST(ParseCommandLine, TableOfCommandLines) {
    // The credentials tokens below are made with the built-in pass phrase.
    unsetenv("SENDRIX_PASSPHRASE");
    // arguments after the URL, options, login, password, timeout, display level, consistent
    const struct {
        std::vector<std::string> arguments;
        OptionFlags options;
        std::string login;
        std::string password;
        int32_t timeout;
        DisplayLevel level;
        bool consistent;
    } cases[] = {
        {{}, 0, "", "", 0, DISPLAY_NORMAL, true},
        {{"user", "secret"}, 0, "user", "secret", 0, DISPLAY_NORMAL, true},
        // Positional texts and consistency.
        {{"/move", "secret"}, OPT_MOVE, "", "secret", 0, DISPLAY_NORMAL, false},
        {{"user"}, 0, "user", "", 0, DISPLAY_NORMAL, false},
        {{"user", "/move"}, OPT_MOVE, "user", "", 0, DISPLAY_NORMAL, false},
        {{"", "secret"}, 0, "", "secret", 0, DISPLAY_NORMAL, false},
        {{"user", "secret", "extra", "more"}, 0, "user", "secret", 0, DISPLAY_NORMAL, true},
        {{"/subdir", "/noappend"}, OPT_SUBDIR | OPT_NOAPPEND, "", "", 0, DISPLAY_NORMAL, false},
        {{"-sub", "/NOAPP"}, OPT_SUBDIR | OPT_NOAPPEND, "", "", 0, DISPLAY_NORMAL, false},
        {{"/NoAppend", "-SUBDIR"}, OPT_SUBDIR | OPT_NOAPPEND, "", "", 0, DISPLAY_NORMAL, false},
        {{"--noappend", "--subdir"}, OPT_SUBDIR | OPT_NOAPPEND, "", "", 0, DISPLAY_NORMAL, false},
        // Names, abbreviations and the order of the table.
        {{"-MOVE"}, OPT_MOVE, "", "", 0, DISPLAY_NORMAL, true},
        {{"/move"}, OPT_MOVE, "", "", 0, DISPLAY_NORMAL, true},
        {{"/Mo"}, OPT_MOVE, "", "", 0, DISPLAY_NORMAL, true},
        {{"/d"}, OPT_DELETE, "", "", 0, DISPLAY_NORMAL, true},
        {{"/di"}, OPT_DISPLAY, "", "", 0, DISPLAY_NORMAL, true},
        {{"/s"}, OPT_SUBDIR, "", "", 0, DISPLAY_NORMAL, true},
        {{"/st"}, OPT_STOP, "", "", 0, DISPLAY_NORMAL, true},
        {{"/p"}, OPT_PASSIVE, "", "", 0, DISPLAY_NORMAL, true},
        {{"/pr"}, OPT_PROXY, "", "", 0, DISPLAY_NORMAL, true},
        {{"/po"}, OPT_POST, "", "", 0, DISPLAY_NORMAL, true},
        {{"/v", "/a", "/n"},
         OPT_VALIDATE | OPT_ARCHIVE | OPT_NOAPPEND,
         "",
         "",
         0,
         DISPLAY_NORMAL,
         true},
        {{"/passively", "/deletes", "/mover"},
         OPT_PASSIVE | OPT_DELETE | OPT_MOVE,
         "",
         "",
         0,
         DISPLAY_NORMAL,
         true},
        {{"/move:ignored"}, OPT_MOVE, "", "", 0, DISPLAY_NORMAL, true},
        // Nothing that fails to match sets a bit or says anything.
        {{"/:passive", "/", "-", "/x", "/unknown", "-:"}, 0, "", "", 0, DISPLAY_NORMAL, true},
        {{"/pst", "/e", "/qq"}, 0, "", "", 0, DISPLAY_NORMAL, true},
        // The time-out number.
        {{"/timeout:30"}, OPT_TIMEOUT, "", "", 30, DISPLAY_NORMAL, true},
        {{"/timeout: 30"}, OPT_TIMEOUT, "", "", 30, DISPLAY_NORMAL, true},
        {{"/timeout:\t\n 30"}, OPT_TIMEOUT, "", "", 30, DISPLAY_NORMAL, true},
        {{"/timeout:30s"}, OPT_TIMEOUT, "", "", 30, DISPLAY_NORMAL, true},
        {{"/timeout:30:45"}, OPT_TIMEOUT, "", "", 30, DISPLAY_NORMAL, true},
        {{"/timeout:x"}, OPT_TIMEOUT, "", "", 0, DISPLAY_NORMAL, true},
        {{"/timeout"}, OPT_TIMEOUT, "", "", 0, DISPLAY_NORMAL, true},
        {{"/timeout:"}, OPT_TIMEOUT, "", "", 0, DISPLAY_NORMAL, true},
        {{"/timeout:+7"}, OPT_TIMEOUT, "", "", 7, DISPLAY_NORMAL, true},
        {{"/timeout:+-7"}, OPT_TIMEOUT, "", "", 0, DISPLAY_NORMAL, true},
        {{"/timeout:86400"}, OPT_TIMEOUT, "", "", 86400, DISPLAY_NORMAL, true},
        {{"/timeout:-0"}, OPT_TIMEOUT, "", "", 0, DISPLAY_NORMAL, true},
        {{"/t:12"}, OPT_TIMEOUT, "", "", 12, DISPLAY_NORMAL, true},
        {{"/timeout:10", "/timeout:20"}, OPT_TIMEOUT, "", "", 20, DISPLAY_NORMAL, true},
        // A value without a number is refused (see below) and stores nothing.
        {{"/timeout:10", "/timeout"}, OPT_TIMEOUT, "", "", 10, DISPLAY_NORMAL, true},
        // The display level.
        {{"/display:silent"}, OPT_DISPLAY, "", "", 0, DISPLAY_SILENT, true},
        {{"/display:Pro"}, OPT_DISPLAY, "", "", 0, DISPLAY_PROGRESS, true},
        {{"/display:s", "/display:normally"}, OPT_DISPLAY, "", "", 0, DISPLAY_NORMAL, true},
        {{"/display:p", "/display:"}, OPT_DISPLAY, "", "", 0, DISPLAY_PROGRESS, true},
        {{"/display:p", "/display"}, OPT_DISPLAY, "", "", 0, DISPLAY_PROGRESS, true},
        {{"/display:p", "/display:1"}, OPT_DISPLAY, "", "", 0, DISPLAY_PROGRESS, true},
        {{"/display:s", "/display:quiet"}, OPT_DISPLAY, "", "", 0, DISPLAY_SILENT, true},
        {{"/di:s"}, OPT_DISPLAY, "", "", 0, DISPLAY_SILENT, true},
        {{"/display:SILENT"}, OPT_DISPLAY, "", "", 0, DISPLAY_SILENT, true},
        {{"/display:silent", "/display:normal"}, OPT_DISPLAY, "", "", 0, DISPLAY_NORMAL, true},
        // Credentials tokens (made with the built-in pass phrase): "user"/"secret",
        // ""/"" and ""/"pw". One that cannot be decrypted leaves the texts as they were.
        {{"/credentials:gN1mqPM7+1ATAqgrYV+BQQ=="},
         OPT_CREDENTIALS,
         "user",
         "secret",
         0,
         DISPLAY_NORMAL,
         true},
        {{"/c:gN1mqPM7+1ATAqgrYV+BQQ"}, OPT_CREDENTIALS, "user", "secret", 0, DISPLAY_NORMAL, true},
        {{"user", "secret", "/credentials:QUJD"},
         OPT_CREDENTIALS,
         "user",
         "secret",
         0,
         DISPLAY_NORMAL,
         true},
        {{"/credentials"}, OPT_CREDENTIALS, "", "", 0, DISPLAY_NORMAL, true},
        {{"/credentials:gN1mqPM7+1ATAqgrYV+BQQ==", "plain"},
         OPT_CREDENTIALS,
         "user",
         "plain",
         0,
         DISPLAY_NORMAL,
         true},
        {{"plain", "/credentials:gN1mqPM7+1ATAqgrYV+BQQ=="},
         OPT_CREDENTIALS,
         "user",
         "secret",
         0,
         DISPLAY_NORMAL,
         true},
        {{"plain", "pw", "/credentials:g22pYGiJTpc="},
         OPT_CREDENTIALS,
         "",
         "",
         0,
         DISPLAY_NORMAL,
         true},
        {{"/credentials:SVL/jfz4B+k="}, OPT_CREDENTIALS, "", "pw", 0, DISPLAY_NORMAL, false},
        {{"/credentials:gN1mqPM7+1ATAqgrYV+BQQ==", "/credentials:SVL/jfz4B+k="},
         OPT_CREDENTIALS,
         "",
         "pw",
         0,
         DISPLAY_NORMAL,
         false},
        {{"/credentials:gN1mqPM7+1ATAqgrYV+BQQ==", "/credentials:QUJD"},
         OPT_CREDENTIALS,
         "user",
         "secret",
         0,
         DISPLAY_NORMAL,
         true},
        // The long forms.
        {{"--move"}, OPT_MOVE, "", "", 0, DISPLAY_NORMAL, true},
        {{"--sub"}, OPT_SUBDIR, "", "", 0, DISPLAY_NORMAL, true},
        {{"--timeout=30"}, OPT_TIMEOUT, "", "", 30, DISPLAY_NORMAL, true},
        {{"--TimeOut=45:10"}, OPT_TIMEOUT, "", "", 45, DISPLAY_NORMAL, true},
        {{"--timeout"}, OPT_TIMEOUT, "", "", 0, DISPLAY_NORMAL, true},
        {{"--display=silent"}, OPT_DISPLAY, "", "", 0, DISPLAY_SILENT, true},
        {{"--di=p"}, OPT_DISPLAY, "", "", 0, DISPLAY_PROGRESS, true},
        {{"--credentials=QQ=="}, OPT_CREDENTIALS, "", "", 0, DISPLAY_NORMAL, true},
        {{"--credentials=gN1mqPM7+1ATAqgrYV+BQQ=="},
         OPT_CREDENTIALS,
         "user",
         "secret",
         0,
         DISPLAY_NORMAL,
         true},
        {{"--", "--=move", "---move", "--unknown=1"}, 0, "", "", 0, DISPLAY_NORMAL, true},
        {{"/--move", "-/move"}, 0, "", "", 0, DISPLAY_NORMAL, true},
        // Hyphens between words of a long name are dropped; others are kept.
        {{"--dry-run", "--known-hosts=/k", "--no-append"},
         OPT_DRYRUN | OPT_KNOWNHOSTS | OPT_NOAPPEND,
         "",
         "",
         0,
         DISPLAY_NORMAL,
         true},
        {{"---move", "--mo--ve", "--m--"}, 0, "", "", 0, DISPLAY_NORMAL, true},
        // The switches added since come after the others: old abbreviations keep their rows.
        {{"/t:5", "/tl", "/k:id", "/kn:kh", "/r:2", "/at", "/ve", "/par:3", "/j", "/dr", "/ne"},
         OPT_TIMEOUT | OPT_TLS | OPT_KEY | OPT_KNOWNHOSTS | OPT_RETRY | OPT_ATOMIC | OPT_VERIFY |
             OPT_PARALLEL | OPT_JSON | OPT_DRYRUN | OPT_NETRC,
         "",
         "",
         5,
         DISPLAY_NORMAL,
         true},
        {{"/h", "/vers"}, OPT_HELP | OPT_VERSION, "", "", 0, DISPLAY_NORMAL, true},
        {{"/pa", "/a", "/n", "/ver"},
         OPT_PASSIVE | OPT_ARCHIVE | OPT_NOAPPEND | OPT_VERIFY,
         "",
         "",
         0,
         DISPLAY_NORMAL,
         true},
        // Bad bytes: no match, and positional texts are kept as given.
        {{"\xff\xfe", "\xc3\xa9t\xc3\xa9"},
         0,
         "\xff\xfe",
         "\xc3\xa9t\xc3\xa9",
         0,
         DISPLAY_NORMAL,
         true},
        {{"/\xff", "/m\xc3", "--\x80=\xff", "/display:\xff"},
         OPT_DISPLAY,
         "",
         "",
         0,
         DISPLAY_NORMAL,
         true},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.arguments);
        const std::string input = Describe(c.arguments);
        EXPECT_TRUE(parsed.result) << input;
        EXPECT_EQ(parsed.settings.options, c.options) << input;
        EXPECT_EQ(parsed.settings.login, c.login) << input;
        EXPECT_EQ(parsed.settings.password, c.password) << input;
        EXPECT_EQ(parsed.settings.timeoutSeconds, c.timeout) << input;
        EXPECT_EQ(parsed.settings.displayLevel, c.level) << input;
        EXPECT_EQ(parsed.settings.IsConsistent(), c.consistent) << input;
    }
}

TEST(IsConsistent, ALoginAloneIsWholeOnlyWhereKeysLogIn) {
    using Rule = CSettings::LoginRule;
    // arguments after the URL, consistent with BothOrNeither, with LoginAlone
    const struct {
        std::vector<std::string> arguments;
        bool bothOrNeither, loginAlone;
    } cases[] = {
        {{}, true, true},
        {{"deploy", "secret"}, true, true},
        {{"deploy"}, false, true},
        {{"deploy", "/key:~/.ssh/id_rsa"}, false, true},
        // The element after a switch is the password: a password without a login.
        {{"/key:~/.ssh/id_rsa", "deploy"}, false, false},
        {{"deploy", "/s", "/noappend"}, false, false},
        {{"/s", "/noappend"}, false, false},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.arguments);
        const std::string input = Describe(c.arguments);
        EXPECT_EQ(parsed.settings.IsConsistent(Rule::BothOrNeither), c.bothOrNeither) << input;
        EXPECT_EQ(parsed.settings.IsConsistent(Rule::LoginAlone), c.loginAlone) << input;
    }
}

TEST(ParseCommandLine, TakesTheValuesOfTheSwitchesAddedSince) {
    const Parsed parsed = Parse(
        {"/key:/home/u/.ssh/id_rsa", "--known-hosts=/etc/kh:x", "/retry:10", "--parallel=32"});
    EXPECT_EQ(parsed.settings.keyPath, "/home/u/.ssh/id_rsa");
    EXPECT_EQ(parsed.settings.knownHostsPath, "/etc/kh:x");
    EXPECT_EQ(parsed.settings.retryCount, 10);
    EXPECT_EQ(parsed.settings.parallelCount, 32);
    EXPECT_EQ(parsed.settings.Refusal(), "");
    const Parsed defaults = Parse({});
    EXPECT_EQ(defaults.settings.retryCount, 0);
    EXPECT_EQ(defaults.settings.parallelCount, 1);
    EXPECT_EQ(defaults.settings.limitRate, 0u);
    EXPECT_TRUE(defaults.settings.excludes.Empty());
    EXPECT_EQ(defaults.settings.partSize, 0u);

    const Parsed s3 =
        Parse({"--endpoint=http://127.0.0.1:8000", "/region:eu-west-1", "/partsize:8M"});
    EXPECT_EQ(s3.settings.endpoint, "http://127.0.0.1:8000");
    EXPECT_EQ(s3.settings.region, "eu-west-1");
    EXPECT_EQ(s3.settings.partSize, 8u << 20);
    EXPECT_EQ(s3.settings.options, OPT_ENDPOINT | OPT_REGION | OPT_PARTSIZE);
}

TEST(ParseCommandLine, ReadsPartSizesFrom5MiBTo5GiB) {
    // value, bytes (0: refused)
    const struct {
        const char* value;
        uint64_t bytes;
    } cases[] = {
        {"5M", 5ull << 20},   {"5m", 5ull << 20},     {"5242880", 5ull << 20},
        {"5120K", 5ull << 20}, {"16M", 16ull << 20},   {"5G", 5ull << 30},
        {"5368709120", 5ull << 30}, {"5242879", 0}, {"5119K", 0},
        {"5368709121", 0},    {"6G", 0},              {"4M", 0},
        {"", 0},              {"M", 0},               {"5T", 0},
        {"5MB", 0},           {"5 M", 0},             {"-5M", 0},
        {"99999999999999G", 0},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse({std::string("/partsize:") + c.value});
        EXPECT_EQ(parsed.settings.partSize, c.bytes) << c.value;
        EXPECT_EQ(parsed.settings.Refusal().empty(), c.bytes != 0) << c.value;
    }
}

TEST(ParseCommandLine, TakesLimitRatesInBytesPerSecond) {
    // value, bytes per second
    const struct {
        const char* value;
        uint64_t rate;
    } cases[] = {
        {"1500", 1500},
        {"500K", 500 * 1024},
        {"500k", 500 * 1024},
        {"2M", 2 * 1024 * 1024},
        {"1G", uint64_t{1} << 30},
        {"1024G", uint64_t{1} << 40},
        {"007", 7},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse({std::string("/limit:") + c.value, "--limit=1K"});
        EXPECT_EQ(parsed.settings.limitRate, 1024u) << c.value << ": the later one holds";
        const Parsed alone = Parse({std::string("/limit:") + c.value});
        EXPECT_EQ(alone.settings.limitRate, c.rate) << c.value;
        EXPECT_EQ(alone.settings.Refusal(), "") << c.value;
    }
}

TEST(ParseCommandLine, GathersEveryExcludePattern) {
    const Parsed parsed = Parse({"/exclude:*.tmp", "--exclude=cache/", "-EXCLUDE:*~"});
    EXPECT_EQ(parsed.settings.Refusal(), "");
    EXPECT_EQ(parsed.settings.options, OPT_EXCLUDE);
    EXPECT_TRUE(parsed.settings.excludes.Excludes("a.tmp", false));
    EXPECT_TRUE(parsed.settings.excludes.Excludes("sub/cache", true));
    EXPECT_TRUE(parsed.settings.excludes.Excludes("notes~", false));
    EXPECT_FALSE(parsed.settings.excludes.Excludes("cache", false));
}

TEST(ParseCommandLine, RefusesValuesOutOfRangeAndLineBreaksInLogins) {
    // arguments, the word the refusal starts with ("" when the run may start)
    const struct {
        std::vector<std::string> arguments;
        std::string refusedBy;
    } cases[] = {
        {{"/timeout:86401"}, "/timeout"},
        {{"/timeout:-1"}, "/timeout"},
        {{"/timeout:-5"}, "/timeout"},
        {{"/timeout:4294968"}, "/timeout"},
        {{"/timeout:4294967326"}, "/timeout"},
        {{"/timeout:-2147483648"}, "/timeout"},
        {{"/timeout:" + std::string(100000, '9')}, "/timeout"},
        // No number at all is no "no time-out": /timeout:0 says that.
        {{"/timeout"}, "/timeout"},
        {{"/timeout:"}, "/timeout"},
        {{"/timeout:abc"}, "/timeout"},
        {{"/timeout: "}, "/timeout"},
        {{"/timeout:+"}, "/timeout"},
        {{"/timeout:+-7"}, "/timeout"},
        {{"--timeout"}, "/timeout"},
        {{"/timeout:10", "/timeout"}, "/timeout"},
        {{"/timeout:0"}, ""},
        {{"/timeout:-0"}, ""},
        {{"/timeout: 30"}, ""},
        {{"/timeout:30s"}, ""},
        {{"/retry"}, "/retry"},
        {{"/retry:-1"}, "/retry"},
        {{"/retry:101"}, "/retry"},
        {{"/retry:3x"}, "/retry"},
        {{"/retry:100"}, ""},
        {{"/retry:0"}, ""},
        {{"/atomic", "/post"}, "/atomic cannot be used with /post"},
        {{"/post", "/verify"}, "/verify cannot be used with /post"},
        {{"/atomic", "/verify"}, ""},
        {{"/update", "/post"}, "/update cannot be used with /post"},
        {{"/update", "/atomic", "/keeptime"}, ""},
        {{"/parallel:0"}, "/parallel"},
        {{"/parallel:33"}, "/parallel"},
        {{"/parallel"}, "/parallel"},
        {{"/parallel:99999999999"}, "/parallel"},
        {{"/parallel:1"}, ""},
        {{"/key"}, "/key"},
        {{"--knownhosts="}, "/knownhosts"},
        {{"/endpoint"}, "/endpoint needs a URL"},
        {{"--region="}, "/region needs a name"},
        {{"/timeout:99999", "/retry:x"}, "/timeout"},
        {{"/limit:0"}, "/limit"},
        {{"/limit:0K"}, "/limit"},
        {{"/limit"}, "/limit"},
        {{"--limit="}, "/limit"},
        {{"/limit:K"}, "/limit"},
        {{"/limit:1.5M"}, "/limit"},
        {{"/limit:-1"}, "/limit"},
        {{"/limit:2X"}, "/limit"},
        {{"/limit:1 M"}, "/limit"},
        {{"/limit:1025G"}, "/limit"},
        {{"/limit:99999999999999"}, "/limit"},
        {{"/limit:1024G"}, ""},
        {{"/limit:1"}, ""},
        {{"/exclude"}, "/exclude needs a pattern"},
        {{"/exclude:[abc"}, "/exclude pattern \"[abc\" is malformed"},
        {{"/exclude:*.tmp", "--exclude=x\\"}, "/exclude pattern \"x\\\" is malformed"},
        {{"/exclude:*.tmp", "/exclude:cache/"}, ""},
        {{"/exclude-from"}, "/exclude-from needs a path"},
        {{"--exclude-from=/nonexistent/patterns"},
         "/exclude-from cannot read \"/nonexistent/patterns\": No such file or directory"},
        {{"tester", "secret\r\nDELE /victim.txt"}, "The login"},
        {{"tester", "secret\n"}, "The login"},
        {{"tester", "a\rb"}, "The login"},
        {{"te\nster", "secret"}, "The login"},
        {{"tester", "sec\tret"}, ""},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.arguments);
        const std::string input = Describe(c.arguments);
        const std::string refusal = parsed.settings.Refusal();
        if (c.refusedBy.empty()) {
            EXPECT_EQ(refusal, "") << input;
        } else {
            EXPECT_TRUE(refusal.starts_with(c.refusedBy)) << input << " gave '" << refusal << "'";
        }
    }
}

TEST(ParseCommandLine, LeavesTheFileAndTheUrlAlone) {
    std::vector<std::string> texts = {"sendrix", "/move", "-subdir", "user", "secret"};
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    CSettings parsed;
    parsed.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(parsed.options, 0u);
    EXPECT_EQ(parsed.login, "user");
    EXPECT_EQ(parsed.password, "secret");
}

TEST(ParseCommandLine, BlanksThePlainPasswordInTheArgumentVector) {
    ArgumentVector vector({"user", "s3cret pass", "/move"});
    CSettings parsed;
    parsed.ParseCommandLine(vector.argc(), vector.argv());
    EXPECT_EQ(parsed.password, "s3cret pass");
    EXPECT_EQ(vector.Bytes(4), std::string(11, '\0'));
    EXPECT_STREQ(vector.argv()[4], "");
    EXPECT_EQ(vector.Bytes(3), "user");
    EXPECT_EQ(vector.Bytes(5), "/move");
}

TEST(ParseCommandLine, BlanksTheCredentialsTokenInTheArgumentVector) {
    // argument, what stays of it in the argument vector
    const struct {
        const char* argument;
        const char* kept;
    } cases[] = {
        {"/credentials:gN1mqPM7+1ATAqgrYV+BQQ==", "/credentials:"},
        {"-c:junk", "-c:"},
        {"--credentials=gN1mqPM7+1ATAqgrYV+BQQ==", "--credentials="},
        {"/credentials", "/credentials"},
    };
    for (const auto& c : cases) {
        const std::string argument = c.argument;
        ArgumentVector vector({argument, "/move"});
        CSettings parsed;
        parsed.ParseCommandLine(vector.argc(), vector.argv());
        std::string expected = c.kept;
        expected.resize(argument.size(), '\0');
        EXPECT_EQ(vector.Bytes(3), expected) << argument;
        EXPECT_EQ(vector.Bytes(4), "/move") << argument;
    }
}

TEST(ParseCommandLine, LeavesASwitchInThePasswordPlaceUntouched) {
    ArgumentVector vector({"user", "/timeout:30", "secret"});
    CSettings parsed;
    parsed.ParseCommandLine(vector.argc(), vector.argv());
    EXPECT_EQ(parsed.password, "");
    EXPECT_EQ(vector.Bytes(4), "/timeout:30");
    EXPECT_EQ(vector.Bytes(5), "secret");
}

TEST(ParseCommandLine, CopesWithHugeCommandLines) {
    // 5000 arguments: every other one a switch, the rest plain texts past the password.
    std::vector<std::string> many = {"user", "secret"};
    for (int i = 0; i < 5000; ++i)
        many.push_back(i % 2 == 0 ? "/stop" : "plain" + std::to_string(i));
    many.push_back("/timeout:99");
    const Parsed manyParsed = Parse(many);
    EXPECT_EQ(manyParsed.settings.options, OPT_STOP | OPT_TIMEOUT);
    EXPECT_EQ(manyParsed.settings.timeoutSeconds, 99);
    EXPECT_EQ(manyParsed.settings.login, "user");
    EXPECT_EQ(manyParsed.settings.password, "secret");

    // 100 KB arguments, as a login, as a password, and as switch names and values.
    const std::string big(100 * 1024, 'x');
    const Parsed bigParsed = Parse({big, big + "y", "/move" + big, "/display:silent" + big,
                                    "--credentials=" + big, "/" + big, "--" + big});
    EXPECT_EQ(bigParsed.settings.login, big);
    EXPECT_EQ(bigParsed.settings.password, big + "y");
    EXPECT_EQ(bigParsed.settings.options, OPT_MOVE | OPT_DISPLAY | OPT_CREDENTIALS);
    EXPECT_EQ(bigParsed.settings.displayLevel, DISPLAY_SILENT);
}

TEST(ParseSwitch, ReturnsTheBitOfTheMatchedRowOnly) {
    // switch text, bit
    const struct {
        const char* text;
        OptionFlags bit;
    } cases[] = {
        {"passive", OPT_PASSIVE},
        {"validate", OPT_VALIDATE},
        {"delete", OPT_DELETE},
        {"proxy", OPT_PROXY},
        {"post", OPT_POST},
        {"noappend", OPT_NOAPPEND},
        {"move", OPT_MOVE},
        {"subdir", OPT_SUBDIR},
        {"stop", OPT_STOP},
        {"archive", OPT_ARCHIVE},
        {"timeout", OPT_TIMEOUT},
        {"credentials", OPT_CREDENTIALS},
        {"display", OPT_DISPLAY},
        {"tls", OPT_TLS},
        {"key:id", OPT_KEY},
        {"knownhosts:kh", OPT_KNOWNHOSTS},
        {"retry:1", OPT_RETRY},
        {"atomic", OPT_ATOMIC},
        {"verify", OPT_VERIFY},
        {"parallel:2", OPT_PARALLEL},
        {"json", OPT_JSON},
        {"dryrun", OPT_DRYRUN},
        {"netrc", OPT_NETRC},
        {"help", OPT_HELP},
        {"version", OPT_VERSION},
        {"exclude:*~", OPT_EXCLUDE},
        {"exclude-from:f", OPT_EXCLUDEFROM},
        {"EXCLUDEFROM:f", OPT_EXCLUDEFROM},
        {"limit:1K", OPT_LIMIT},
        {"LIMIT:1K", OPT_LIMIT},
        {"update", OPT_UPDATE},
        {"u", 0},
        {"updates", 0},
        {"keeptime", OPT_KEEPTIME},
        {"kee", 0},
        // The switches from /exclude on take their whole name only.
        {"excludes:*~", 0},
        {"e:*~", 0},
        {"exclude-f:*~", 0},
        {"exclude-from-file:f", 0},
        {"ke:id", OPT_KEY},
        {"l:1K", 0},
        {"endpoint:http://h", OPT_ENDPOINT},
        {"region:r", OPT_REGION},
        {"REGION:r", OPT_REGION},
        {"partsize:5M", OPT_PARTSIZE},
        {"end:http://h", 0},
        {"reg:r", 0},
        {"re", OPT_RETRY},
        {"part:5M", 0},
        {"pa", OPT_PASSIVE},
        {"secure", 0},
        {"", 0},
        {":", 0},
        {":move", 0},
        {"c", OPT_CREDENTIALS},
    };
    for (const auto& c : cases) {
        CSettings parsed;
        EXPECT_EQ(parsed.ParseSwitch(c.text), c.bit) << "switch '" << c.text << "'";
        EXPECT_EQ(parsed.options, 0u)
            << "switch '" << c.text << "' must leave options to the caller";
    }
}

}  // namespace

TEST(SwitchNamedBy, NamesTheBitOfAnArgumentWithoutActingOnIt) {
    // argument, bit it names
    const struct {
        const char* argument;
        OptionFlags bit;
    } cases[] = {
        {"--help", OPT_HELP},
        {"-h", OPT_HELP},
        {"/HELP", OPT_HELP},
        {"--version", OPT_VERSION},
        {"/vers", OPT_VERSION},
        {"/ver", OPT_VERIFY},
        {"--dry-run", OPT_DRYRUN},
        {"/dry-run", 0},
        {"--exclude-from=x", OPT_EXCLUDEFROM},
        {"/exclude-from:x", OPT_EXCLUDEFROM},
        {"--exclude=x", OPT_EXCLUDE},
        {"--limit=1M", OPT_LIMIT},
        {"--update", OPT_UPDATE},
        {"--keep-time", OPT_KEEPTIME},
        {"--known-hosts=x", OPT_KNOWNHOSTS},
        {"/display:log", OPT_DISPLAY},
        {"-credentials:abc", OPT_CREDENTIALS},
        {"help", 0},
        {"--", 0},
        {"/", 0},
        {"--nosuchswitch", 0},
        {"", 0},
        {"/tmp/file.txt", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SwitchNamedBy(c.argument), c.bit) << c.argument;
    }
}
