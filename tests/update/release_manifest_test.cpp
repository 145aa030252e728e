#include "update/release_manifest.h"

#include <string>

#include <gtest/gtest.h>

#include "locales/apperr.h"

namespace mirkle {
namespace {

TEST(ReleaseManifest, RequiredKeysAndSize) {
  const auto m = decodeReleaseManifest(
      R"({"version":"v0.4.0","url":"https://x/a.tar.gz","signature":"c2ln","size":12,
          "notes":"- fixes","deltas":[{"from":"0.3.6"}],"previous":[]})");
  ASSERT_TRUE(m.ok()) << m.status();
  EXPECT_EQ(m->version, "v0.4.0");
  EXPECT_EQ(m->size, 12);
  EXPECT_EQ(m->notes, "- fixes");
  for (const char* bad : {
           R"({"url":"u","signature":"s"})",               // no version
           R"({"version":"1","signature":"s"})",           // no url
           R"({"version":"1","url":"u"})",                 // no signature
           R"({"version":"1","url":"u","signature":""})",  // empty signature
           R"({"version":1,"url":"u","signature":"s"})",   // not a string
       }) {
    const auto r = decodeReleaseManifest(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(locales::localizedErrorInfo(r.status())->key, "errUpdateManifestIncomplete") << bad;
  }
  EXPECT_FALSE(decodeReleaseManifest("[1]").ok());
  EXPECT_FALSE(decodeReleaseManifest("{").ok());
  EXPECT_FALSE(
      decodeReleaseManifest(R"({"version":"1","url":"u","signature":"s","size":-1})").ok());
  EXPECT_FALSE(decodeReleaseManifest(std::string(kMaxManifestBytes + 1, ' ')).ok());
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
  for (const char* bad : {"", "v", "0.3.x", "0..3", "1.2-beta", "vv1"}) {
    EXPECT_FALSE(isNewerVersion(bad, "0.3.6").ok()) << bad;
  }
}

}  // namespace
}  // namespace mirkle
