#pragma once

// Decoded card art for the views. A view asks for a card ID on every frame; the first ask
// starts a loader thread that makes sure the art is cached, reads and decodes it; the texture
// upload and the map insert then run on the UI thread through the posted update, which also
// redraws. Textures stay for the life of the store; decoded pixels are dropped right after
// their upload.
//
// The store knows nothing of the graphics API: it is given a function that turns RGBA pixels
// into a texture handle (OpenGL in the app, a fake in tests).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "images/image_cache.h"
#include "images/png_scale.h"

namespace mirkle {

// A texture on the GPU with the size of its art. `texture` is the graphics API's handle
// (an OpenGL texture name), handed to the views as their image ID.
struct Bitmap {
  uintptr_t texture = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Bitmap&) const = default;
};

// Creates a texture from 8-bit straight-alpha RGBA pixels; called on the UI thread only.
using TextureUpload = std::function<absl::StatusOr<Bitmap>(const RgbaImage&)>;
// Runs a function on the UI thread and redraws the window afterwards.
using UiUpdate = std::function<void(std::function<void()>)>;
// Draws the window again after the given time; called on the UI thread.
using RedrawAfter = std::function<void(absl::Duration)>;

// A card whose art failed to load is asked for again after this, doubling up to the maximum;
// at once when its file reaches the cache (a prefetch or another view fetched it). Art the host
// does not have (NotFound from the fetch) is not asked for again until forgetMissing.
inline constexpr absl::Duration kArtRetryFirst = absl::Seconds(2);
inline constexpr absl::Duration kArtRetryMax = absl::Minutes(1);

// Art files are at most 320 pixels a side; anything far larger in the cache is not ours.
inline constexpr size_t kMaxCachedArtBytes = size_t{8} << 20;

class BitmapStore {
 public:
  // `images` and `upload` must outlive the store; `now` is the clock of the back-off.
  BitmapStore(ImageCache& images, TextureUpload upload,
              std::function<absl::Time()> now = absl::Now);
  // Stops loaders still waiting for a fetch and waits for them. Updates already posted stay
  // safe to run.
  ~BitmapStore();
  BitmapStore(const BitmapStore&) = delete;
  BitmapStore& operator=(const BitmapStore&) = delete;

  // Set once the window exists; until then `get` starts nothing. `redrawAfter` (optional) brings
  // a frame when a failed card is due again, so that a card on screen is retried on an idle
  // window too.
  void setUpdate(UiUpdate update, RedrawAfter redrawAfter = nullptr);

  // The art of `id` once loaded; otherwise none, and the first call (with the update set and
  // a valid ID) starts its load. Never blocks: a few map look-ups under a mutex. An ID whose
  // load failed starts again once its back-off has passed or its file was stored. UI thread.
  std::optional<Bitmap> get(std::string_view id);

  // `get` for each ID, so their art is loading before it is shown.
  void warm(const std::vector<std::string>& ids);

  // A new package may name art the host has now: the cards it did not have are asked for again
  // at their next `get`.
  void forgetMissing();

  // How many loader threads are running (for tests and benchmarks).
  int activeLoaders() const;
  // Waits until no loader runs (for tests and benchmarks; not on the UI thread).
  void waitForLoaders() const;

 private:
  // What a posted update needs, kept alive by the update itself: a posted function may run
  // after the store is gone.
  struct Retry {
    absl::Time at;
    absl::Duration backoff;
  };
  struct Shared {
    TextureUpload upload;
    std::function<absl::Time()> now;
    std::mutex mu;
    std::unordered_map<std::string, Bitmap> m;      // mu; written on the UI thread only
    std::unordered_set<std::string> pending;        // mu; loads running
    std::unordered_map<std::string, Retry> failed;  // mu; when each failed card is due again
    UiUpdate update;                                // mu
    RedrawAfter redrawAfter;                        // mu
  };
  // The loader threads run detached; the store waits for this count to drop to zero.
  struct Loaders {
    std::stop_source stop;
    mutable std::mutex mu;
    mutable std::condition_variable cv;
    int running = 0;  // mu
  };

  static void load(ImageCache& images, const std::shared_ptr<Shared>& shared,
                   const std::shared_ptr<Loaders>& loaders, const std::string& id,
                   const UiUpdate& update);
  // A load that ended without art: the card is due again after its back-off, or, when the host
  // does not have it (`missing`), not until forgetMissing.
  static void failed(const std::shared_ptr<Shared>& shared, const std::string& id,
                     const UiUpdate& update, bool missing = false);

  ImageCache& images_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Loaders> loaders_;
};

}  // namespace mirkle
