// Context bootstrap: SDL video, the hidden window, the 3.3 core context and its conventions.
#include "platform/gpu/gl/gl_context.h"

#include <SDL.h>

#include "platform/gpu/gl/gl_api.h"
#include "platform/window/window.h"

namespace gpu::gl {

namespace {

// The context's version. The pixel-format attributes stay as SDL has them: the context
// can only be made current on windows with the same pixel format, and a window of the
// window layer made before or after this one then gets it (frames are drawn offscreen,
// so the window's own buffer needs nothing special).
void SetContextAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
}

const char* Str(GLenum name) {
  const GLubyte* s = fn.GetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace

Context::~Context() { Destroy(); }

bool Context::Create(std::string* error) {
  Destroy();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    Destroy();
    return false;
  };
  wnd::ConfigureSdlHints();
  // A reference of our own on SDL's video subsystem, so that the window layer stopping
  // video cannot pull the context's window away underneath us.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("video start failed: ") + SDL_GetError());
  videoStarted_ = true;
  SetContextAttributes();
  hidden_ = SDL_CreateWindow("vortrek-gl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (hidden_ == nullptr) return fail(std::string("no OpenGL window: ") + SDL_GetError());
  context_ = SDL_GL_CreateContext(hidden_);
  if (context_ == nullptr) return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
  current_ = hidden_;
  std::string missing;
  if (!LoadApi(&missing)) return fail("OpenGL entry point missing: " + missing);

  GLint major = 0, minor = 0;
  fn.GetIntegerv(GL_MAJOR_VERSION, &major);
  fn.GetIntegerv(GL_MINOR_VERSION, &minor);
  if (major * 10 + minor < 33) return fail("OpenGL 3.3 needed");
  // The engine's conventions: window row 0 at the top and depth from 0 to 1.
  const bool clip = (major * 10 + minor >= 45) || HasExtension("GL_ARB_clip_control");
  if (!clip || fn.ClipControl == nullptr) return fail("OpenGL clip control (4.5 or GL_ARB_clip_control) needed");
  fn.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);

  info_ = ContextInfo{};
  info_.vendor = Str(GL_VENDOR);
  info_.renderer = Str(GL_RENDERER);
  info_.version = Str(GL_VERSION);
  info_.s3tc = HasExtension("GL_EXT_texture_compression_s3tc");
  fn.GetIntegerv(GL_MAX_TEXTURE_SIZE, &info_.maxTextureSize);
  fn.GetIntegerv(GL_MAX_SAMPLES, &info_.maxSamples);
  fn.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &info_.maxTextureUnits);
  if (HasExtension("GL_NVX_gpu_memory_info")) {
    GLint kb = 0;
    fn.GetIntegerv(0x9048 /* total available memory, KiB */, &kb);
    info_.videoMemory = uint64_t(kb > 0 ? kb : 0) * 1024;
  } else if (HasExtension("GL_ATI_meminfo")) {
    GLint kb[4] = {};
    fn.GetIntegerv(0x87FC /* texture free memory, KiB */, kb);
    info_.videoMemory = uint64_t(kb[0] > 0 ? kb[0] : 0) * 1024;
  }
  while (fn.GetError() != GL_NO_ERROR) {
  }
  return true;
}

void Context::Destroy() {
  if (wnd::ProbeDisplay()) {
    // The X server is gone: releasing the context or its window would wait on the dead
    // connection for ever, and the process is ending. Everything is left as it is.
    context_ = nullptr;
    hidden_ = nullptr;
    current_ = nullptr;
    videoStarted_ = false;
    return;
  }
  if (context_ != nullptr) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
  }
  if (hidden_ != nullptr) {
    SDL_DestroyWindow(hidden_);
    hidden_ = nullptr;
  }
  current_ = nullptr;
  if (videoStarted_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
  }
}

bool Context::MakeCurrent(SDL_Window* window) {
  // Without the X server nothing can be drawn or shown: every GL call that reaches it
  // (a drawable switched, a swap) would wait for an answer that never comes.
  if (context_ == nullptr || wnd::IsDisplayLost()) return false;
  if (window == nullptr) window = hidden_;
  // SDL lets go of the context when the window it was current on is destroyed, so the
  // pointer alone does not say whether the context is still current.
  if (window == current_ && SDL_GL_GetCurrentContext() == context_ &&
      SDL_GL_GetCurrentWindow() == window) {
    return true;
  }
  if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context_)) != 0) return false;
  current_ = window;
  return true;
}

void Context::DrawableSize(int* width, int* height) const {
  *width = 0;
  *height = 0;
  if (current_ != nullptr && !wnd::IsDisplayLost()) SDL_GL_GetDrawableSize(current_, width, height);
  // The question itself can find the server gone: then there is nothing to draw on.
  if (wnd::IsDisplayLost()) *width = *height = 0;
}

void Context::Swap() {
  if (current_ != nullptr && !wnd::IsDisplayLost()) SDL_GL_SwapWindow(current_);
}

void Context::SetSwapInterval(int interval) {
  if (context_ != nullptr && !wnd::IsDisplayLost()) SDL_GL_SetSwapInterval(interval);
}

}  // namespace gpu::gl
