#include "gamelog/scan_state.h"

#include <nlohmann/json.hpp>

#include "absl/strings/str_cat.h"
#include "matches/records.h"
#include "platform/atomic_file.h"

namespace mirkle::gamelog {
namespace {

// Loading accepts this number only, so raising it makes every file saved under the old one
// unreadable.
constexpr int kSchema = 1;
// Room for thousands of pending matches: a run whose archive cannot be written keeps them all.
constexpr size_t kMaxStateFile = 32 << 20;

nlohmann::json toJSON(const ScannedFile& f) {
  return {{"path", f.path},
          {"device", f.at.device},
          {"inode", f.at.inode},
          {"offset", f.at.offset},
          {"headHash", f.at.headHash},
          {"headLength", f.at.headLength},
          {"dated", f.clock.set},
          {"day", absl::FormatCivilTime(f.clock.day)},
          {"lastNanos", absl::ToInt64Nanoseconds(f.clock.last)}};
}

ScannedFile fromJSON(const nlohmann::json& j) {
  ScannedFile f;
  f.path = j.at("path").get<std::string>();
  f.at.device = j.at("device").get<uint64_t>();
  f.at.inode = j.at("inode").get<uint64_t>();
  f.at.offset = j.at("offset").get<int64_t>();
  f.at.headHash = j.at("headHash").get<uint64_t>();
  f.at.headLength = j.at("headLength").get<int64_t>();
  if (f.at.offset < 0 || f.at.headLength < 0 || f.at.headLength > kLogHeadBytes) {
    throw std::out_of_range("bad position");
  }
  f.clock.set = j.at("dated").get<bool>();
  if (!absl::ParseCivilTime(j.at("day").get<std::string>(), &f.clock.day)) {
    throw std::out_of_range("bad day");
  }
  f.clock.last = absl::Nanoseconds(j.at("lastNanos").get<int64_t>());
  return f;
}

}  // namespace

bool operator==(const ScannedFile& a, const ScannedFile& b) {
  return a.path == b.path && a.at == b.at && a.clock.set == b.clock.set &&
         a.clock.day == b.clock.day && a.clock.last == b.clock.last;
}

absl::StatusOr<LogScanState> loadLogScanState(const std::filesystem::path& path) {
  absl::StatusOr<std::string> text = readFile(path, kMaxStateFile);
  if (!text.ok()) return text.status();
  try {
    const nlohmann::json j = nlohmann::json::parse(*text);
    if (j.at("schema").get<int>() != kSchema) {
      return absl::InvalidArgumentError(absl::StrCat(path.string(), ": unknown schema"));
    }
    LogScanState state{.power = fromJSON(j.at("power")), .screen = fromJSON(j.at("screen"))};
    if (auto it = j.find("pending"); it != j.end()) {
      absl::StatusOr<MatchesBackup> pending = decodeMatchesBackup(it->dump());
      if (!pending.ok()) return pending.status();
      for (const MatchFileRecord& r : pending->matches) {
        // Matches of this machine's logs, shown in the local zone like any other scanned one.
        Match m = r.match();
        m.startOffset.reset();
        state.pending.push_back(std::move(m));
      }
    }
    return state;
  } catch (const std::exception& e) {
    return absl::InvalidArgumentError(absl::StrCat(path.string(), ": ", e.what()));
  }
}

absl::Status saveLogScanState(const std::filesystem::path& path, const LogScanState& state) {
  nlohmann::json j = {
      {"schema", kSchema}, {"power", toJSON(state.power)}, {"screen", toJSON(state.screen)}};
  if (!state.pending.empty()) {
    // In the archive's own format, so a match reads back exactly as the archive would hold it.
    absl::StatusOr<std::string> pending =
        exportMatchesBackup(state.pending, absl::Now(), absl::LocalTimeZone());
    if (!pending.ok()) return pending.status();
    j["pending"] = nlohmann::json::parse(*pending);
  }
  return writeFileAtomic(path, j.dump(2) + "\n");
}

}  // namespace mirkle::gamelog
