#include "images/bitmap_store.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/log.h"

namespace mirkle {

BitmapStore::BitmapStore(ImageCache& images, TextureUpload upload, std::function<absl::Time()> now)
    : images_(images), shared_(std::make_shared<Shared>()), loaders_(std::make_shared<Loaders>()) {
  shared_->upload = std::move(upload);
  shared_->now = std::move(now);
  // A failed card whose file has just been stored is due at once; the redraw lets a view that
  // shows it ask again.
  images_.setOnStored([weak = std::weak_ptr<Shared>(shared_)](const std::string& id) {
    std::shared_ptr<Shared> shared = weak.lock();
    if (!shared) return;
    UiUpdate update;
    {
      std::lock_guard lock(shared->mu);
      auto it = shared->failed.find(id);
      if (it == shared->failed.end()) return;
      it->second.at = absl::InfinitePast();
      update = shared->update;
    }
    if (update) update([] {});
  });
}

BitmapStore::~BitmapStore() {
  images_.setOnStored(nullptr);
  loaders_->stop.request_stop();
  waitForLoaders();
}

void BitmapStore::setUpdate(UiUpdate update, RedrawAfter redrawAfter) {
  std::lock_guard lock(shared_->mu);
  shared_->update = std::move(update);
  shared_->redrawAfter = std::move(redrawAfter);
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
    if (auto it = shared_->failed.find(key);
        it != shared_->failed.end() && it->second.at > shared_->now()) {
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
    logf("loading card art {}: {}", key, e.what());
    {
      std::lock_guard lock(loaders_->mu);
      --loaders_->running;
      loaders_->cv.notify_all();
    }
    failed(shared_, key, nullptr);
  }
  return std::nullopt;
}

void BitmapStore::warm(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) get(id);
}

void BitmapStore::forgetMissing() {
  std::lock_guard lock(shared_->mu);
  std::erase_if(shared_->failed,
                [](const auto& entry) { return entry.second.at == absl::InfiniteFuture(); });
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
  bool missing = false;  // the host has no such art
  auto attempt = [&]() -> absl::StatusOr<RgbaImage> {
    if (absl::Status st = images.ensureLazy(id, loaders->stop.get_token()); !st.ok()) {
      missing = absl::IsNotFound(st);
      return st;
    }
    absl::StatusOr<std::string> bytes = readFile(images.artPath(id), kMaxCachedArtBytes);
    if (!bytes.ok()) return bytes.status();
    absl::StatusOr<RgbaImage> image = decodePNG(*bytes);
    damaged = !image.ok();
    return image;
  };
  absl::StatusOr<RgbaImage> decoded = attempt();
  // A cached file that does not decode was damaged on disk: it goes, and the art is fetched
  // once more.
  if (damaged && !loaders->stop.stop_requested()) {
    images.discard(id);
    decoded = attempt();
    if (damaged) images.discard(id);
  }
  // A load stopped because the store is going away is no failure of the card.
  if (loaders->stop.stop_requested()) return;
  if (!decoded.ok()) {
    logf("loading card art {}: {}", id, decoded.status());
    failed(shared, id, update, missing);
    return;
  }
  // Shared ownership only so the function stays copyable; the pixels go as soon as the
  // texture exists.
  auto pixels = std::make_shared<RgbaImage>(*std::move(decoded));
  update([shared, id, pixels]() mutable {
    absl::StatusOr<Bitmap> bitmap = shared->upload(*pixels);
    pixels.reset();
    if (!bitmap.ok()) {
      logf("loading card art {}: {}", id, bitmap.status());
      failed(shared, id, nullptr);
      return;
    }
    std::lock_guard lock(shared->mu);
    shared->pending.erase(id);
    shared->failed.erase(id);
    shared->m.emplace(id, *bitmap);
  });
}

void BitmapStore::failed(const std::shared_ptr<Shared>& shared, const std::string& id,
                         const UiUpdate& update, bool missing) {
  absl::Duration backoff;
  {
    std::lock_guard lock(shared->mu);
    shared->pending.erase(id);
    if (missing) {
      // Never due by the clock: only a new package or its file reaching the cache brings it
      // back, so no frame is asked for.
      shared->failed[id] = {.at = absl::InfiniteFuture(), .backoff = kArtRetryMax};
      return;
    }
    auto it = shared->failed.find(id);
    backoff = it == shared->failed.end() ? kArtRetryFirst
                                         : std::min(it->second.backoff * 2, kArtRetryMax);
    shared->failed[id] = {.at = shared->now() + backoff, .backoff = backoff};
  }
  // On the UI thread: the frame that will ask for the card again.
  auto schedule = [shared, backoff] {
    RedrawAfter redrawAfter;
    {
      std::lock_guard lock(shared->mu);
      redrawAfter = shared->redrawAfter;
    }
    if (redrawAfter) redrawAfter(backoff);
  };
  if (update) {
    update(schedule);
  } else {
    schedule();
  }
}

}  // namespace mirkle
