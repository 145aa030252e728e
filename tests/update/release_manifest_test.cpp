#include "update/release_manifest.h"

#include <sodium.h>

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "locales/apperr.h"

namespace mirkle {
namespace {

// A statement signed with a key made here, and that key.
struct SignedStatement {
  std::string manifest;
  std::string key;
};
SignedStatement signedManifest(const std::string& statement) {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(statement.data()),
                       statement.size(), sk);
  auto b64 = [](const unsigned char* b, size_t n) {
    std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), b, n, sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
  };
  const nlohmann::json m = {{"statement", statement}, {"signature", b64(sig, sizeof sig)}};
  return {m.dump(), b64(pk, sizeof pk)};
}

TEST(ReleaseManifest, TheSignedStatementIsReadWholeOrNotAtAll) {
  ASSERT_GE(sodium_init(), 0);
  const std::string hash(64, 'a');
  const SignedStatement good = signedManifest(
      R"({"app":"mirkle","version":"v0.4.0","platform":"linux-amd64","url":"https://x/a.tar.gz",
          "page":"https://x/","size":12,"sha256":")" +
      hash + R"(","notes":"- fixes"})");
  const auto m = decodeReleaseManifest(good.manifest, good.key);
  ASSERT_TRUE(m.ok()) << m.status();
  EXPECT_EQ(m->version, "v0.4.0");
  EXPECT_EQ(m->size, 12);
  EXPECT_EQ(m->sha256, hash);
  EXPECT_EQ(m->page, "https://x/");
  EXPECT_EQ(m->notes, "- fixes");

  const std::string base = R"("app":"mirkle","platform":"linux-amd64","url":"u","page":"p",)";
  struct Case {
    std::string statement;
    const char* says;
  };
  for (const Case& c : {
           Case{"{" + base + R"("size":1,"sha256":")" + hash + "\"}",
                "errUpdateManifestIncomplete"},
           Case{"{" + base + R"("version":"1","sha256":")" + hash + "\"}", "errUpdateManifestSize"},
           Case{"{" + base + R"("version":"1","size":0,"sha256":")" + hash + "\"}",
                "errUpdateManifestSize"},
           Case{"{" + base + R"("version":"1","size":1,"sha256":"abc"})",
                "errUpdateManifestIncomplete"},
           Case{R"({"app":"other","platform":"linux-amd64","version":"1"})",
                "errUpdateOtherPlatform"},
           Case{"[1]", "errUpdateManifestNotJson"},
       }) {
    const SignedStatement s = signedManifest(c.statement);
    const auto r = decodeReleaseManifest(s.manifest, s.key);
    ASSERT_FALSE(r.ok()) << c.statement;
    EXPECT_EQ(locales::localizedErrorInfo(r.status())->key, c.says) << c.statement;
  }
  EXPECT_FALSE(decodeReleaseManifest("[1]", good.key).ok());
  EXPECT_FALSE(decodeReleaseManifest("{", good.key).ok());
  EXPECT_FALSE(decodeReleaseManifest(std::string(kMaxManifestBytes + 1, ' '), good.key).ok());
}

TEST(IsNewerVersion, NumericFieldByField) {
  struct Case {
    const char* offered;
    const char* running;
    bool newer;
  };
  for (const Case& c : {
           Case{"v0.3.10", "0.3.6", true},  // numeric: 10 > 6
           Case{"0.3.6", "0.3.6", false},
           Case{"v0.3.6", "0.3.6", false},
           Case{"0.3.5", "0.3.6", false},  // a downgrade
           Case{"0.4", "0.3.6", true},
           Case{"0.3.6.1", "0.3.6", true},
           Case{"0.3.6.0", "0.3.6", false},
           Case{"1.0.0", "0.99.99", true},
       }) {
    const auto r = isNewerVersion(c.offered, c.running);
    ASSERT_TRUE(r.ok()) << c.offered;
    EXPECT_EQ(*r, c.newer) << c.offered << " vs " << c.running;
  }
  // Malformed versions must give an error rather than a plain "not newer". At most one "v" is
  // accepted, and each field needs digits.
  for (const char* bad : {"", "v", "0.3.x", "0..3", "1.2-beta", "vv1"}) {
    EXPECT_FALSE(isNewerVersion(bad, "0.3.6").ok()) << bad;
  }
}

}  // namespace
}  // namespace mirkle
