#include "net/ssh_host_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HostKeyRefusal, NamesTheHostTheKeyAndHowToAddIt) {
    HostKeyFacts facts;
    facts.host = "files.example.com";
    facts.port = 2222;
    facts.keyType = "ssh-ed25519";
    facts.fingerprint = "SHA256:abc";
    facts.knownHosts = "~/.ssh/known_hosts";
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
    HostKeyFacts facts;
    facts.host = "h";
    facts.port = 22;
    facts.keyType = "ssh-rsa";
    facts.fingerprint = "SHA256:x";
    facts.knownHosts = "/etc/k";
    const std::string text = HostKeyRefusal(HostKeyVerdict::Changed, facts);
    EXPECT_NE(text.find("(ssh-keygen -R 'h' -f /etc/k)"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("ssh-keyscan -p 22 h >> /etc/k")) << text;
}

}  // namespace
