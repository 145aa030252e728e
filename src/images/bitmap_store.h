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

// Art files are at most 320 pixels a side; anything far larger in the cache is not ours.
inline constexpr size_t kMaxCachedArtBytes = size_t{8} << 20;

class BitmapStore {
 public:
  // `images` and `upload` must outlive the store.
  BitmapStore(ImageCache& images, TextureUpload upload);
  // Stops loaders still waiting for a fetch and waits for them. Updates already posted stay
  // safe to run.
  ~BitmapStore();
  BitmapStore(const BitmapStore&) = delete;
  BitmapStore& operator=(const BitmapStore&) = delete;

  // Set once the window exists; until then `get` starts nothing.
  void SetUpdate(UiUpdate update);

  // The art of `id` once loaded; otherwise none, and the first call (with the update set and
  // a valid ID) starts its load. Never blocks: two map look-ups under a mutex. An ID whose load
  // failed is not tried again. UI thread.
  std::optional<Bitmap> get(std::string_view id);

  // `get` for each ID, so their art is loading before it is shown.
  void warm(const std::vector<std::string>& ids);

  // How many loader threads are running (for tests and benchmarks).
  int activeLoaders() const;
  // Waits until no loader runs (for tests and benchmarks; not on the UI thread).
  void waitForLoaders() const;

 private:
  // What a posted update needs, kept alive by the update itself: a posted function may run
  // after the store is gone.
  struct Shared {
    TextureUpload upload;
    std::mutex mu;
    std::unordered_map<std::string, Bitmap> m;  // mu; written on the UI thread only
    std::unordered_set<std::string> pending;    // mu; loads started, including failed ones
    UiUpdate update;                            // mu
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

  ImageCache& images_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Loaders> loaders_;
};

}  // namespace mirkle
