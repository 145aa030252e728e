#include "platform/desktop.h"

#include <SDL_opengl.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <utility>

#include "absl/strings/str_cat.h"
#include "platform/gl_texture.h"
#include "platform/log.h"

namespace mirkle::platform {
namespace {

// ImGui needs a frame or two after an input to settle hover and release states.
constexpr int kFramesAfterInput = 3;
constexpr absl::Duration kRememberFrameDelay = absl::Seconds(1);

// ImGui's SDL backend, while the window has focus on X11, takes the pointer from the global
// pointer position less the window's position as SDL believes it. That belief is stale once a
// window manager reparents, places or moves the window (and, without one, after the first
// click), so every hover would land off by the window's offset. The window's own pointer events
// carry positions relative to the window whatever it believes: the pointer is taken from them,
// and outside the window it is nowhere unless a drag holds it.
void pointerFromWindowEvents(SDL_Window* window, float scale) {
  ImGuiIO& io = ImGui::GetIO();
  int x = 0;
  int y = 0;
  SDL_GetMouseState(&x, &y);
  if (SDL_GetMouseFocus() == window || ImGui::IsAnyMouseDown()) {
    io.MousePos = ImVec2(static_cast<float>(x) / scale, static_cast<float>(y) / scale);
  } else {
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  }
}

}  // namespace

Desktop::Desktop(const DesktopOptions& options)
    : fonts_(options.fontAtlas ? options.fontAtlas : std::make_shared<FontAtlas>(options.fonts)),
      scale_(options.window.contentScale > 0 ? options.window.contentScale : 1) {}

absl::StatusOr<std::unique_ptr<Desktop>> Desktop::create(const DesktopOptions& options) {
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    return absl::UnavailableError(absl::StrCat("SDL: ", SDL_GetError()));
  }
  std::unique_ptr<Desktop> d(new Desktop(options));
  d->wakeEvent_ = SDL_RegisterEvents(1);
  Uint32 wake = d->wakeEvent_;
  d->queue_ = std::make_shared<UiQueue>([wake] {
    SDL_Event ev{};
    ev.type = wake;
    SDL_PushEvent(&ev);
  });

  absl::StatusOr<std::unique_ptr<Window>> win = Window::create(options.window);
  if (!win.ok()) return win.status();
  d->window_ = std::move(*win);

  IMGUI_CHECKVERSION();
  // The context draws with the font atlas, whose fonts may be made before it exists.
  ImGui::CreateContext(d->fonts_->imguiAtlas());
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // window state is ours; ImGui's own layout is not kept
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui_ImplSDL2_InitForOpenGL(d->window_->sdl(), d->window_->glContext());
  ImGui_ImplOpenGL3_Init("#version 150");
  // The backend makes a font texture of its own with its shaders, from the atlas, in RGBA. The
  // atlas texture is made apart, single-channel, so the backend's is made from one texel.
  ImFontAtlas oneTexel;
  oneTexel.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(1));
  oneTexel.TexPixelsAlpha8[0] = 0xFF;
  oneTexel.TexWidth = oneTexel.TexHeight = 1;
  ImFontAtlas* atlas = std::exchange(io.Fonts, &oneTexel);
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  io.Fonts = atlas;
  return d;
}

Desktop::~Desktop() {
  if (window_) {
    window_->rememberFrame();
    deleteTexture(fontTexture_);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    window_.reset();
  }
  SDL_Quit();
}

void Desktop::post(std::function<void()> fn) { queue_->post(std::move(fn)); }

std::function<void(std::function<void()>)> Desktop::poster() {
  // Shares the queue, not the desktop: a service posting late never touches freed memory.
  std::shared_ptr<UiQueue> q = queue_;
  return [q](std::function<void()> fn) { q->post(std::move(fn)); };
}

void Desktop::setInterfaceScale(float scale) {
  if (scale <= 0 || scale == scale_) return;
  scale_ = scale;
  window_->setContentScale(scale);
  requestFrame();
}

void Desktop::scaleDisplay() {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(io.DisplaySize.x / scale_, io.DisplaySize.y / scale_);
  io.DisplayFramebufferScale =
      ImVec2(io.DisplayFramebufferScale.x * scale_, io.DisplayFramebufferScale.y * scale_);
}

void Desktop::requestFrame() { pendingFrames_ = std::max(pendingFrames_, 1); }

void Desktop::requestFrameAfter(absl::Duration delay) { frameDeadlines_.add(absl::Now() + delay); }

void Desktop::requestFrameWithin(absl::Duration delay) {
  const absl::Time due = absl::Now() + delay;
  if (!pollDue_ || due < *pollDue_) pollDue_ = due;
}

void Desktop::run() {
  while (!quit_) turn(absl::InfiniteDuration());
}

