// Present and gamma: the back buffer is resolved into the held frame, and a final pass
// draws the held frame into the window through the gamma ramp, scaled to the window with
// its aspect kept.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/gpu/gl/gl_device.h"
#include "platform/gpu/gl/gl_formats.h"
#include "platform/gpu/gl/gl_system.h"
#include "platform/window/window.h"

namespace gpu::gl {

namespace {

// One triangle covering the window. Texture row 0 (the frame's top row) goes to the top
// of the window: with the upper-left clip origin on the window's own framebuffer, whose
// row 0 is the bottom, that is the bottom of clip space.
const char* kPresentVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
  vUv = (p + 1.0) * 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Each 8-bit channel value indexes its 256-entry table of the ramp.
const char* kPresentFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uFrame;
uniform sampler2D uRamp;
out vec4 fragColor;
void main() {
  vec3 c = texture(uFrame, vUv).rgb;
  ivec3 i = clamp(ivec3(c * 255.0 + 0.5), 0, 255);
  fragColor = vec4(texelFetch(uRamp, ivec2(i.r, 0), 0).r, texelFetch(uRamp, ivec2(i.g, 0), 0).g,
                   texelFetch(uRamp, ivec2(i.b, 0), 0).b, 1.0);
}
)";

}  // namespace

Result GlDevice::BuildPresentProgram() {
  std::string error;
  presentProgram_ = BuildProgram(kPresentVertex, kPresentFragment, &error);
  if (presentProgram_ == 0) {
    programError_ = error;
    return kNotAvailable;
  }
  presentFrame_ = fn.GetUniformLocation(presentProgram_, "uFrame");
  presentLut_ = fn.GetUniformLocation(presentProgram_, "uRamp");
  fn.UseProgram(presentProgram_);
  fn.Uniform1i(presentFrame_, 0);
  fn.Uniform1i(presentLut_, 1);
  cache_.program = presentProgram_;
  return kOk;
}

void GlDevice::UploadGammaRamp() {
  uint16_t table[256 * 3];
  for (int i = 0; i < 256; ++i) {
    table[i * 3 + 0] = gamma_.red[i];
    table[i * 3 + 1] = gamma_.green[i];
    table[i * 3 + 2] = gamma_.blue[i];
  }
  fn.ActiveTexture(GL_TEXTURE1);
  fn.BindTexture(GL_TEXTURE_2D, gammaTexture_);
  cache_.textures[1] = ~0u;
  fn.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, table);
  fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// The back buffer as it stands becomes the held frame (multisampled ones are resolved).
