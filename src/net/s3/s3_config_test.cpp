#include "net/s3/s3_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace net::s3 {
namespace {

// An environment of the given variables and a home folder of the test's own.
class S3Config : public testing::Test {
  protected:
    void SetUp() override {
        home_ = testing::TempDir() + "s3_config_" +
                testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_ + "/.aws");
    }

    Surroundings Around() const {
        return {[this](std::string_view name) -> std::optional<std::string> {
                    const auto found = variables_.find(std::string(name));
                    if (found == variables_.end()) return std::nullopt;
                    return found->second;
                },
                home_};
    }

    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(home_ + "/.aws/" + name) << text;
    }

    std::string home_;
    std::map<std::string, std::string> variables_;
};

TEST_F(S3Config, TakesTheRegionFromTheFirstPlaceThatNamesOne) {
    Write("config",
          "[default]\nregion = eu-west-1\n[profile other]\ns3 =\n  region = nested\n"
          "region=ap-south-1\n");
    // switch, variables, region
    const struct {
        const char* regionSwitch;
        std::map<std::string, std::string> variables;
        const char* region;
    } cases[] = {
        {"eu-north-1", {{"AWS_REGION", "x"}, {"AWS_DEFAULT_REGION", "y"}}, "eu-north-1"},
        {"", {{"AWS_REGION", "x"}, {"AWS_DEFAULT_REGION", "y"}}, "x"},
        {"", {{"AWS_DEFAULT_REGION", "y"}}, "y"},
        {"", {}, "eu-west-1"},
        {"", {{"AWS_PROFILE", "other"}}, "ap-south-1"},
        {"", {{"AWS_PROFILE", "none"}}, "us-east-1"},
        {"", {{"AWS_CONFIG_FILE", "/nonexistent/config"}}, "us-east-1"},
    };
    for (const auto& c : cases) {
        variables_ = c.variables;
        EXPECT_EQ(ResolveRegion(c.regionSwitch, Around()), c.region) << c.region;
    }
}

TEST_F(S3Config, AddressesAwsByHostAndAGivenEndpointByPath) {
    // switch, variables, bucket, origin, host header, path style ("" origin: refused)
    const struct {
        const char* endpointSwitch;
        std::map<std::string, std::string> variables;
        const char* bucket;
        const char* origin;
        const char* hostHeader;
        bool pathStyle;
    } cases[] = {
        {"",
         {},
         "bkt",
         "https://bkt.s3.eu-west-1.amazonaws.com",
         "bkt.s3.eu-west-1.amazonaws.com",
         false},
        {"", {}, "a.b", "https://s3.eu-west-1.amazonaws.com", "s3.eu-west-1.amazonaws.com", true},
        {"http://127.0.0.1:8000",
         {{"AWS_ENDPOINT_URL_S3", "https://x"}},
         "bkt",
         "http://127.0.0.1:8000",
         "127.0.0.1:8000",
         true},
        {"",
         {{"AWS_ENDPOINT_URL_S3", "https://s3.example/"}, {"AWS_ENDPOINT_URL", "https://y"}},
         "bkt",
         "https://s3.example",
         "s3.example",
         true},
        {"",
         {{"AWS_ENDPOINT_URL", "https://[::1]:9000"}},
         "bkt",
         "https://[::1]:9000",
         "[::1]:9000",
         true},
        {"http://h:80", {}, "bkt", "http://h", "h", true},
        {"https://h:443/", {}, "bkt", "https://h", "h", true},
        {"ftp://h", {}, "bkt", "", "", true},
        {"https://h/bucket", {}, "bkt", "", "", true},
        {"https://h/?x=1", {}, "bkt", "", "", true},
        {"https://u:p@h", {}, "bkt", "", "", true},
        {"not a url", {}, "bkt", "", "", true},
    };
    for (const auto& c : cases) {
        variables_ = c.variables;
        const EndpointChoice choice =
            ResolveEndpoint(c.endpointSwitch, c.bucket, "eu-west-1", Around());
        if (*c.origin == '\0') {
            EXPECT_FALSE(choice.endpoint.has_value()) << c.endpointSwitch;
            EXPECT_NE(choice.fault, "") << c.endpointSwitch;
            continue;
        }
        ASSERT_TRUE(choice.endpoint.has_value()) << c.endpointSwitch << " " << choice.fault;
        EXPECT_EQ(choice.endpoint->origin, c.origin) << c.endpointSwitch;
        EXPECT_EQ(choice.endpoint->hostHeader, c.hostHeader) << c.endpointSwitch;
        EXPECT_EQ(choice.endpoint->pathStyle, c.pathStyle) << c.endpointSwitch;
    }
}