bool Desktop::turn(absl::Duration maxWait) {
  absl::Time now = absl::Now();
  absl::Duration wait = maxWait;
  // A hidden window draws nothing, so frames it still wants must not turn the wait into a spin.
  if (pendingFrames_ > 0 && window_->visible()) wait = absl::ZeroDuration();
  for (std::optional<absl::Time> due : {frameDeadlines_.next(), pollDue_}) {
    if (due && window_->visible())
      wait = std::min(wait, std::max(*due - now, absl::ZeroDuration()));
  }
  if (saveFrameDue_) wait = std::min(wait, std::max(*saveFrameDue_ - now, absl::ZeroDuration()));

  int timeoutMs =
      wait == absl::InfiniteDuration()
          ? -1
          : static_cast<int>(std::min<int64_t>(absl::ToInt64Milliseconds(wait), 1 << 30));
  SDL_Event ev;
  if (SDL_WaitEventTimeout(&ev, timeoutMs)) {
    handle(ev);
    while (!quit_ && SDL_PollEvent(&ev)) handle(ev);
  }
  if (queue_->drain() > 0) requestFrame();

  now = absl::Now();
  if (frameDeadlines_.takeDue(now)) requestFrame();
  if (pollDue_ && *pollDue_ <= now) {
    pollDue_.reset();
    requestFrame();
  }
  if (saveFrameDue_ && *saveFrameDue_ <= now) {
    saveFrameDue_.reset();
    window_->rememberFrame();
  }
  if (quit_ || pendingFrames_ <= 0 || !window_->visible()) return false;
  drawFrame();
  --pendingFrames_;
  if (wantsFrame && wantsFrame()) requestFrame();
  return true;
}

void Desktop::handle(const SDL_Event& ev) {
  if (ev.type == wakeEvent_) return;  // the queue is drained after the events
  if (onEvent && onEvent(ev)) {
    pendingFrames_ = std::max(pendingFrames_, kFramesAfterInput);
    return;
  }
  ImGui_ImplSDL2_ProcessEvent(&ev);
  switch (ev.type) {
    case SDL_QUIT:
      quit_ = true;
      return;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
        if (onCloseRequest) onCloseRequest();
      } else if (ev.window.event == SDL_WINDOWEVENT_HIT_TEST) {
        if (window_->dragPressIsDoubleClick(absl::Now()) && onTitleDoubleClick) {
          onTitleDoubleClick();
        }
      } else if (ev.window.event == SDL_WINDOWEVENT_MOVED ||
                 ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        saveFrameDue_ = absl::Now() + kRememberFrameDelay;
      }
      break;
    default:
      break;
  }
  pendingFrames_ = std::max(pendingFrames_, kFramesAfterInput);
}

void Desktop::buildFonts(float ratio) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  absl::StatusOr<std::vector<ImFont*>> built = fonts_->build(atlas, ratio);
  if (built.ok() && !built->empty()) return;  // the texture follows the build
  // No font file could be read, or none was asked for: ImGui's own font keeps the window usable.
  if (!built.ok()) logf("fonts: {}", built.status().message());
  atlas->Clear();
  std::vector<ImFont*> fonts(1, atlas->AddFontDefault());
  unsigned char* own = nullptr;
  atlas->GetTexDataAsAlpha8(&own, nullptr, nullptr);
  makeFontTexture(own, 1.0f, fonts);
  textureOfBuild_ = fonts_->builds();
}

void Desktop::makeFontTexture(const uint8_t* pixels, float scale,
                              const std::vector<ImFont*>& fonts) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImGui::GetIO().FontGlobalScale = 1.0f / scale;
  absl::StatusOr<uintptr_t> texture =
      createCoverageTexture(pixels, atlas->TexWidth, atlas->TexHeight);
  if (!texture.ok()) logf("fonts: {}", texture.status().message());
  deleteTexture(fontTexture_);
  fontTexture_ = texture.value_or(0);
  atlas->SetTexID(reinterpret_cast<ImTextureID>(fontTexture_));
  if (onFontsBuilt) onFontsBuilt(fonts);
}

void Desktop::drawFrame() {
  // Glyphs are baked at the pixels an interface point covers.
  const float ratio = window_->pixelRatio() * scale_;
  if (fonts_->needsRebuild(ratio)) buildFonts(ratio);
  if (fonts_->builds() != textureOfBuild_) {
    makeFontTexture(fonts_->sheet().pixels.data(), fonts_->sheet().scale, fonts_->fonts());
    textureOfBuild_ = fonts_->builds();
  }

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  scaleDisplay();
  pointerFromWindowEvents(window_->sdl(), scale_);
  ImGui::NewFrame();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::Begin("##root", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(3);
  if (rootView) rootView();
  ImGui::End();
  ImGui::Render();

  int fbw = 0;
  int fbh = 0;
  SDL_GL_GetDrawableSize(window_->sdl(), &fbw, &fbh);
  glViewport(0, 0, fbw, fbh);
  glClearColor(static_cast<float>((clearColor >> 16) & 0xff) / 255.0f,
               static_cast<float>((clearColor >> 8) & 0xff) / 255.0f,
               static_cast<float>(clearColor & 0xff) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  if (capture_) lastFrame_ = readFramebuffer(fbw, fbh);
  SDL_GL_SwapWindow(window_->sdl());
  if (++frames_ == 1 && afterFirstFrame) afterFirstFrame();
}

}  // namespace mirkle::platform
