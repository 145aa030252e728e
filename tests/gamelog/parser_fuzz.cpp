// libFuzzer entry for the game log parser: any bytes, cut into lines and fed to both logs, must
// never crash, and whatever match comes out must hold a place in range and a named player. The
// live model listens beside it and is read now and then; it must not crash either.
// Every line also goes through the hand-written scanners beside the expressions they stand for;
// any difference in match or capture is a crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gamelog/line_scan.h"
#include "gamelog/live_game.h"
#include "gamelog/parser.h"

namespace {

void checkScanners(std::string_view text) {
  using namespace mirkle::linescan;
  for (LogPattern p : kScannedPatterns) {
    auto want = reMatch(p, text);
    auto got = scanAs(p, text);
    if (want.has_value() != got.has_value()) __builtin_trap();
    for (size_t i = 0; want && i < want->size(); ++i) {
      std::string_view w = (*want)[i], g = (*got)[i];
      if (w.size() != g.size() || (!w.empty() && w.data() != g.data())) __builtin_trap();
    }
  }
  if (auto parts = scanLine(text)) {
    if (stampTimeOfDay(parts->stamp) != stampTimeOfDayGeneral(parts->stamp)) __builtin_trap();
  }
}

void checkLive(const mirkle::LiveGameState& s) {
  if (!s.battlegrounds && !s.players.empty()) __builtin_trap();
  for (const auto& p : s.players) {
    if (p.health < 0 || p.playerID <= 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The whole input too: unlike lines, it may hold "\n".
  checkScanners(bytes);
  // A fixed wall clock keeps runs reproducible.
  auto parser = mirkle::newGameLogParser([] { return absl::FromUnixSeconds(1'780'000'000); });
  mirkle::LiveGame live(parser);
  size_t lines = 0;
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    checkScanners(line);
    parser.feedPower(line);
    parser.feedScreen(line);
    if (++lines % 64 == 0) checkLive(live.state());
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
  }
  checkLive(live.state());
  for (const mirkle::Match& m : parser.take()) {
    if (m.place < 1 || m.place > (m.duos ? 4 : 8)) __builtin_trap();
    if (m.playerName.empty() || m.account != m.playerName) __builtin_trap();
    if (m.heroDbf != 0 || !m.tribes.empty()) __builtin_trap();
  }
  return 0;
}
