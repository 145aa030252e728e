#include "platform/http_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "platform/curl_library.h"
#include "platform/errno_status.h"

namespace mirkle {

std::string HttpResponse::header(std::string_view name) const {
  absl::string_view want(name.data(), name.size());
  for (const auto& [key, value] : headers) {
    if (absl::EqualsIgnoreCase(key, want)) return value;
  }
  return "";
}

const char* allowedRedirectProtocols(std::string_view url) {
  return absl::StartsWithIgnoreCase(absl::string_view(url.data(), url.size()), "https://")
             ? "https"
             : "http,https";
}

namespace {

// The library; every call below comes after newHandle opened it.
const CurlLibrary& lib() { return **curlLibrary(); }

struct EasyDeleter {
  void operator()(CURL* c) const { lib().easyCleanup(c); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// The state one transfer's callbacks share.
struct Transfer {
  CURL* curl = nullptr;
  std::vector<std::pair<std::string, std::string>> headers;
  std::stop_token stop;

  // Only for getToFile.
  const std::filesystem::path* path = nullptr;
  const HttpProgress* progress = nullptr;
  int64_t maxBytes = 0;
  bool overLimit = false;  // the body was refused or cut for its length
  int fd = -1;
  long decidedStatus = 0;  // the status the body handling below was chosen for
  bool keepBody = false;
  int64_t received = 0;
  int64_t total = -1;
  absl::Status fileError;
};

int64_t announcedLength(CURL* curl) {
  curl_off_t len = -1;
  if (lib().easyGetinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) != CURLE_OK) return -1;
  return len < 0 ? -1 : static_cast<int64_t>(len);
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  absl::string_view line(data, n);
  line = absl::StripTrailingAsciiWhitespace(line);
  // Every answer (an interim 1xx, each redirect, the final one) starts with its status line;
  // only the last answer's headers are kept.
  if (absl::StartsWith(line, "HTTP/")) {
    t->headers.clear();
    return n;
  }
  size_t colon = line.find(':');
  if (colon == absl::string_view::npos || colon == 0) return n;
  absl::string_view key = absl::StripAsciiWhitespace(line.substr(0, colon));
  absl::string_view value = absl::StripAsciiWhitespace(line.substr(colon + 1));
  t->headers.emplace_back(std::string(key), std::string(value));
  return n;
}

absl::Status openBodyFile(Transfer* t) {
  t->fd = ::open(t->path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (t->fd < 0) return errnoError(errno, absl::StrCat("open ", t->path->string()));
  return absl::OkStatus();
}

// Chooses, once per answer, whether its body goes to the file: only a 2xx body does. Redirect
// bodies never arrive here (libcurl skips them when following).
bool decideBody(Transfer* t) {
  long status = 0;
  lib().easyGetinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status == t->decidedStatus) return true;
  t->decidedStatus = status;
  t->keepBody = status >= 200 && status < 300;
  if (!t->keepBody) return true;
  if (t->fd < 0) {
    t->fileError = openBodyFile(t);
    if (!t->fileError.ok()) return false;
  }
  t->total = announcedLength(t->curl);
  if (*t->progress) (*t->progress)(0, t->total);
  t->overLimit = t->total > t->maxBytes;
  return !t->overLimit;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (!decideBody(t)) return 0;
  if (!t->keepBody) return n;
  // Cut before the first byte past the limit reaches the file, announced length or not.
  if (t->received + static_cast<int64_t>(n) > t->maxBytes) {
    t->overLimit = true;
    return 0;
  }
  size_t written = 0;
  while (written < n) {
    ssize_t w = ::write(t->fd, data + written, n - written);
    if (w < 0) {
      if (errno == EINTR) continue;
      t->fileError = errnoError(errno, absl::StrCat("write ", t->path->string()));
      return 0;  // anything but n makes libcurl stop with CURLE_WRITE_ERROR
    }
    written += static_cast<size_t>(w);
  }
  t->received += static_cast<int64_t>(n);
  if (*t->progress) (*t->progress)(t->received, t->total);
  return n;
}

size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

int onTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->stop.stop_requested() ? 1 : 0;
}

absl::Status transferError(CURLcode code, const char* errbuf, const char* method,
                           const std::string& url) {
  std::string text = errbuf[0] != '\0' ? std::string(errbuf) : lib().easyStrerror(code);
  std::string msg = absl::StrCat(method, " ", url, ": ", text);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return absl::DeadlineExceededError(msg);
    case CURLE_ABORTED_BY_CALLBACK:
      return absl::CancelledError(msg);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return absl::InvalidArgumentError(msg);
    default:
      return absl::UnavailableError(msg);
  }
}

// The options every request shares.
absl::Status setCommon(CURL* curl, const std::string& url, const std::string& userAgent,
                       absl::Duration limit, Transfer* t, char* errbuf) {
  int64_t ms = absl::ToInt64Milliseconds(limit);
  if (ms < 1) ms = 1;
  bool ok = lib().easySetopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_ERRORBUFFER, errbuf) == CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(ms)) == CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, allowedRedirectProtocols(url)) ==
                CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_HEADERDATA, t) == CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_XFERINFOFUNCTION, onTransferInfo) == CURLE_OK &&
            lib().easySetopt(curl, CURLOPT_XFERINFODATA, t) == CURLE_OK &&
            // A transfer stopped during its name lookup ends at once: libcurl leaves the lookup
            // thread to finish by itself instead of joining it, which takes as long as the
            // system's resolver (seconds when the network is gone).
            lib().easySetopt(curl, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK;
  if (!ok) return absl::InternalError("libcurl rejected a request option");
  return absl::OkStatus();
}

