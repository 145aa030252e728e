#pragma once

// HEAD and GET over HTTP(S) for the services: whole-exchange time limits, cancellation, status,
// response headers, announced length and bodies streamed to a file. Services take an
// HttpClient& so tests can point them at a local server or a fake.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/time/time.h"

namespace mirkle {

// The User-Agent of every request mirkle sends: the application's name and version.
inline constexpr char kUserAgent[] = "mirkle/0.3.6";

// What came back: the status line and headers of the final answer (after redirects).
struct HttpResponse {
  int status = 0;
  int64_t contentLength = -1;  // the announced length; -1 when the server did not announce one
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received

  // The value of the first header called `name` (compared without case); "" when absent.
  std::string header(std::string_view name) const;
};

// Called as the body arrives: bytes received so far and the announced total (-1 unknown).
// The first call, (0, total), comes once the headers are in and before any body byte.
using HttpProgress = std::function<void(int64_t received, int64_t total)>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // HEAD `url`. Any answer from the server is a response, whatever its status; only transport
  // failures are errors (DeadlineExceeded when `limit` ran out, Cancelled on a stop request).
  virtual absl::StatusOr<HttpResponse> head(const std::string& url, absl::Duration limit,
                                            std::stop_token stop = {}) = 0;

  // GET `url` with the body of a 2xx answer streamed into `path`, which is created (mode 0666
  // before the umask) or truncated once the headers are in. A non-2xx answer is returned as a
  // response with its body discarded and `path` untouched. `limit` covers the whole exchange
  // including the body. A body longer than `maxBytes` is an error (OutOfRange): refused when
  // its announced length is longer (after the progress call with that total), else cut as soon
  // as it passes the limit. A stop request on `stop` aborts the transfer with Cancelled. After
  // a failure `path` may hold part of the body: the caller removes it.
  virtual absl::StatusOr<HttpResponse> getToFile(const std::string& url,
                                                 const std::filesystem::path& path,
                                                 absl::Duration limit, int64_t maxBytes,
                                                 const HttpProgress& progress,
                                                 std::stop_token stop = {}) = 0;
};

// The schemes a redirect from `url` may lead to, in libcurl's list form: from https only https,
// so that an answer never comes over plain http once the exchange began encrypted.
const char* allowedRedirectProtocols(std::string_view url);

// The libcurl client. Thread-safe: every call uses its own easy handle.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(std::string userAgent);

  absl::StatusOr<HttpResponse> head(const std::string& url, absl::Duration limit,
                                    std::stop_token stop = {}) override;
  absl::StatusOr<HttpResponse> getToFile(const std::string& url, const std::filesystem::path& path,
                                         absl::Duration limit, int64_t maxBytes,
                                         const HttpProgress& progress,
                                         std::stop_token stop = {}) override;

 private:
  std::string userAgent_;
};

}  // namespace mirkle
