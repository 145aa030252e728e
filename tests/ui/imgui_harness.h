#pragma once

#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/theme.h"

namespace mirkle::ui::testing {

// Headless Dear ImGui for widget tests: a context with the default font, a fixed display and
// frame time, and one host window covering the display. No backend: frames are laid out and
// rendered into draw lists that the tests inspect.
class ImGuiHarness : public ::testing::Test {
 protected:
  static constexpr float kFrameSeconds = 1.0f / 64;  // exact in binary: time sums stay exact

  void SetUp() override;
  void TearDown() override;

  // Runs one frame; `draw` runs inside the host window.
  void frame(const std::function<void()>& draw);

  // Moves the mouse, or presses or releases the left button, for the next frame.
  void mouseAt(ImVec2 pos) { ImGui::GetIO().MousePos = pos; }
  void mouseDown(bool down) { ImGui::GetIO().MouseDown[0] = down; }

  // A click at `pos` over three frames (hover, press, release), drawing `draw` each time.
  // Returns in how many of those frames `draw` returned true.
  int click(ImVec2 pos, const std::function<bool()>& draw);

  // The host window's draw list as of the last frame.
  ImDrawList* drawList() const { return drawList_; }

  // Indexes of the vertices of the last frame with exactly this colour.
  std::vector<int> verticesWithColor(Color color) const;

 private:
  ImGuiContext* context_ = nullptr;
  ImDrawList* drawList_ = nullptr;
};

inline ImVec2 centreOf(ImVec2 min, ImVec2 max) {
  return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
}

}  // namespace mirkle::ui::testing
