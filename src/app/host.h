#pragma once

// What the app's operations and pages ask of the program around them: the UI thread's queue,
// redraws, background tasks, the clock, the window and the framework's theme, language and
// glyphs. The running program implements it over its desktop; tests take NullHost and override
// only what they watch.

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "platform/geometry.h"

namespace mirkle {

class Host {
 public:
  using Task = std::function<void(std::stop_token)>;

  virtual ~Host() = default;

  using Poster = std::function<void(std::function<void()>)>;

  // Runs `fn` on the UI thread (callable from any thread), then redraws.
  virtual void post(std::function<void()> fn) = 0;
  // The same as a function that stays safe to call once the host is gone (it then drops what
  // it is given), for threads that may outlive the program's wiring, such as a file dialog's.
  virtual Poster poster() = 0;
  // Draws the window again after `delay`; every time asked for is kept.
  virtual void redrawAfter(absl::Duration delay) = 0;
  // Draws the window again within `delay`: for polls that ask on every frame (only the earliest
  // time asked for is kept).
  virtual void redrawWithin(absl::Duration delay) = 0;
  // Starts a short background task that ends when the program does. False when this host runs
  // no tasks: the caller then does the work at once or not at all, as its contract says. A
  // caller that records that its task runs does so before starting it (a task may finish at
  // once) and takes it back when the task was not started.
  virtual bool runTask(Task task) = 0;
  // The clock of the statistics' window of days (tests set it near a midnight).
  virtual absl::Time now() = 0;

  // Window and application commands. Closing asks as the window manager's close button does, and
  // so does what the user chose for it: quits, or hides. Hiding puts the window where the
  // desktop gives a way back: behind the status icon where one shows, else minimised into the
  // task bar.
  virtual void closeWindow() = 0;
  virtual void hideWindow() = 0;
  virtual void minimizeWindow() = 0;
  virtual void zoomWindow() = 0;
  virtual void quit() = 0;
  // Whether the window fills the screen as a maximised window does.
  virtual bool windowMaximized() = 0;
  // The window's areas (interface points) that drag it, and the controls inside them that still
  // take clicks; the shell sets both every frame.
  virtual void setDragAreas(std::vector<platform::Rect> drag,
                            std::vector<platform::Rect> controls) = 0;

  // Hands a theme source ("system", "light", "dark") or a language tag to the framework.
  virtual void applyTheme(const std::string& source) = 0;
  virtual void applyLocale(const std::string& tag) = 0;
  // Hands the window points per interface point, and whether the window manager draws the
  // title bar, to the window.
  virtual void applyInterfaceScale(float scale) = 0;
  virtual void applySystemTitleBar(bool on) = 0;
  // Makes text of these code points drawable (card and player names reach the font atlas).
  virtual void addGlyphs(const std::vector<char32_t>& codePoints) = 0;
  // The same for the large initials of players' names (the avatar's letter).
  virtual void addInitials(const std::vector<char32_t>& codePoints) = 0;
};

// A host that does nothing: no posts, no redraws, no tasks, no window; the real clock.
class NullHost : public Host {
 public:
  void post(std::function<void()>) override {}
  Poster poster() override {
    return [](std::function<void()>) {};
  }
  void redrawAfter(absl::Duration) override {}
  void redrawWithin(absl::Duration) override {}
  bool runTask(Task) override { return false; }
  absl::Time now() override { return absl::Now(); }
  void closeWindow() override {}
  void hideWindow() override {}
  void minimizeWindow() override {}
  void zoomWindow() override {}
  bool windowMaximized() override { return false; }
  void quit() override {}
  void setDragAreas(std::vector<platform::Rect>, std::vector<platform::Rect>) override {}
  void applyTheme(const std::string&) override {}
  void applyLocale(const std::string&) override {}
  void applyInterfaceScale(float) override {}
  void applySystemTitleBar(bool) override {}
  void addGlyphs(const std::vector<char32_t>&) override {}
  void addInitials(const std::vector<char32_t>&) override {}
};

// The host an app record starts with, until the program or a test gives it its own.
Host& nullHost();

}  // namespace mirkle
