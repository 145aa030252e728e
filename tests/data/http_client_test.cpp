/*
 * Checks how CurlHttpClient downloads to a file and asks for headers, against a local server with
 * one route for each kind of answer. The fixture registers the routes before each test; the test
 * requests one and compares the response, the progress calls and the written file with body_,
 * which the handlers serve. An HTTP error status comes back as a successful result that carries
 * the code, while timeouts, lost connections, cancellation, the byte limit and file trouble come
 * back as an error. Handlers run on server threads, so the methods and user agents they record are
 * guarded by mu_.
 */
#include "platform/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "local_http_server.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Pair;

// A file that can't be opened gives an empty string, the same as an empty file. Tests that need to
// know whether a file exists ask fs::exists instead.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A byte limit no body here reaches.
constexpr int64_t kAnySize = int64_t{1} << 30;

// A body large enough to arrive in several pieces.
std::string makeBody(size_t n) {
  std::string s(n, '\0');
  // The i / 13 term shifts the pattern by one letter every 13 bytes, so it repeats after 338 bytes
  // instead of 26. Lost, doubled or swapped pieces of the usual buffer sizes then change the text.
  // For example, byte 0 is 'a', byte 1 is 'h' and byte 13 is 'o'.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return s;
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("http_client_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto& s = srv_.server();
    // Also answers HEAD requests, which the library passes to Get handlers; the recorded method
    // tells the two apart.
    s.Get("/full", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        userAgents_.push_back(req.get_header_value("User-Agent"));
        methods_.push_back(req.method);
      }
      res.set_header("ETag", "\"strong-1\"");
      res.set_header("Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT");
      res.set_content(body_, "application/json");
    });
    s.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("ETag", "W/\"weak-1\"");
      res.set_chunked_content_provider("application/json",
                                       [this](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= body_.size()) {
                                           sink.done();
                                           return true;
                                         }
                                         // The 300000 bytes go out as 18 pieces of 16384 and a
                                         // last one of 5088.
                                         size_t n = std::min<size_t>(16384, body_.size() - offset);
                                         return sink.write(body_.data() + offset, n);
                                       });
    });
    // The status comes from the path, so one route covers every error code. The answer has a body,
    // which lets tests check that an error page doesn't end up in the target file.
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("an error page", "text/plain");
    });
    s.Get("/old",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/full", 302); });
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Far longer than the 300 ms that the timeout test allows.
      srv_.pause(std::chrono::seconds(5));
      res.set_content("late", "text/plain");
    });
    s.Get("/drop", [this](const httplib::Request&, httplib::Response& res) {
      // Announces all 300000 bytes but sends 150000, so the client can tell that the answer was
      // cut short.
      res.set_content_provider(body_.size(), "application/json",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= body_.size() / 2) return false;  // hang up
                                 return sink.write(body_.data(), body_.size() / 2);
                               });
    });
    s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json",
                                       [this](size_t offset, httplib::DataSink& sink) {
                                         // After the first piece, 1024 bytes every 20 ms stretch
                                         // the transfer over several seconds, which leaves time to
                                         // stop it midway. The closing() check lets the server
                                         // shut down before the body is through.
                                         if (offset > 0) srv_.pause(std::chrono::milliseconds(20));
                                         if (srv_.closing() || offset >= body_.size()) {
                                           sink.done();
                                           return true;
                                         }
                                         return sink.write(body_.data() + offset, 1024);
                                       });
    });
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Both what the handlers send and what a complete download must leave in the file.
  std::string body_ = makeBody(300000);
  testing::LocalHttpServer srv_;
  CurlHttpClient client_{"mirkle/test"};
  fs::path dir_;
  std::mutex mu_;
  std::vector<std::string> userAgents_;
  std::vector<std::string> methods_;
};

