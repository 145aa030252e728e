#pragma once

// The real window under X for end-to-end tests: a fresh user-data folder per test, mirkle
// started in this process, and helpers that run its loop, move the pointer and click kit items
// by their registered names.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings_ops.h"
#include "app/startup.h"
#include "locales/catalog_gen.h"
#include "pages/views.h"
#include "platform/frame_capture.h"
#include "ui/item_registry.h"

namespace mirkle::test_support {

namespace fs = std::filesystem;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs an X display (the test command runs xvfb-run)";
    // The process's own temporary folder is unique already; a short name keeps the instance
    // socket's path inside its limit.
    root_ = fs::path(::testing::TempDir()) / "e2e";
    fs::remove_all(root_);
    fs::create_directories(root_ / "config/mirkle");
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    // A home of its own: the game's discovery must not find (or write into) this machine's Wine
    // prefixes.
    fs::create_directories(root_ / "home");
    setenv("HOME", (root_ / "home").c_str(), 1);
    for (const char* place : {"WINEPREFIX", "XDG_DATA_HOME"}) unsetenv(place);
    // Pin the system languages so the "follow the system" case is predictable.
    setenv("LANGUAGE", "en_US", 1);
    fs::create_directories(MIRKLE_SCREENSHOT_DIR);
  }

  void TearDown() override {
    m_.reset();
    ui::setItemRegistryEnabled(false);
    fs::remove_all(root_);
  }

  fs::path settingsPath() const { return root_ / "config/mirkle/settings.json"; }

  // Nothing listens on the discard port: the services fail fast and stay on this machine.
  // The unasked update check and prefetch would draw a frame at a moment of their own, so they
  // wait a day unless a test asks for them.
  void start(std::string endpoint = "http://127.0.0.1:9",
             absl::Duration checksAfter = absl::Hours(24)) {
    auto m = Mirkle::start(mirkleViews(), {.cardDatabase = endpoint,
                                           .art = endpoint,
                                           .updateCheckAfter = checksAfter,
                                           .prefetchAfter = checksAfter});
    ASSERT_TRUE(m.ok()) << m.status();
    m_ = std::move(*m);
    m_->desktop().setCaptureFrames(true);
    ui::setItemRegistryEnabled(true);
    settle();
  }

  App& state() { return m_->state(); }

  // Downloads the card package from the start page's call and waits until the pool is read.
  void downloadPackage() {
    click("button:" + msg::DownloadPackage(), /*settleAfter=*/false);
    ASSERT_TRUE(turnUntil([&] {
      return !state().cards.pool.empty() && state().dataPage.package.status.State == "ready";
    }));
  }
  platform::Desktop& desktop() { return m_->desktop(); }

  // Runs the loop until it has drawn every frame it wanted (animations included).
  void settle() {
    int quiet = 0;
    for (int i = 0; i < 400 && quiet < 3; ++i) {
      quiet = desktop().turn(absl::Milliseconds(15)) ? 0 : quiet + 1;
    }
  }

  // Runs the loop until `done`, for at most a minute of wall time however slow the machine.
  bool turnUntil(const std::function<bool()>& done) {
    const absl::Time until = absl::Now() + absl::Minutes(1);
    while (!done() && absl::Now() < until) desktop().turn(absl::Milliseconds(20));
    return done();
  }

  // The pointer warped to `p` in the window (its own coordinates, whatever the window believes
  // its position on the screen to be).
  void moveTo(ImVec2 p) {
    SDL_WarpMouseInWindow(desktop().window().sdl(), static_cast<int>(p.x), static_cast<int>(p.y));
    settle();
  }

  // An item below the window's bottom edge scrolled up into it, as a user scrolls to reach it:
  // the wheel turned over the page until the item shows whole (a page draws only what shows,
  // so an item far below may not be there at all until then).
  std::optional<ui::ItemRect> scrolledIntoView(const std::string& item) {
    std::optional<ui::ItemRect> r = ui::findItem(item);
    const float h = static_cast<float>(desktop().window().height());
    const float w = static_cast<float>(desktop().window().width());
    for (int i = 0; i < 20 && (!r || r->max.y > h); ++i) {
      wheel({w * 0.6f, h * 0.6f}, 2);
      r = ui::findItem(item);
    }
    return r;
  }

  void click(const std::string& item, bool settleAfter = true) {
    settle();
    std::optional<ui::ItemRect> r = scrolledIntoView(item);
    ASSERT_TRUE(r.has_value()) << "no item " << item << " on screen";
    moveTo(r->center());
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event ev{};
      ev.type = type;
      ev.button.windowID = SDL_GetWindowID(desktop().window().sdl());
      ev.button.button = SDL_BUTTON_LEFT;
      ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      ev.button.clicks = 1;
      ev.button.x = static_cast<int>(r->center().x);
      ev.button.y = static_cast<int>(r->center().y);
      SDL_PushEvent(&ev);
    }
    if (settleAfter) {
      settle();
    } else {
      desktop().turn(absl::Milliseconds(20));
    }
  }

  // A key pressed and released, as the keyboard sends it.
  void pressKey(SDL_Scancode code) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event ev{};
      ev.type = type;
      ev.key.windowID = SDL_GetWindowID(desktop().window().sdl());
      ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      ev.key.keysym.scancode = code;
      ev.key.keysym.sym = SDL_GetKeyFromScancode(code);
      SDL_PushEvent(&ev);
      // ImGui sees a key down and its release in separate frames.
      desktop().turn(absl::Milliseconds(20));
    }
    settle();
  }

  // Text typed into the focused field.
  void typeText(const std::string& text) {
    SDL_Event ev{};
    ev.type = SDL_TEXTINPUT;
    ev.text.windowID = SDL_GetWindowID(desktop().window().sdl());
    text.copy(ev.text.text, sizeof(ev.text.text) - 1);
    SDL_PushEvent(&ev);
    settle();
  }

  // The mouse wheel turned by `notches` (positive: towards the user, scrolling down) at `at`.
  void wheel(ImVec2 at, int notches) {
    moveTo(at);
    // The backend reads one notch from each event.
    for (int i = 0; i < std::abs(notches); ++i) {
      SDL_Event ev{};
      ev.type = SDL_MOUSEWHEEL;
      ev.wheel.windowID = SDL_GetWindowID(desktop().window().sdl());
      ev.wheel.y = notches > 0 ? -1 : 1;
      SDL_PushEvent(&ev);
      desktop().turn(absl::Milliseconds(5));
    }
    settle();
  }

  // The pointer over the item `cell` (a card's cell or thumbnail): the detail of card `id` shows
  // whole inside the window and clear of the cell.
  void expectWholeTooltip(const std::string& cell, const std::string& id) {
    const std::optional<ui::ItemRect> c = ui::findItem(cell);
    ASSERT_TRUE(c.has_value()) << cell;
    moveTo(c->center());
    const std::optional<ui::ItemRect> t = ui::findItem("tooltip:" + id);
    ASSERT_TRUE(t.has_value()) << "no detail over " << cell;
    const float w = static_cast<float>(desktop().window().width());
    const float h = static_cast<float>(desktop().window().height());
    EXPECT_TRUE(t->min.x >= 0 && t->min.y >= 0 && t->max.x <= w && t->max.y <= h)
        << cell << ": detail at " << t->min.x << "," << t->min.y << " to " << t->max.x << ","
        << t->max.y << " in a window of " << w << "×" << h;
    const bool overlaps =
        t->min.x < c->max.x && t->max.x > c->min.x && t->min.y < c->max.y && t->max.y > c->min.y;
    EXPECT_FALSE(overlaps) << cell << ": the detail covers its cell";
  }

  // How many replacement marks the last frame drew: the fallback glyph of every font, found by
  // its place in the atlas among the frame's vertices. A character missing from the atlas draws
  // one; nothing else does.
  int replacementGlyphsDrawn() {
    const ImDrawData* frame = ImGui::GetDrawData();
    if (frame == nullptr) return 0;
    std::vector<ImVec2> marks;
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
      if (font->FallbackGlyph != nullptr && font->FallbackGlyph->Visible) {
        marks.push_back({font->FallbackGlyph->U0, font->FallbackGlyph->V0});
      }
    }
    int drawn = 0;
    for (int l = 0; l < frame->CmdListsCount; ++l) {
      for (const ImDrawVert& v : frame->CmdLists[l]->VtxBuffer) {
        for (const ImVec2& m : marks) drawn += v.uv.x == m.x && v.uv.y == m.y ? 1 : 0;
      }
    }
    return drawn;
  }

  void screenshot(const std::string& name) {
    ASSERT_TRUE(
        platform::writePng(fs::path(MIRKLE_SCREENSHOT_DIR) / (name + ".png"), desktop().lastFrame())
            .ok());
  }

  // A screenshot of the window as it is now in each theme and interface language, named
  // `name`_<theme>_<language>; light and English again after.
  void screenshotsInEveryLook(const std::string& name) {
    for (const char* theme : {"light", "dark"}) {
      setTheme(state(), theme);
      for (const char* language : {"en", "zh-Hans", "ja"}) {
        setLanguage(state(), language);
        settle();
        screenshot(name + "_" + theme + "_" + language);
      }
    }
    setTheme(state(), "light");
    setLanguage(state(), "en");
    settle();
  }

  // A pixel of the sidebar below its entries: the panel background.
  uint32_t sidebarPixel() { return desktop().lastFrame().rgbAt(110, 560); }

  nlohmann::json savedSettings() {
    std::ifstream in(settingsPath());
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str(), nullptr, false);
  }

  fs::path root_;
  std::unique_ptr<Mirkle> m_;
};

}  // namespace mirkle::test_support
