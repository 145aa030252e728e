// libFuzzer entry for the game log parser: any bytes, cut into lines and fed to both logs, must
// never crash, and whatever match comes out must hold a place in range and a named player.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gamelog/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A fixed wall clock keeps runs reproducible.
  auto parser = mirkle::newGameLogParser([] { return absl::FromUnixSeconds(1'780'000'000); });
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    parser.FeedPower(line);
    parser.FeedScreen(line);
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
  }
  for (const mirkle::bgMatch& m : parser.Take()) {
    if (m.place < 1 || m.place > (m.duos ? 4 : 8)) __builtin_trap();
    if (m.playerName.empty() || m.account != m.playerName) __builtin_trap();
    if (m.heroDbf != 0 || m.friendly || !m.tribes.empty()) __builtin_trap();
  }
  return 0;
}
