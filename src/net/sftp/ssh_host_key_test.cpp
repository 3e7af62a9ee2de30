#include "net/sftp/ssh_host_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

HostKeyFacts Facts(std::string host, uint16_t port, std::string keyType, std::string fingerprint,
                   std::string knownHosts) {
    HostKeyFacts facts;
    facts.host = std::move(host);
    facts.port = port;
    facts.keyType = std::move(keyType);
    facts.fingerprint = std::move(fingerprint);
    facts.knownHosts = std::move(knownHosts);
    return facts;
}

TEST(HostKeyRefusal, NamesTheHostTheKeyAndHowToAddIt) {
    const HostKeyFacts facts =
        Facts("files.example.com", 2222, "ssh-ed25519", "SHA256:abc", "~/.ssh/known_hosts");
    const std::string key = "The host key of files.example.com port 2222 (ssh-ed25519 SHA256:abc)";
    const std::string add = "ssh-keyscan -p 2222 files.example.com >> ~/.ssh/known_hosts";
    const std::string replaced =
        " in ~/.ssh/known_hosts: someone may be intercepting the connection. If the server's key "
        "was replaced, remove the old entry (ssh-keygen -R '[files.example.com]:2222' -f "
        "~/.ssh/known_hosts) and add the new one: " +
        add;
    // verdict, text
    const struct {
        HostKeyVerdict verdict;
        std::string text;
    } cases[] = {
        {HostKeyVerdict::Unknown, key +
                                      " is not known: it is not in ~/.ssh/known_hosts. If it is "
                                      "the server's key, add it: " +
                                      add},
        {HostKeyVerdict::NoFile, key +
                                     " is not known: ~/.ssh/known_hosts does not exist. If it is "
                                     "the server's key, add it: " +
                                     add},
        {HostKeyVerdict::Changed, key + " does not match the key recorded for it" + replaced},
        {HostKeyVerdict::OtherType,
         key + " does not match the keys of other types recorded for it" + replaced},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostKeyRefusal(c.verdict, facts), c.text) << static_cast<int>(c.verdict);
    }
}

TEST(HostKeyRefusal, PortTwentyTwoIsTheBareHostForSshKeygen) {
    const std::string text =
        HostKeyRefusal(HostKeyVerdict::Changed, Facts("h", 22, "ssh-rsa", "SHA256:x", "/etc/k"));
    EXPECT_NE(text.find("(ssh-keygen -R 'h' -f /etc/k)"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("ssh-keyscan -p 22 h >> /etc/k")) << text;
}

}  // namespace
