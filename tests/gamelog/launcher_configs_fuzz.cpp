// libFuzzer entry for the launchers' files that name Wine prefixes: any bytes read as a Steam
// library list and as a Lutris game configuration must never crash, and no value found is longer
// than the text it came from (quotes and escapes only ever shorten it).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gamelog/launcher_configs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const std::string& path : mirkle::gamelog::steamLibraryPaths(input)) total += path.size();
  if (total > input.size()) __builtin_trap();
  if (mirkle::gamelog::lutrisGamePrefix(input).size() > input.size()) __builtin_trap();
  return 0;
}
