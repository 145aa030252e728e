#pragma once

// Real data for tests. The game logs whose licence lets them travel with the source are kept
// in tests/fixtures and unpacked into the build tree; card lists, art and logs without a
// stated licence are read from the shared fixture folder beside the checkout, and the tests
// that need them skip with a reason when it is not there.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace mirkle::test_support {

inline std::filesystem::path fixturePath(std::string_view rel) {
  return std::filesystem::path(MIRKLE_FIXTURES_DIR) / rel;
}

inline std::filesystem::path sharedFixturePath(std::string_view rel) {
  return std::filesystem::path(MIRKLE_SHARED_FIXTURES_DIR) / rel;
}

inline bool haveSharedFixture(std::string_view rel) {
  return std::filesystem::exists(sharedFixturePath(rel));
}

// The whole file; a missing or empty file fails the calling test instead of feeding it nothing.
inline std::string readFixtureFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  if (!in || bytes.empty()) ADD_FAILURE() << "fixture missing or empty: " << path;
  return bytes;
}

inline std::string readFixture(std::string_view rel) { return readFixtureFile(fixturePath(rel)); }

}  // namespace mirkle::test_support

// Skips the calling test when a shared fixture is absent (a clone on its own).
#define MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE(rel)                                           \
  do {                                                                                    \
    if (!::mirkle::test_support::haveSharedFixture(rel)) {                                \
      GTEST_SKIP() << (rel) << " has no licence to travel with the source and is not in " \
                   << MIRKLE_SHARED_FIXTURES_DIR;                                         \
    }                                                                                     \
  } while (false)
