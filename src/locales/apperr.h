#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "absl/status/status.h"
#include "locales/catalog.h"

namespace mirkle::locales {

// The payload type URL under which a status carries its message key and arguments.
inline constexpr char kLocalizedErrorPayload[] = "mirkle/localizedError";

// An error meant for the user: a status whose message is the text of `key` in the source
// language (what log lines show) and whose payload keeps `key` and `args`, so errText can show
// the text in the interface language. `code` lets a caller say what kind of failure it is.
absl::Status localizedError(std::string_view key, MessageArgs args = {},
                            absl::StatusCode code = absl::StatusCode::kUnknown);

struct LocalizedErrorInfo {
  std::string key;
  MessageArgs args;
};

// The key and arguments a status carries, if it (or an error it wraps) is a localizedError.
std::optional<LocalizedErrorInfo> localizedErrorInfo(const absl::Status& status);

// The text to show for `status`: "" when it is OK; the localized message in the current
// interface language when it carries one; else the status's own message.
std::string errText(const absl::Status& status);

// `inner` with "context: " in front of its message, same code, payloads kept (so errText still
// finds a localized error inside). OK stays OK.
absl::Status wrapError(const absl::Status& inner, std::string_view context);

}  // namespace mirkle::locales