TEST_F(S3Config, TakesTheKeyFromTheFirstPlaceThatGivesOne) {
    Write("credentials",
          "# keys\n[default]\naws_access_key_id = FILEKEY\n"
          "aws_secret_access_key = filesecret\n[other]\naws_access_key_id=OTHER\n"
          "aws_secret_access_key=othersecret\naws_session_token=othertoken\n"
          "[halfway]\naws_access_key_id=HALF\n");
    const auto netrc = [](std::string_view host) -> std::optional<Credentials> {
        if (host != "127.0.0.1") return std::nullopt;
        return Credentials{"NETRCKEY", "netrcsecret", ""};
    };
    const std::map<std::string, std::string> environmentKey{{"AWS_ACCESS_KEY_ID", "ENVKEY"},
                                                            {"AWS_SECRET_ACCESS_KEY", "envsecret"},
                                                            {"AWS_SESSION_TOKEN", "envtoken"}};
    // login, variables, /netrc given, key id, secret, token
    const struct {
        const char* login;
        std::map<std::string, std::string> variables;
        bool netrcGiven;
        const char* id;
        const char* secret;
        const char* token;
    } cases[] = {
        {"ARGKEY", environmentKey, true, "ARGKEY", "argsecret", ""},
        {"", environmentKey, true, "ENVKEY", "envsecret", "envtoken"},
        {"", {{"AWS_ACCESS_KEY_ID", "ENVKEY"}}, true, "FILEKEY", "filesecret", ""},
        {"", {{"AWS_PROFILE", "other"}}, true, "OTHER", "othersecret", "othertoken"},
        {"", {{"AWS_PROFILE", "halfway"}}, true, "NETRCKEY", "netrcsecret", ""},
        {"",
         {{"AWS_SHARED_CREDENTIALS_FILE", "/nonexistent"}},
         true,
         "NETRCKEY",
         "netrcsecret",
         ""},
    };
    for (const auto& c : cases) {
        variables_ = c.variables;
        KeySources sources{c.login, "argsecret", nullptr};
        if (c.netrcGiven) sources.netrc = netrc;
        const KeyChoice choice = ResolveCredentials(sources, "127.0.0.1", Around());
        ASSERT_TRUE(choice.credentials.has_value()) << c.id;
        EXPECT_EQ(choice.credentials->accessKeyId, c.id);
        EXPECT_EQ(choice.credentials->secretAccessKey, c.secret) << c.id;
        EXPECT_EQ(choice.credentials->sessionToken, c.token) << c.id;
    }
}

TEST_F(S3Config, NamesEveryPlaceLookedAtWhenNoneGivesAKey) {
    variables_ = {{"AWS_PROFILE", "missing"}};
    const KeyChoice withoutNetrc = ResolveCredentials({"", "", nullptr}, "h", Around());
    EXPECT_FALSE(withoutNetrc.credentials.has_value());
    const std::vector<std::string> places{
        "the login and password arguments", "/credentials",
        "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY",
        "the profile \"missing\" of " + home_ + "/.aws/credentials"};
    EXPECT_EQ(withoutNetrc.looked, places);

    const KeyChoice withNetrc = ResolveCredentials(
        {"", "", [](std::string_view) { return std::optional<Credentials>(); }}, "h", Around());
    EXPECT_FALSE(withNetrc.credentials.has_value());
    auto netrcPlaces = places;
    netrcPlaces.push_back("/netrc (machine h)");
    EXPECT_EQ(withNetrc.looked, netrcPlaces);
}

TEST(S3ConfigFile, ReadsOneSection) {
    const std::string text =
        "[default]\nregion=a\n\n[profile x] \n ; comment\n# comment\nregion = b \n"
        "s3 =\n  max_concurrent_requests = 20\n\tregion = nested\nno equals\noutput=json\r\n"
        "[profile y]\nregion=c\n";
    using Settings = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ProfileSettings(text, "profile x"),
              (Settings{{"region", "b"}, {"s3", ""}, {"output", "json"}}));
    EXPECT_EQ(ProfileSettings(text, "default"), (Settings{{"region", "a"}}));
    EXPECT_EQ(ProfileSettings(text, "profile z"), Settings{});
}

}  // namespace
}  // namespace net::s3
