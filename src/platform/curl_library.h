#pragma once

#include <curl/curl.h>

#include "absl/status/statusor.h"

namespace mirkle {

// libcurl, opened when the first request is made rather than linked: it and the libraries it
// needs (TLS, HTTP/2, IDN, LDAP, Kerberos, SSH) are a third of what the program loads, and the
// dynamic linker's work on them came before the first frame, which makes no request.
struct CurlLibrary {
  decltype(&curl_global_init) globalInit;
  decltype(&curl_easy_init) easyInit;
  decltype(&curl_easy_cleanup) easyCleanup;
  decltype(&curl_easy_setopt) easySetopt;
  decltype(&curl_easy_getinfo) easyGetinfo;
  decltype(&curl_easy_strerror) easyStrerror;
  decltype(&curl_multi_init) multiInit;
  decltype(&curl_multi_cleanup) multiCleanup;
  decltype(&curl_multi_add_handle) multiAddHandle;
  decltype(&curl_multi_remove_handle) multiRemoveHandle;
  decltype(&curl_multi_perform) multiPerform;
  decltype(&curl_multi_poll) multiPoll;
  decltype(&curl_multi_wakeup) multiWakeup;
  decltype(&curl_multi_info_read) multiInfoRead;
};

// The library, opened and globally set up once, from any thread; an error when it is not
// installed or lacks a function.
absl::StatusOr<const CurlLibrary*> curlLibrary();

}  // namespace mirkle
