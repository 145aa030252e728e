/*
 * Carries a message key and its arguments inside an absl::Status, so that an error can be shown
 * later in whatever language is then current. localizedError stores the source-language text as
 * the status message and the key and arguments as a JSON payload. errText decodes that payload and
 * formats the message afresh, and falls back to the plain status message when there is no usable
 * payload.
 */
#include "locales/apperr.h"

#include <nlohmann/json.hpp>

#include "absl/strings/cord.h"
#include "absl/strings/str_cat.h"
#include "absl/time/civil_time.h"
#include "absl/types/optional.h"

namespace mirkle::locales {
namespace {

// Payload form: {"key": "errRemoteStatus", "args": {"code": 503, "err": "text",
// "day": {"date": "2026-12-15"}}}. Dates are tagged so they come back as dates, not texts.
std::string encodePayload(std::string_view key, const MessageArgs& args) {
  nlohmann::json doc;
  doc["key"] = std::string(key);
  // Starting from an explicit object keeps "args" an object when there are no arguments; a default
  // value would be written as null.
  nlohmann::json& out = doc["args"] = nlohmann::json::object();
  for (const auto& [name, value] : args) {
    if (const auto* n = std::get_if<int64_t>(&value)) {
      out[name] = *n;
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      out[name] = *s;
    } else if (const auto* d = std::get_if<absl::CivilDay>(&value)) {
      out[name] = {{"date", absl::FormatCivilTime(*d)}};
    }
  }
  // Argument texts come from outside (file names, error texts) and may not be valid UTF-8.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<LocalizedErrorInfo> decodePayload(const std::string& payload) {
  nlohmann::json doc = nlohmann::json::parse(payload, nullptr, false);
  // With exceptions turned off, parse reports bad JSON as a discarded value. Returning nothing
  // then makes errText use the status's own message.
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto key = doc.find("key");
  if (key == doc.end() || !key->is_string()) return std::nullopt;
  LocalizedErrorInfo info{key->get<std::string>(), {}};
  auto args = doc.find("args");
  if (args == doc.end() || !args->is_object()) return info;
  for (const auto& [name, value] : args->items()) {
    // Values of other kinds, such as fractions, booleans or null, are skipped and the remaining
    // arguments are still used.
    if (value.is_number_integer()) {
      info.args.emplace(name, value.get<int64_t>());
    } else if (value.is_string()) {
      info.args.emplace(name, value.get<std::string>());
    } else if (value.is_object() && value.contains("date") && value["date"].is_string()) {
      absl::CivilDay day;
      if (absl::ParseCivilTime(value["date"].get<std::string>(), &day)) {
        info.args.emplace(name, day);
      }
    }
  }
  return info;
}

}  // namespace

absl::Status localizedError(std::string_view key, MessageArgs args, absl::StatusCode code) {
  // An OK status keeps neither message nor payload, so kOk would lose the error altogether.
  if (code == absl::StatusCode::kOk) code = absl::StatusCode::kUnknown;
  absl::Status status(code, formatMessage(kSourceLanguage, key, args));
  status.SetPayload(kLocalizedErrorPayload, absl::Cord(encodePayload(key, args)));
  return status;
}

std::optional<LocalizedErrorInfo> localizedErrorInfo(const absl::Status& status) {
  absl::optional<absl::Cord> payload = status.GetPayload(kLocalizedErrorPayload);
  if (!payload) return std::nullopt;
  return decodePayload(std::string(*payload));
}

std::string errText(const absl::Status& status) {
  if (status.ok()) return "";
  if (std::optional<LocalizedErrorInfo> info = localizedErrorInfo(status)) {
    return message(info->key, info->args);
  }
  return std::string(status.message());
}

absl::Status wrapError(const absl::Status& inner, std::string_view context) {
  if (inner.ok()) return inner;
  absl::Status outer(inner.code(), absl::StrCat(absl::string_view(context.data(), context.size()),
                                                ": ", inner.message()));
  // A newly built status has no payloads, so each is copied over. For a localized error the
  // context then shows in message() but not in errText, which prefers the payload.
  inner.ForEachPayload([&outer](absl::string_view url, const absl::Cord& payload) {
    outer.SetPayload(url, payload);
  });
  return outer;
}

}  // namespace mirkle::locales
