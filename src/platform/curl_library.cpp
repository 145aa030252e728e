#include "platform/curl_library.h"

#include <dlfcn.h>

#include <type_traits>

#include "absl/strings/str_cat.h"

namespace mirkle {
namespace {

absl::StatusOr<CurlLibrary> open() {
  // Kept open for the program's life: handles and its global state live in it.
  void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return absl::UnavailableError(absl::StrCat("libcurl: ", dlerror()));
  CurlLibrary c{};
  std::string missing;
  auto find = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
    if (fn == nullptr) absl::StrAppend(&missing, " ", name);
  };
  find(c.globalInit, "curl_global_init");
  find(c.easyInit, "curl_easy_init");
  find(c.easyCleanup, "curl_easy_cleanup");
  find(c.easySetopt, "curl_easy_setopt");
  find(c.easyGetinfo, "curl_easy_getinfo");
  find(c.easyStrerror, "curl_easy_strerror");
  find(c.multiInit, "curl_multi_init");
  find(c.multiCleanup, "curl_multi_cleanup");
  find(c.multiAddHandle, "curl_multi_add_handle");
  find(c.multiRemoveHandle, "curl_multi_remove_handle");
  find(c.multiPerform, "curl_multi_perform");
  find(c.multiPoll, "curl_multi_poll");
  find(c.multiWakeup, "curl_multi_wakeup");
  find(c.multiInfoRead, "curl_multi_info_read");
  if (!missing.empty()) return absl::UnavailableError(absl::StrCat("libcurl lacks", missing));
  // libcurl's global set-up is not thread-safe: it runs once, here, before any handle.
  if (CURLcode code = c.globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return absl::UnavailableError(absl::StrCat("libcurl set-up failed: ", static_cast<int>(code)));
  }
  return c;
}

}  // namespace

absl::StatusOr<const CurlLibrary*> curlLibrary() {
  static const absl::StatusOr<CurlLibrary> library = open();
  if (!library.ok()) return library.status();
  return &*library;
}

}  // namespace mirkle
