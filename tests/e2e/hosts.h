#pragma once

// The card database and the art host on 127.0.0.1 for the window tests, in one server.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "data/local_http_server.h"
#include "images/png_scale.h"
#include "support/card_list.h"
#include "support/fixtures.h"

namespace mirkle::test_support {

// The real card list when the shared fixtures are there, else one made here.
inline std::shared_ptr<const std::string> servedCards() {
  constexpr char kReal[] = "cards/cards.bg-real.big.enUS.json";
  if (test_support::haveSharedFixture(kReal)) {
    return std::make_shared<const std::string>(
        test_support::readFixtureFile(test_support::sharedFixturePath(kReal)));
  }
  nlohmann::json cards = test_support::cardList(260, 58, 111);
  for (auto& card : cards) {
    card["text"] = "<b>Battlecry:</b> Give a friendly minion +2/+2.";
    // The keyword the text names, so that the keyword filter has something to offer.
    if (card.contains("isBattlegroundsPoolMinion")) card["mechanics"] = {"BATTLECRY"};
    if (card.contains("battlegroundsHero")) {
      card["id"] = "TB_BaconShop_HERO_" + card["id"].get<std::string>();
      card["type"] = "HERO";
    }
  }
  return std::make_shared<const std::string>(cards.dump());
}

// Card art: a generated picture.
inline std::string artPng() {
  RgbaImage img{.width = 96, .height = 132, .pixels = {}};
  img.pixels.resize(static_cast<size_t>(img.width) * img.height * 4);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
      p[0] = static_cast<uint8_t>(60 + x);
      p[1] = static_cast<uint8_t>(40 + y);
      p[2] = 150;
      p[3] = 255;
    }
  }
  return encodePNG(RgbaView::of(img)).value_or("");
}

// The card database and the art host in one server. The list goes out in slow pieces, with or
// without its length, so that the downloading card can be seen.
class Hosts {
 public:
  explicit Hosts(bool withLength, std::shared_ptr<const std::string> cards = servedCards())
      : cards_(std::move(cards)), art_(artPng()) {
    srv_.server().Get(
        R"(/v1/latest/(\w+)/cards\.json)",
        [this, withLength](const httplib::Request& req, httplib::Response& res) {
          if (req.method == "HEAD") {
            ++heads_;
            if (stall_) {
              holdAnswer();
              return;
            }
          } else {
            ++cardRequests_;
          }
          {
            std::lock_guard lock(mu_);
            if (!lastModified_.empty()) res.set_header("Last-Modified", lastModified_);
          }
          if (failWith_ != 0) {
            res.status = failWith_;
            return;
          }
          auto body = cards_;
          auto piece = [this, body](size_t offset, httplib::DataSink& sink) {
            if (srv_.closing() || (cut_ && offset >= body->size() / 2)) return false;
            srv_.pause(std::chrono::milliseconds(40));
            const size_t n = std::min(body->size() - offset, body->size() / 25 + 1);
            return sink.write(body->data() + offset, n);
          };
          if (withLength) {
            res.set_content_provider(body->size(), "application/json",
                                     [piece](size_t offset, size_t, httplib::DataSink& sink) {
                                       return piece(offset, sink);
                                     });
          } else {
            res.set_chunked_content_provider("application/json",
                                             [body, piece](size_t offset, httplib::DataSink& sink) {
                                               if (offset >= body->size()) {
                                                 sink.done();
                                                 return true;
                                               }
                                               return piece(offset, sink);
                                             });
          }
        });
    srv_.server().Get(R"(/v1/orig/([^/]+)\.png)",
                      [this](const httplib::Request& req, httplib::Response& res) {
                        const std::string id = req.matches[1];
                        if (stall_) {
                          holdAnswer();
                          return;
                        }
                        if (artDelayMs_ > 0) srv_.pause(std::chrono::milliseconds(artDelayMs_));
                        if (id == notPng_) {
                          res.set_content("<html>not a picture</html>", "image/png");
                        } else if (id == truncated_) {
                          res.set_content(art_.substr(0, art_.size() / 2), "image/png");
                        } else if (id == missing_) {
                          res.status = 404;
                        } else {
                          res.set_content(art_, "image/png");
                        }
                      });
  }
  std::string base() const { return srv_.base(); }
  int cardRequests() const { return cardRequests_; }
  // From now on, art and update checks get no answer until the server closes.
  void stall() { stall_ = true; }
  int held() const { return held_; }
  int heads() const { return heads_; }
  // The card list's Last-Modified from now on.
  void lastModified(std::string date) {
    std::lock_guard lock(mu_);
    lastModified_ = std::move(date);
  }
  // From now on the card list breaks off halfway.
  void cutCards() { cut_ = true; }
  // From now on each picture comes after `ms`.
  void slowArt(int ms) { artDelayMs_ = ms; }
  // Set before the first request.
  void failCardsWith(int status) { failWith_ = status; }
  void badArt(std::string notPng, std::string truncated, std::string missing) {
    notPng_ = std::move(notPng);
    truncated_ = std::move(truncated);
    missing_ = std::move(missing);
  }

 private:
  void holdAnswer() {
    ++held_;
    srv_.pause(std::chrono::hours(1));
  }

  std::mutex mu_;
  std::string lastModified_;  // mu_
  std::atomic<bool> cut_{false};
  std::atomic<int> artDelayMs_{0};
  std::atomic<int> heads_{0};
  std::atomic<bool> stall_{false};
  std::atomic<int> held_{0};
  std::atomic<int> failWith_{0};
  std::atomic<int> cardRequests_{0};
  std::string notPng_, truncated_, missing_;
  std::shared_ptr<const std::string> cards_;
  std::string art_;
  testing::LocalHttpServer srv_;  // last: its handlers use the members above
};

}  // namespace mirkle::test_support
