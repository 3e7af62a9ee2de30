#include "net/sftp/ssh_known_hosts.h"

#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// A new key pair of the type, freed at the end of the test.
class Key {
  public:
    explicit Key(ssh_keytypes_e type, int bits = 0) {
        EXPECT_EQ(ssh_pki_generate(type, bits, &key_), SSH_OK);
        char* base64 = nullptr;
        EXPECT_EQ(ssh_pki_export_pubkey_base64(key_, &base64), SSH_OK);
        text_ = std::string(ssh_key_type_to_char(type)) + " " + base64;
        ssh_string_free_char(base64);
    }
    ~Key() { ssh_key_free(key_); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    ssh_key get() const { return key_; }
    // "keytype base64", as a known_hosts line holds it after the patterns.
    const std::string& text() const { return text_; }

  private:
    ssh_key key_ = nullptr;
    std::string text_;
};

// Files holding the given lines (nullopt: the file does not exist), removed at the end.
class Files {
  public:
    explicit Files(const std::vector<std::optional<std::string>>& contents) {
        for (std::size_t i = 0; i < contents.size(); ++i) {
            paths_.push_back(::testing::TempDir() + "known_hosts_" + std::to_string(getpid()) +
                             "_" + std::to_string(i));
            unlink(paths_.back().c_str());
            if (contents[i]) std::ofstream(paths_.back()) << *contents[i];
        }
    }
    ~Files() {
        for (const std::string& path : paths_) unlink(path.c_str());
    }
    const std::vector<std::string>& paths() const { return paths_; }

  private:
    std::vector<std::string> paths_;
};

const std::string kHost = KnownHostsName("Files.Example.COM", 2222);

TEST(KnownHostsName, BracketsAnotherPortThanTwentyTwo) {
    EXPECT_EQ(kHost, "[files.example.com]:2222");
    EXPECT_EQ(KnownHostsName("h", 22), "h");
    EXPECT_EQ(KnownHostsName("::1", 2222), "[::1]:2222");
}

TEST(KnownHosts, VerdictsFollowTheLinesOfBothFiles) {
    const Key a(SSH_KEYTYPE_ED25519);
    const Key b(SSH_KEYTYPE_ED25519);
    const Key e(SSH_KEYTYPE_ECDSA_P256);
    const std::string recordA = kHost + " " + a.text() + "\n";
    const std::string recordB = kHost + " " + b.text() + "\n";
    const std::string bad = kHost + " ssh-ed25519 AAAAnot-a-key\n" + kHost + " ssh-frob AAAA\n" +
                            kHost + " ssh-ed25519\n" + kHost + "\n" + "@revoked\n";
    using V = HostKeyVerdict;
    // id, the user's file, the system's file, verdict for key a, the file deciding it
    const struct {
        const char* id;
        std::optional<std::string> user, system;
        HostKeyVerdict verdict;
        std::size_t file;
    } cases[] = {
        {"recorded", recordA, std::nullopt, V::Known, 0},
        {"revoked by a later line", recordA + "@revoked * " + a.text() + "\n", "", V::Revoked, 0},
        {"revoked under another host's pattern",
         "@revoked other.example " + a.text() + "\n" + recordA, "", V::Revoked, 0},
        {"revoked by the system's file", recordA, "@revoked * " + a.text() + "\n", V::Revoked, 1},
        {"another key revoked", recordA + "@revoked * " + b.text() + "\n", "", V::Known, 0},
        {"a certificate authority trusts nothing", "@cert-authority * " + a.text() + "\n", "",
         V::Unknown, 0},
        {"bad lines after the record", recordA + bad, "", V::Known, 0},
        {"bad lines before the record", bad + recordA, "", V::Known, 0},
        {"comments, blanks, tabs and CRLF",
         "# servers\n\n   \n" + kHost + "\t" + a.text() + " a comment\r\n", "", V::Known, 0},
        {"one of several patterns", "other.example," + kHost + " " + a.text() + "\n", "", V::Known,
         0},
        {"a wildcard pattern", "[files.example.*]:2222 " + a.text() + "\n", "", V::Known, 0},
        {"another port", "[files.example.com]:2223 " + a.text() + "\n", "", V::Unknown, 0},
        {"changed", recordB, "", V::Changed, 0},
        {"changed in the system's file", "", recordB, V::Changed, 1},
        {"another type", kHost + " " + e.text() + "\n", "", V::OtherType, 0},
        {"changed wins over another type", kHost + " " + e.text() + "\n", recordB, V::Changed, 1},
        {"recorded in the system's file only", std::nullopt, recordA, V::Known, 1},
        {"recorded in one file, changed in the other", recordB, recordA, V::Known, 1},
        {"empty files", "", "", V::Unknown, 0},
        {"no user's file", std::nullopt, "", V::NoFile, 0},
        {"no file at all", std::nullopt, std::nullopt, V::NoFile, 0},
    };
    for (const auto& c : cases) {
        const Files files({c.user, c.system});
        const HostKeyMatch match = KnownHosts(files.paths(), kHost).Check(a.get());
        EXPECT_EQ(match.verdict, c.verdict) << c.id;
        EXPECT_EQ(match.file, c.file) << c.id;
    }
}

TEST(KnownHosts, PathsAreOpenedAsGiven) {
    const Key a(SSH_KEYTYPE_ED25519);
    const std::string path = ::testing::TempDir() + "known%d_%u_~" + std::to_string(getpid());
    std::ofstream(path) << kHost << " " << a.text() << "\n";
    EXPECT_EQ(KnownHosts({path}, kHost).Check(a.get()).verdict, HostKeyVerdict::Known);
    unlink(path.c_str());
}

TEST(KnownHosts, RecordedKeyTypesAreOfferedFirst) {
    const Key e(SSH_KEYTYPE_ECDSA_P256);
    const Key r(SSH_KEYTYPE_RSA, 2048);
    const std::string all =
        "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,"
        "sk-ssh-ed25519@openssh.com,sk-ecdsa-sha2-nistp256@openssh.com,rsa-sha2-512,rsa-sha2-256";
    // id, the file, the algorithms offered
    const struct {
        const char* id;
        std::string lines;
        std::string algorithms;
    } cases[] = {
        {"nothing recorded", "", all},
        {"rsa", kHost + " " + r.text() + "\n",
         "rsa-sha2-512,rsa-sha2-256,ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,"
         "ecdsa-sha2-nistp256,sk-ssh-ed25519@openssh.com,sk-ecdsa-sha2-nistp256@openssh.com"},
        {"rsa and ecdsa, in the library's order",
         kHost + " " + r.text() + "\n" + kHost + " " + e.text() + "\n",
         "ecdsa-sha2-nistp256,rsa-sha2-512,rsa-sha2-256,ssh-ed25519,ecdsa-sha2-nistp521,"
         "ecdsa-sha2-nistp384,sk-ssh-ed25519@openssh.com,sk-ecdsa-sha2-nistp256@openssh.com"},
        {"another host's key", "other.example " + r.text() + "\n", all},
        {"a revoked key", "@revoked * " + r.text() + "\n", all},
    };
    for (const auto& c : cases) {
        const Files files({c.lines});
        EXPECT_EQ(KnownHosts(files.paths(), kHost).HostKeyAlgorithms(), c.algorithms) << c.id;
    }
}

}  // namespace