TEST_F(HttpClientTest, GetWithLengthStreamsBodyWithProgressAndHeaders) {
  fs::path out = dir_ / "body.json";
  std::vector<std::pair<int64_t, int64_t>> calls;
  auto resp =
      client_.getToFile(srv_.url("/full"), out, absl::Seconds(20), kAnySize,
                        [&](int64_t got, int64_t total) { calls.emplace_back(got, total); });
  ASSERT_TRUE(resp.ok()) << resp.status();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->contentLength, static_cast<int64_t>(body_.size()));
  // The server sends "ETag" and "Last-Modified"; the lookups use other spellings because header
  // names ignore case. An absent header reads as an empty string.
  EXPECT_EQ(resp->header("etag"), "\"strong-1\"");
  EXPECT_EQ(resp->header("LAST-MODIFIED"), "Tue, 01 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(resp->header("X-Absent"), "");
  EXPECT_EQ(slurp(out), body_);

  const int64_t size = static_cast<int64_t>(body_.size());
  ASSERT_GE(calls.size(), 3u);  // (0, total), then at least two pieces of a 300 kB body
  // The first call comes before any body bytes and already knows the total. From there the count
  // must grow with each call and end at the full size.
  EXPECT_EQ(calls.front(), std::make_pair(int64_t{0}, size));
  EXPECT_EQ(calls.back(), std::make_pair(size, size));
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_GT(calls[i].first, calls[i - 1].first);
    EXPECT_EQ(calls[i].second, size);
  }
  std::lock_guard<std::mutex> lock(mu_);
  EXPECT_THAT(userAgents_, ElementsAre("mirkle/test"));
}

TEST_F(HttpClientTest, ChunkedAnswerHasNoAnnouncedLength) {
  fs::path out = dir_ / "body.json";
  std::vector<int64_t> totals;
  int64_t last = 0;
  auto resp = client_.getToFile(srv_.url("/chunked"), out, absl::Seconds(20), kAnySize,
                                [&](int64_t got, int64_t total) {
                                  totals.push_back(total);
                                  last = got;
                                });
  ASSERT_TRUE(resp.ok()) << resp.status();
  EXPECT_EQ(resp->status, 200);
  // -1 stands for a length the server didn't announce, in the response and in each progress call
  // alike. The received count still reaches the full size.
  EXPECT_EQ(resp->contentLength, -1);
  EXPECT_EQ(resp->header("ETag"), "W/\"weak-1\"");
  EXPECT_EQ(slurp(out), body_);
  EXPECT_EQ(last, static_cast<int64_t>(body_.size()));
  ASSERT_FALSE(totals.empty());
  for (int64_t t : totals) EXPECT_EQ(t, -1);
}

TEST_F(HttpClientTest, ErrorStatusIsAResponseAndLeavesTheFileAlone) {
  for (int code : {404, 500}) {
    SCOPED_TRACE(code);
    fs::path out = dir_ / "body.json";
    // The first request uses a file with old content, the second a path that doesn't exist.
    // Together they show that an error status neither empties an existing file nor creates a new
    // one.
    fs::path absent = dir_ / "absent.json";
    { std::ofstream(out) << "old"; }
    bool progressed = false;
    auto resp =
        client_.getToFile(srv_.url("/status/" + std::to_string(code)), out, absl::Seconds(20),
                          kAnySize, [&](int64_t, int64_t) { progressed = true; });
    ASSERT_TRUE(resp.ok()) << resp.status();
    EXPECT_EQ(resp->status, code);
    EXPECT_EQ(slurp(out), "old");
    EXPECT_FALSE(progressed);
    // Also shows that the progress callback may be null.
    auto resp2 = client_.getToFile(srv_.url("/status/" + std::to_string(code)), absent,
                                   absl::Seconds(20), kAnySize, nullptr);
    ASSERT_TRUE(resp2.ok()) << resp2.status();
    EXPECT_FALSE(fs::exists(absent));

    auto head = client_.head(srv_.url("/status/" + std::to_string(code)), absl::Seconds(20));
    ASSERT_TRUE(head.ok()) << head.status();
    EXPECT_EQ(head->status, code);
  }
}

