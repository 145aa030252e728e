#pragma once

// Card art for the tests and benchmarks: generated PNGs with card-like content and optional
// white frames, and a real HTTP server on 127.0.0.1 that serves them under the art endpoint's
// path form with faults (status codes, slow answers, dropped connections).

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "data/local_http_server.h"
#include "images/png_scale.h"

namespace mirkle::testing {

// Opaque art with colour everywhere (no pixel is white) and a `frame` of pure white pixels
// around it. `seed` varies the content so files differ.
inline RgbaImage makeArt(int width, int height, int frame = 0, uint32_t seed = 1) {
  RgbaImage img;
  img.width = width;
  img.height = height;
  img.pixels.resize(static_cast<size_t>(width) * height * 4);
  uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &img.pixels[(static_cast<size_t>(y) * width + x) * 4];
      bool inFrame = x < frame || y < frame || x >= width - frame || y >= height - frame;
      if (inFrame) {
        p[0] = p[1] = p[2] = p[3] = 255;
        continue;
      }
      noise = noise * 1664525u + 1013904223u;
      // A soft gradient with some grain, like painted art; kept below the white threshold.
      p[0] = static_cast<uint8_t>((x * 200 / std::max(1, width) + (noise >> 28)) % 230);
      p[1] = static_cast<uint8_t>((y * 180 / std::max(1, height) + (noise >> 27) % 16) % 230);
      p[2] = static_cast<uint8_t>(((x + y + static_cast<int>(seed)) * 3) % 230);
      p[3] = 255;
    }
  }
  return img;
}

inline std::string encodeOrDie(const RgbaImage& img) {
  absl::StatusOr<std::string> png = encodePNG(RgbaView::of(img));
  if (!png.ok()) std::abort();
  return *std::move(png);
}

inline std::string artPNG(int width, int height, int frame = 0, uint32_t seed = 1) {
  return encodeOrDie(makeArt(width, height, frame, seed));
}

// One served card.
struct ServedArt {
  std::string body;
  int status = 200;
  int delayMs = 0;    // before the answer
  bool drop = false;  // hang up halfway through the body
};

class ArtServer {
 public:
  ArtServer() {
    srv_.server().Get(
        R"(/v1/orig/([^/]+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
          const std::string id = req.matches[1];
          int now = ++concurrent_;
          int seen = maxConcurrent_.load();
          while (now > seen && !maxConcurrent_.compare_exchange_weak(seen, now)) {
          }
          ServedArt art;
          bool known = false;
          {
            std::lock_guard lock(mu_);
            ++requests_[id];
            if (auto it = arts_.find(id); it != arts_.end()) {
              art = it->second;
              known = true;
            }
          }
          if (art.delayMs > 0) {
            srv_.pause(std::chrono::milliseconds(art.delayMs));
            while (held_ && !srv_.closing())
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          --concurrent_;
          if (!known) {
            res.status = 404;
            res.set_content("Not Found", "text/plain");
            return;
          }
          res.status = art.status;
          if (art.drop) {
            auto body = std::make_shared<std::string>(art.body);
            res.set_content_provider(body->size(), "image/png",
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                       if (offset >= body->size() / 2) return false;  // hang up
                                       return sink.write(body->data(), body->size() / 2);
                                     });
            return;
          }
          res.set_content(art.body, "image/png");
        });
  }

  void serve(const std::string& id, ServedArt art) {
    std::lock_guard lock(mu_);
    arts_[id] = std::move(art);
  }
  void serve(const std::string& id, std::string body, int delayMs = 0) {
    serve(id, ServedArt{std::move(body), 200, delayMs, false});
  }

  int requests(const std::string& id) {
    std::lock_guard lock(mu_);
    auto it = requests_.find(id);
    return it == requests_.end() ? 0 : it->second;
  }
  int totalRequests() {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const auto& [id, count] : requests_) n += count;
    return n;
  }
  int maxConcurrent() const { return maxConcurrent_.load(); }
  // While held, answers with a delay wait past it until release(), so a test that needs
  // requests in flight together gets them however slow the machine.
  void hold() { held_ = true; }
  void release() { held_ = false; }
  // Requests inside their delay right now.
  int waiting() const { return concurrent_.load(); }
  // Polls until `n` requests are inside their delay (at most a minute).
  bool waitForWaiting(int n) const {
    for (int i = 0; i < 12000 && waiting() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return waiting() >= n;
  }
  std::string endpoint() const { return srv_.base(); }

 private:
  LocalHttpServer srv_;
  std::mutex mu_;
  std::map<std::string, ServedArt> arts_;
  std::map<std::string, int> requests_;
  std::atomic<int> concurrent_{0};
  std::atomic<int> maxConcurrent_{0};
  std::atomic<bool> held_{false};
};

}  // namespace mirkle::testing
