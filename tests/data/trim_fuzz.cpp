// libFuzzer entry for the card list trimming: any bytes must trim or fail with a value, never
// crash; what trims must keep the package's and the board minions' invariants, and the shared
// decode must agree with the two separate calls.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/trim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // No minimum counts, so small inputs reach the validation and the sort.
  const mirkle::TrimThresholds none{0, 0, 0};
  absl::StatusOr<mirkle::TrimmedPackage> package = mirkle::trimPackage(bytes, none);
  const mirkle::HeroArchive archive = mirkle::trimHeroArchive(bytes);
  // Board ids in each form a recorded board has: plain, golden "<id>_G", and the bare suffix.
  static const std::vector<std::string> kBoardIDs = {"A", "B_G", "_G", "TB_BaconUps_1"};
  absl::StatusOr<mirkle::TrimmedCards> both = mirkle::trimCards(bytes, none, kBoardIDs);
  if (package.ok() != both.ok()) __builtin_trap();
  if (!package.ok()) return 0;
  if (both->archive != archive || both->package.pool != package->pool) __builtin_trap();
  for (const mirkle::Minion& m : package->pool) {
    if (m.ID.empty() || m.Name.empty() || m.TechLevel < 1 || m.TechLevel > 7) __builtin_trap();
    if (!m.Race.empty() && m.Races.empty()) __builtin_trap();
  }
  const bool sorted =
      std::is_sorted(package->pool.begin(), package->pool.end(), [](const auto& a, const auto& b) {
        return a.TechLevel != b.TechLevel ? a.TechLevel < b.TechLevel : a.Name < b.Name;
      });
  if (!sorted) __builtin_trap();
  const std::vector<mirkle::Minion>& board = both->boardMinions;
  for (size_t i = 0; i < board.size(); ++i) {
    if (board[i].ID.empty() || board[i].Name.empty()) __builtin_trap();
    if (i > 0 && !(board[i - 1].ID < board[i].ID)) __builtin_trap();  // sorted, no ID twice
    if (!board[i].Race.empty() && board[i].Races.empty()) __builtin_trap();
  }
  for (const mirkle::Hero& h : archive.Heroes) {
    if (h.ID.empty() || h.ID.find("_SKIN_") != std::string_view::npos) __builtin_trap();
  }
  return 0;
}