HttpResponse finishResponse(CURL* curl, Transfer* t) {
  HttpResponse resp;
  long status = 0;
  lib().easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  resp.status = static_cast<int>(status);
  resp.contentLength = announcedLength(curl);
  resp.headers = std::move(t->headers);
  return resp;
}

// Runs the transfer on a multi handle of its own so that a stop request wakes the wait for the
// network at once; on the easy interface it would be noticed only at libcurl's next progress
// call, up to a second later on a silent connection.
CURLcode performStoppable(CURL* curl, const std::stop_token& stop) {
  CURLM* multi = lib().multiInit();
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  if (lib().multiAddHandle(multi, curl) != CURLM_OK) {
    lib().multiCleanup(multi);
    return CURLE_FAILED_INIT;
  }
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  {
    std::stop_callback wake(stop, [multi] { lib().multiWakeup(multi); });
    for (;;) {
      if (stop.stop_requested()) break;
      int running = 0;
      if (lib().multiPerform(multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      int queued = 0;
      bool done = false;
      while (CURLMsg* msg = lib().multiInfoRead(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          result = msg->data.result;
          done = true;
        }
      }
      if (done) break;
      // libcurl shortens the wait to its own next timeout.
      if (lib().multiPoll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
  }
  lib().multiRemoveHandle(multi, curl);
  lib().multiCleanup(multi);
  return result;
}

absl::StatusOr<EasyHandle> newHandle() {
  absl::StatusOr<const CurlLibrary*> library = curlLibrary();
  if (!library.ok()) return library.status();
  EasyHandle h((*library)->easyInit());
  if (!h) return absl::InternalError("curl_easy_init failed");
  return h;
}

}  // namespace

CurlHttpClient::CurlHttpClient(std::string userAgent) : userAgent_(std::move(userAgent)) {}

absl::StatusOr<HttpResponse> CurlHttpClient::head(const std::string& url, absl::Duration limit,
                                                  std::stop_token stop) {
  absl::StatusOr<EasyHandle> h = newHandle();
  if (!h.ok()) return h.status();
  CURL* curl = h->get();
  Transfer t;
  t.curl = curl;
  t.stop = stop;
  char errbuf[CURL_ERROR_SIZE] = {};
  if (absl::Status st = setCommon(curl, url, userAgent_, limit, &t, errbuf); !st.ok()) return st;
  if (lib().easySetopt(curl, CURLOPT_NOBODY, 1L) != CURLE_OK ||
      lib().easySetopt(curl, CURLOPT_WRITEFUNCTION, discardBody) != CURLE_OK) {
    return absl::InternalError("libcurl rejected a request option");
  }
  CURLcode rc = performStoppable(curl, t.stop);
  if (rc != CURLE_OK) return transferError(rc, errbuf, "HEAD", url);
  return finishResponse(curl, &t);
}

absl::StatusOr<HttpResponse> CurlHttpClient::getToFile(const std::string& url,
                                                       const std::filesystem::path& path,
                                                       absl::Duration limit, int64_t maxBytes,
                                                       const HttpProgress& progress,
                                                       std::stop_token stop) {
  absl::StatusOr<EasyHandle> h = newHandle();
  if (!h.ok()) return h.status();
  CURL* curl = h->get();
  Transfer t;
  t.curl = curl;
  t.stop = std::move(stop);
  t.path = &path;
  t.progress = &progress;
  t.maxBytes = maxBytes;
  char errbuf[CURL_ERROR_SIZE] = {};
  if (absl::Status st = setCommon(curl, url, userAgent_, limit, &t, errbuf); !st.ok()) return st;
  if (lib().easySetopt(curl, CURLOPT_HTTPGET, 1L) != CURLE_OK ||
      lib().easySetopt(curl, CURLOPT_WRITEFUNCTION, onBody) != CURLE_OK ||
      lib().easySetopt(curl, CURLOPT_WRITEDATA, &t) != CURLE_OK) {
    return absl::InternalError("libcurl rejected a request option");
  }
  CURLcode rc = performStoppable(curl, t.stop);
  // A 2xx answer with an empty body never reached onBody: it still yields an (empty) file.
  if (rc == CURLE_OK && t.fd < 0 && t.decidedStatus == 0 && !decideBody(&t)) {
    rc = CURLE_WRITE_ERROR;
  }

  absl::Status result;
  if (t.overLimit) {
    result = absl::OutOfRangeError(
        absl::StrCat("GET ", url, ": the body is longer than ", maxBytes, " bytes"));
  } else if (rc == CURLE_WRITE_ERROR && !t.fileError.ok()) {
    result = t.fileError;
  } else if (rc != CURLE_OK) {
    result = transferError(rc, errbuf, "GET", url);
  }
  if (t.fd >= 0 && ::close(t.fd) != 0 && result.ok()) {
    result = errnoError(errno, absl::StrCat("close ", path.string()));
  }
  if (!result.ok()) return result;
  return finishResponse(curl, &t);
}

}  // namespace mirkle
