#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/host.h"

namespace mirkle::test_support {

// A host whose parts a test sets as functions, to run posts and tasks its own way or to record
// what the app asked for; a part left unset does nothing, as NullHost's.
class CallbackHost : public NullHost {
 public:
  std::function<void(std::function<void()>)> onPost;
  std::function<void(Task)> onRunTask;  // set: tasks are started
  std::function<void(absl::Duration)> onRedrawAfter;
  std::function<void(const std::string&)> onApplyTheme, onApplyLocale;
  std::function<void(const std::vector<char32_t>&)> onAddGlyphs;

  void post(std::function<void()> fn) override {
    if (onPost) onPost(std::move(fn));
  }
  Poster poster() override {
    return [this](std::function<void()> fn) { post(std::move(fn)); };
  }
  bool runTask(Task task) override {
    if (!onRunTask) return false;
    onRunTask(std::move(task));
    return true;
  }
  void redrawAfter(absl::Duration delay) override {
    if (onRedrawAfter) onRedrawAfter(delay);
  }
  void applyTheme(const std::string& source) override {
    if (onApplyTheme) onApplyTheme(source);
  }
  void applyLocale(const std::string& tag) override {
    if (onApplyLocale) onApplyLocale(tag);
  }
  void addGlyphs(const std::vector<char32_t>& codePoints) override {
    if (onAddGlyphs) onAddGlyphs(codePoints);
  }
};

}  // namespace mirkle::test_support
