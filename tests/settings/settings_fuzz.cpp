// libFuzzer entry for the settings.json decoder: any bytes must decode or fail cleanly, and
// whatever decodes must survive a write and a second read unchanged.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  absl::StatusOr<mirkle::Settings> decoded = mirkle::decodeSettings(bytes);
  if (!decoded.ok()) return 0;
  absl::StatusOr<mirkle::Settings> again = mirkle::decodeSettings(mirkle::encodeSettings(*decoded));
  if (!again.ok() || !(*again == *decoded)) __builtin_trap();
  return 0;
}
