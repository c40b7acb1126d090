// The one OpenGL context of the GL back end. It is made on a hidden window of its own
// before the game has any window, so that adapters, modes and formats can be asked first,
// and is later made current on the window the frames are shown in. Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace gpu::gl {

struct ContextInfo {
  std::string vendor, renderer, version;
  bool s3tc = false;           // DXT1/3/5 uploads
  int maxTextureSize = 0;
  int maxSamples = 0;
  int maxTextureUnits = 0;
  uint64_t videoMemory = 0;    // bytes, when the driver says; 0 = unknown
};

class Context {
 public:
  Context() = default;
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Starts SDL video, makes the hidden window and a 3.3 core context with upper-left
  // origin and zero-to-one depth. False with a reason in `error`.
  bool Create(std::string* error);
  void Destroy();
  bool IsValid() const { return context_ != nullptr; }

  // Draws into `window` from now on (null: the hidden window). False when SDL refuses.
  bool MakeCurrent(SDL_Window* window);
  SDL_Window* CurrentWindow() const { return current_; }
  SDL_Window* HiddenWindow() const { return hidden_; }
  // The size of the current window's drawable in pixels.
  void DrawableSize(int* width, int* height) const;
  void Swap();
  // Presentation interval: 0 immediate, 1 wait for the vertical blank. Drivers without
  // control keep their own; that is not an error.
  void SetSwapInterval(int interval);

  const ContextInfo& Info() const { return info_; }

 private:
  SDL_Window* hidden_ = nullptr;
  SDL_Window* current_ = nullptr;
  void* context_ = nullptr;
  bool videoStarted_ = false;
  ContextInfo info_;
};

}  // namespace gpu::gl