TEST_F(HttpClientTest, HeadGivesHeadersAndLengthWithoutBody) {
  auto resp = client_.head(srv_.url("/full"), absl::Seconds(20));
  ASSERT_TRUE(resp.ok()) << resp.status();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->contentLength, static_cast<int64_t>(body_.size()));
  EXPECT_EQ(resp->header("ETag"), "\"strong-1\"");
  EXPECT_EQ(resp->header("Last-Modified"), "Tue, 01 Dec 2026 10:00:00 GMT");
  std::lock_guard<std::mutex> lock(mu_);
  // The length above comes from the Content-Length header of a true HEAD request, not from a GET
  // whose body was thrown away.
  EXPECT_THAT(methods_, ElementsAre("HEAD"));
  EXPECT_THAT(userAgents_, ElementsAre("mirkle/test"));
}

TEST_F(HttpClientTest, FollowsRedirectsAndKeepsOnlyTheFinalHeaders) {
  fs::path out = dir_ / "body.json";
  auto resp = client_.getToFile(srv_.url("/old"), out, absl::Seconds(20), kAnySize, nullptr);
  ASSERT_TRUE(resp.ok()) << resp.status();
  EXPECT_EQ(resp->status, 200);
  // Location belongs to the 302 answer. It must be gone, because the response keeps the headers of
  // the last answer in the chain.
  EXPECT_EQ(resp->header("Location"), "");
  EXPECT_EQ(resp->header("ETag"), "\"strong-1\"");
  EXPECT_EQ(slurp(out), body_);
}

TEST_F(HttpClientTest, BodyOverTheByteLimitIsCut) {
  const auto size = static_cast<int64_t>(body_.size());
  struct Case {
    const char* path;  // "/full" announces its length, "/chunked" does not
    // The limit is inclusive: a body of exactly this size passes, one byte more fails.
    int64_t limit;
    bool fits;
  };
  for (const Case& c : {Case{"/full", size, true}, Case{"/chunked", size, true},
                        Case{"/full", size - 1, false}, Case{"/chunked", 100000, false}}) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.limit));
    fs::path out = dir_ / "body.json";
    // Removes the file of the case before, so its full body can't be mistaken for this one's
    // result.
    fs::remove(out);
    auto resp = client_.getToFile(srv_.url(c.path), out, absl::Seconds(20), c.limit, nullptr);
    if (c.fits) {
      ASSERT_TRUE(resp.ok()) << resp.status();
      EXPECT_EQ(slurp(out), body_);
    } else {
      EXPECT_EQ(resp.status().code(), absl::StatusCode::kOutOfRange) << resp.status();
      // Without an announced length the excess shows only while bytes arrive, so a part may
      // already be in the file, but not more than the limit.
      EXPECT_LE(static_cast<int64_t>(slurp(out).size()), c.limit);
    }
  }
}

// An announced length over the limit is refused before any of the body is taken.
TEST_F(HttpClientTest, AnnouncedLengthOverTheLimitIsRefusedAtOnce) {
  fs::path out = dir_ / "body.json";
  std::vector<std::pair<int64_t, int64_t>> calls;
  auto resp =
      client_.getToFile(srv_.url("/full"), out, absl::Seconds(20), 1000,
                        [&](int64_t got, int64_t total) { calls.emplace_back(got, total); });
  EXPECT_EQ(resp.status().code(), absl::StatusCode::kOutOfRange) << resp.status();
  // The single progress call reports the announced total with nothing received; the transfer is
  // refused right after it.
  EXPECT_THAT(calls, ElementsAre(Pair(0, static_cast<int64_t>(body_.size()))));
  EXPECT_EQ(slurp(out), "");
}

TEST(RedirectProtocolsTest, FromHttpsOnlyHttps) {
  // A request that began over https may be redirected to https alone, so it can't fall back to
  // plain http. The scheme is matched without regard to case. A request over http may move to
  // either one.
  EXPECT_STREQ(allowedRedirectProtocols("https://cdn.example/a.png"), "https");
  EXPECT_STREQ(allowedRedirectProtocols("HTTPS://cdn.example/a.png"), "https");
  EXPECT_STREQ(allowedRedirectProtocols("http://127.0.0.1:8080/a"), "http,https");
}