void GlDevice::ResolveHeldFrame() {
  ImageView back;
  if (!ViewOf(backBuffer_, &back)) return;
  cache_.framebuffer = ~0u;
  fn.BindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
  Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, back);
  fn.ReadBuffer(GL_COLOR_ATTACHMENT0);
  fn.BindFramebuffer(GL_DRAW_FRAMEBUFFER, heldFramebuffer_);
  fn.DrawBuffer(GL_COLOR_ATTACHMENT0);
  fn.BlitFramebuffer(0, 0, GLint(params_.width), GLint(params_.height), 0, 0, GLint(params_.width),
                     GLint(params_.height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
  fn.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  fn.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  heldValid_ = true;
}

void GlDevice::ShowHeldFrame() {
  Context& ctx = system_->GetContext();
  if (wnd::ProbeDisplay() || !MakeCurrent()) return;
  int width = 0, height = 0;
  ctx.DrawableSize(&width, &height);
  if (width <= 0 || height <= 0) return;

  fn.BindFramebuffer(GL_FRAMEBUFFER, 0);
  fn.DrawBuffer(GL_BACK);
  fn.Disable(GL_SCISSOR_TEST);
  fn.Viewport(0, 0, width, height);
  fn.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  fn.Clear(GL_COLOR_BUFFER_BIT);

  // The frame keeps its aspect: bars fill the rest of a window of another shape.
  const double scale = std::min(double(width) / params_.width, double(height) / params_.height);
  const GLsizei w = std::max(1, int(params_.width * scale + 0.5));
  const GLsizei h = std::max(1, int(params_.height * scale + 0.5));
  const GLint x = (width - w) / 2, y = (height - h) / 2;
  fn.Viewport(x, y, w, h);
  fn.DepthRange(0.0, 1.0);
  fn.Disable(GL_DEPTH_TEST);
  fn.Disable(GL_BLEND);
  fn.Disable(GL_CULL_FACE);
  fn.Disable(GL_POLYGON_OFFSET_FILL);
  fn.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  fn.UseProgram(presentProgram_);
  fn.ActiveTexture(GL_TEXTURE0);
  fn.BindTexture(GL_TEXTURE_2D, heldTexture_);
  fn.BindSampler(0, 0);
  // Texel for pixel when the sizes agree, smooth scaling when they do not.
  const GLint filter = (w == GLsizei(params_.width) && h == GLsizei(params_.height)) ? GL_NEAREST : GL_LINEAR;
  fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  fn.ActiveTexture(GL_TEXTURE1);
  fn.BindTexture(GL_TEXTURE_2D, gammaTexture_);
  fn.BindSampler(1, 0);
  fn.BindVertexArray(presentVertexArray_);
  fn.DrawArrays(GL_TRIANGLES, 0, 3);
  fn.BindVertexArray(vertexArray_);

  if (capture_) {
    ShownFrame frame;
    frame.width = uint32_t(width);
    frame.height = uint32_t(height);
    std::vector<uint32_t> rows(size_t(width) * height);
    fn.ReadBuffer(GL_BACK);
    fn.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    fn.ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    frame.pixels.resize(rows.size());
    // The window's rows run bottom to top.
    for (int r = 0; r < height; ++r) {
      std::memcpy(frame.pixels.data() + size_t(r) * width,
                  rows.data() + size_t(height - 1 - r) * width, size_t(width) * 4);
    }
    shown_.push_back(std::move(frame));
  }
  ctx.Swap();
  ++swaps_;
  shownWidth_ = width;
  shownHeight_ = height;
  shownRedraws_ = wnd::RedrawRequests();
  // The pass changed what OpenGL holds.
  Invalidate();
}

bool GlDevice::WaitsForVerticalBlank(const PresentParams& params) {
  return params.windowed ? params.swapEffect == kSwapCopyVsync : params.interval != kIntervalImmediate;
}

void GlDevice::ApplyInterval() {
  waitsForBlank_ = WaitsForVerticalBlank(params_);
  system_->GetContext().SetSwapInterval(waitsForBlank_ ? 1 : 0);
  // The refresh rate a full-screen mode asked for, else the display's the window is on.
  int hertz = params_.windowed ? 0 : int(params_.refresh);
  SDL_Window* window = PresentWindow();
  const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
  SDL_DisplayMode mode;
  if (hertz <= 0 && display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hertz = mode.refresh_rate;
  pacer_.SetRefreshRate(hertz);
  pacer_.Restart();
}

// A frame that repeats the one shown (or a dry frame dropped) shows nothing new; the window
// gets the held frame again only when it needs its picture (uncovered, resized).
void GlDevice::KeepShownFrame() {
  int width = 0, height = 0;
  system_->GetContext().DrawableSize(&width, &height);
  if (heldValid_ && (width != shownWidth_ || height != shownHeight_ || wnd::RedrawRequests() != shownRedraws_)) {
    ShowHeldFrame();
  }
}

Result GlDevice::Present() {
  if (!MakeCurrent()) return kInvalidCall;
  switch (repeat_.EndFrame()) {
    case FrameRepeat::Outcome::kShow:
      ResolveHeldFrame();
      ShowHeldFrame();
      break;
    case FrameRepeat::Outcome::kRepeat:
      ++repeated_;
      KeepShownFrame();
      break;
    case FrameRepeat::Outcome::kDrop:
      ++dropped_;
      KeepShownFrame();
      break;
  }
  if (waitsForBlank_ || pacedPresents_) {
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const double wait = pacer_.Delay(now);
    if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
  rampWaitsForFrame_ = true;
  return kOk;
}

// A new ramp changes what the window shows, as a display's gamma would. The first change
// after a present waits for the next present (a fade stepped once a frame costs no extra
// frame); a change inside a scene waits too. Any other change shows the held frame again
// at once, so a fade that steps the ramp without drawing is seen step by step.
Result GlDevice::SetGammaRamp(const GammaRamp& ramp) {
  if (std::memcmp(&ramp, &gamma_, sizeof(GammaRamp)) == 0) return kOk;
  gamma_ = ramp;
  repeat_.Mix(&gamma_, sizeof gamma_);
  if (!MakeCurrent()) return kInvalidCall;
  UploadGammaRamp();
  if (inScene_) return kOk;
  if (rampWaitsForFrame_) {
    rampWaitsForFrame_ = false;
    return kOk;
  }
  if (heldValid_) ShowHeldFrame();
  return kOk;
}

Result GlDevice::ReadBackBuffer(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
  ImageView back;
  if (!pixels || !ViewOf(backBuffer_, &back) || !MakeCurrent()) return kInvalidCall;
  ReadingBackBuffer(backBuffer_);
  pixels->assign(size_t(back.width) * back.height, 0);
  const Rect whole{0, 0, int32_t(back.width), int32_t(back.height)};
  if (!ReadPixels(back, whole, reinterpret_cast<uint8_t*>(pixels->data()), back.width * 4, GL_BGRA,
                  GL_UNSIGNED_BYTE)) {
    return kInvalidCall;
  }
  if (width) *width = back.width;
  if (height) *height = back.height;
  return kOk;
}

}  // namespace gpu::gl
