/*
 * Gives each test its own ImGui context and runs whole frames in it without a window system or
 * renderer. Input set between frames is seen by the next one, which is how a click becomes three
 * frames.
 */
#include "imgui_harness.h"

#include "ui/animation.h"
#include "ui/glide.h"

namespace mirkle::ui::testing {

void ImGuiHarness::SetUp() {
  context_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // A null name keeps ImGui from loading or saving a settings file.
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(800, 600);
  io.DeltaTime = kFrameSeconds;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // Fetching the pixels builds the font atlas, which no backend does here; the pixels themselves
  // go unused.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  resetAnimations();
  resetGlides();
  setCurrentTheme(baseTheme(false));
}

void ImGuiHarness::TearDown() {
  ImGui::DestroyContext(context_);
  resetAnimations();
  resetGlides();
}

void ImGuiHarness::frame(const std::function<void()>& draw) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin(
      "host", nullptr,
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  drawList_ = ImGui::GetWindowDrawList();
  if (draw) draw();
  ImGui::End();
  ImGui::Render();
}

int ImGuiHarness::click(ImVec2 pos, const std::function<bool()>& draw) {
  int clicks = 0;
  const auto step = [&] { frame([&] { clicks += draw() ? 1 : 0; }); };
  mouseAt(pos);
  // Starting released makes the second frame a fresh press.
  mouseDown(false);
  step();
  mouseDown(true);
  step();
  mouseDown(false);
  step();
  return clicks;
}

std::vector<int> ImGuiHarness::verticesWithColor(Color color) const {
  std::vector<int> out;
  // Alpha counts too, so faded fringe vertices do not match.
  for (int i = 0; i < drawList_->VtxBuffer.Size; ++i) {
    if (drawList_->VtxBuffer[i].col == color) out.push_back(i);
  }
  return out;
}

}  // namespace mirkle::ui::testing