TEST_F(HttpClientTest, SlowAnswerRunsOutOfTime) {
  auto get = client_.getToFile(srv_.url("/slow"), dir_ / "body.json", absl::Milliseconds(300),
                               kAnySize, nullptr);
  EXPECT_EQ(get.status().code(), absl::StatusCode::kDeadlineExceeded) << get.status();
  // The message names the requested address, so a log line shows which transfer ran out of time.
  EXPECT_THAT(std::string(get.status().message()), ::testing::HasSubstr("/slow"));
  auto head = client_.head(srv_.url("/slow"), absl::Milliseconds(300));
  EXPECT_EQ(head.status().code(), absl::StatusCode::kDeadlineExceeded) << head.status();
}

TEST_F(HttpClientTest, DroppedConnectionIsAnError) {
  auto resp = client_.getToFile(srv_.url("/drop"), dir_ / "body.json", absl::Seconds(20), kAnySize,
                                nullptr);
  // The status line was a normal 200 and half the body arrived, yet the missing rest must turn the
  // result into an error.
  EXPECT_EQ(resp.status().code(), absl::StatusCode::kUnavailable) << resp.status();
}

TEST_F(HttpClientTest, StopRequestCancelsTheTransfer) {
  std::stop_source stop;
  int64_t seen = 0;
  auto resp = client_.getToFile(
      srv_.url("/trickle"), dir_ / "body.json", absl::Seconds(20), kAnySize,
      [&](int64_t got, int64_t) {
        seen = got;
        // The opening call with 0 bytes is skipped, so the stop comes while the body is being
        // received. It is requested from inside the callback and must be noticed before the body
        // ends.
        if (got > 0) stop.request_stop();
      },
      stop.get_token());
  EXPECT_EQ(resp.status().code(), absl::StatusCode::kCancelled) << resp.status();
  EXPECT_LT(seen, static_cast<int64_t>(body_.size()));
}

TEST_F(HttpClientTest, UnwritableTargetIsAFileError) {
  // The parent folder doesn't exist and the client doesn't create it, so opening the file fails
  // although the server would answer normally.
  fs::path out = dir_ / "missing-dir" / "body.json";
  auto resp = client_.getToFile(srv_.url("/full"), out, absl::Seconds(20), kAnySize, nullptr);
  EXPECT_EQ(resp.status().code(), absl::StatusCode::kNotFound) << resp.status();
  EXPECT_THAT(std::string(resp.status().message()), ::testing::HasSubstr("open"));
}

TEST(HttpClientNoServer, RefusedConnectionIsUnavailable) {
  std::string url;
  { url = testing::LocalHttpServer().url("/gone"); }  // the port is free again
  CurlHttpClient client("mirkle/test");
  auto resp = client.head(url, absl::Seconds(5));
  EXPECT_EQ(resp.status().code(), absl::StatusCode::kUnavailable) << resp.status();
  auto bad = client.head("ftp://127.0.0.1/x", absl::Seconds(5));
  // Only failure is required for a scheme other than http and https, not a particular code.
  EXPECT_FALSE(bad.ok());
}

TEST(HttpResponseTest, HeaderLookupIgnoresCaseAndTakesTheFirst) {
  HttpResponse r;
  // Two entries differ just in the case of their name. The lookup returns the earlier one, while
  // both stay in the list for a caller who goes through it.
  r.headers = {{"Content-Type", "a"}, {"etag", "\"1\""}, {"ETag", "\"2\""}};
  EXPECT_EQ(r.header("ETAG"), "\"1\"");
  EXPECT_EQ(r.header("content-type"), "a");
  EXPECT_THAT(r.headers, ::testing::Contains(Pair("ETag", "\"2\"")));
}

}  // namespace
}  // namespace mirkle
