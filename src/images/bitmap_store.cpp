#include "images/bitmap_store.h"

#include <system_error>
#include <thread>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/log.h"

namespace mirkle {

BitmapStore::BitmapStore(ImageCache& images, TextureUpload upload)
    : images_(images), shared_(std::make_shared<Shared>()), loaders_(std::make_shared<Loaders>()) {
  shared_->upload = std::move(upload);
}

BitmapStore::~BitmapStore() {
  loaders_->stop.request_stop();
  waitForLoaders();
}

void BitmapStore::SetUpdate(UiUpdate update) {
  std::lock_guard lock(shared_->mu);
  shared_->update = std::move(update);
}

std::optional<Bitmap> BitmapStore::get(std::string_view id) {
  UiUpdate update;
  std::string key(id);
  {
    std::lock_guard lock(shared_->mu);
    if (auto it = shared_->m.find(key); it != shared_->m.end()) return it->second;
    if (shared_->pending.contains(key) || !shared_->update || !isValidCardID(id)) {
      return std::nullopt;
    }
    shared_->pending.insert(key);
    update = shared_->update;
  }
  {
    std::lock_guard lock(loaders_->mu);
    ++loaders_->running;
  }
  try {
    std::thread([&images = images_, shared = shared_, loaders = loaders_, key,
                 update = std::move(update)] {
      load(images, shared, loaders, key, update);
      std::lock_guard lock(loaders->mu);
      --loaders->running;
      loaders->cv.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    // Left pending like any failed load.
    logf("卡牌图加载 {}: {}", key, e.what());
    std::lock_guard lock(loaders_->mu);
    --loaders_->running;
    loaders_->cv.notify_all();
  }
  return std::nullopt;
}

void BitmapStore::warm(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) get(id);
}

int BitmapStore::activeLoaders() const {
  std::lock_guard lock(loaders_->mu);
  return loaders_->running;
}

void BitmapStore::waitForLoaders() const {
  std::unique_lock lock(loaders_->mu);
  loaders_->cv.wait(lock, [this] { return loaders_->running == 0; });
}

void BitmapStore::load(ImageCache& images, const std::shared_ptr<Shared>& shared,
                       const std::shared_ptr<Loaders>& loaders, const std::string& id,
                       const UiUpdate& update) {
  bool damaged = false;
  auto attempt = [&]() -> absl::StatusOr<RgbaImage> {
    if (absl::Status st = images.EnsureLazy(id, loaders->stop.get_token()); !st.ok()) return st;
    absl::StatusOr<std::string> bytes = readFile(images.Path(id), kMaxCachedArtBytes);
    if (!bytes.ok()) return bytes.status();
    absl::StatusOr<RgbaImage> image = decodePNG(*bytes);
    damaged = !image.ok();
    return image;
  };
  absl::StatusOr<RgbaImage> decoded = attempt();
  // A cached file that does not decode was damaged on disk: it goes, and the art is fetched
  // once more.
  if (damaged && !loaders->stop.stop_requested()) {
    images.Discard(id);
    decoded = attempt();
    if (damaged) images.Discard(id);
  }
  if (!decoded.ok()) {
    // A load stopped because the store is going away is no failure of the card.
    if (loaders->stop.stop_requested()) return;
    logf("卡牌图加载 {}: {}", id, decoded.status());
    // Nothing to upload; the redraw alone is harmless, so skip the post.
    return;
  }
  if (loaders->stop.stop_requested()) return;
  // Shared ownership only so the function stays copyable; the pixels go as soon as the
  // texture exists.
  auto pixels = std::make_shared<RgbaImage>(*std::move(decoded));
  update([shared, id, pixels]() mutable {
    absl::StatusOr<Bitmap> bitmap = shared->upload(*pixels);
    pixels.reset();
    if (!bitmap.ok()) {
      logf("卡牌图加载 {}: {}", id, bitmap.status());
      return;
    }
    std::lock_guard lock(shared->mu);
    shared->m.emplace(id, *bitmap);
  });
}

}  // namespace mirkle
