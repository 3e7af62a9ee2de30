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
    facts.knownHosts = knownHosts;
    facts.refusedBy = std::move(knownHosts);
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
        {HostKeyVerdict::Revoked,
         key + " is revoked in ~/.ssh/known_hosts: it must not be trusted, whatever else the "
               "known_hosts files say. Ask the server's administrator for its current key"},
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

TEST(HostKeyRefusal, NamesTheFileWhoseLineRefusedTheKey) {
    HostKeyFacts facts = Facts("h", 2222, "ssh-rsa", "SHA256:x", "~/.ssh/known_hosts");
    facts.refusedBy = "/etc/ssh/ssh_known_hosts";
    const std::string changed = HostKeyRefusal(HostKeyVerdict::Changed, facts);
    EXPECT_NE(changed.find("recorded for it in /etc/ssh/ssh_known_hosts: someone"),
              std::string::npos)
        << changed;
    EXPECT_NE(changed.find("(ssh-keygen -R '[h]:2222' -f /etc/ssh/ssh_known_hosts)"),
              std::string::npos)
        << changed;
    EXPECT_TRUE(changed.ends_with("ssh-keyscan -p 2222 h >> ~/.ssh/known_hosts")) << changed;
    const std::string revoked = HostKeyRefusal(HostKeyVerdict::Revoked, facts);
    EXPECT_NE(revoked.find("is revoked in /etc/ssh/ssh_known_hosts:"), std::string::npos)
        << revoked;
}

}  // namespace
