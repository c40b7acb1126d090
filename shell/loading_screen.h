// The loading screen: a background picture and a short animation shown while a session
// loads. A GL context belongs to one thread, so the painter runs on the main thread: the
// scene loader's progress reports and every pass of the message pump ask it for a frame,
// and it draws at most 18 frames a second.
//
// Collaborators: a LoadingBlitter (the 2D drawing it paints with), a LoadingScreenHost
// (present, message pump, sound), the engine's archives (EngineCore, MasArchive).
#pragma once

#include <string>
#include <vector>

#include "engine/timer/engine_timer.h"

// The 2D drawing the loading screen needs: pictures loaded by engine name and drawn
// stretched into a rectangle of the screen. The device blitter draws through the graphics
// device; tests record the calls.
class LoadingBlitter {
 public:
  struct Picture {
    int id = 0;  // 0: not loaded
    int width = 0;
    int height = 0;
  };

  virtual ~LoadingBlitter() = default;
  // Loads a picture through the engine's resource lookup (as written, the search paths,
  // the open archives). A picture that cannot be found or read gives id 0.
  virtual Picture Load(const char* name) = 0;
  virtual void Free(int id) = 0;
  // The size of the screen in pixels.
  virtual void GetScreenSize(int* width, int* height) = 0;
  // Starts a frame cleared to black; false when nothing can be drawn now (no usable
  // device), in which case no EndFrame follows.
  virtual bool BeginFrame() = 0;
  // Draws a picture stretched into a rectangle given in screen pixels.
  virtual void Draw(int id, int x, int y, int width, int height) = 0;
  virtual void EndFrame() = 0;
  // A movie opened to be drawn like a picture (its first frame is not decoded yet); id 0
  // when it cannot be played. Free closes it.
  virtual Picture OpenMovie(const char* /*name*/) { return Picture{}; }
  // Decodes the movie's next frame when one is due: 1 once the movie has played its last
  // frame (it wrapped), else 0; -1 for an id that is no movie or a frame that cannot be
  // copied.
  virtual int StepMovie(int /*id*/) { return -1; }
};

// The blitter over the engine's graphics device, used until the front end's blit buffers
// exist: pictures are the engine's overlay images, drawn as screen-space quads through the
// device's 2D buffer drawing. Without a device it draws nothing.
class DeviceLoadingBlitter : public LoadingBlitter {
 public:
  // Quads one frame can draw (the background and an animation frame, with room to spare).
  static constexpr int kQuadsPerFrame = 4;

  Picture Load(const char* name) override;
  void Free(int id) override;
  void GetScreenSize(int* width, int* height) override;
  bool BeginFrame() override;
  void Draw(int id, int x, int y, int width, int height) override;
  void EndFrame() override;
  Picture OpenMovie(const char* name) override;
  int StepMovie(int id) override;

 protected:
  // The image that holds picture (or movie) `id`; null for an id that holds none.
  struct OverlayImage* ImageOf(int id) const;
  // Whether picture `id` keeps its alpha channel (drawn blended); false for unknown ids.
  bool HasAlpha(int id) const;
  // Begins the device's scene over the whole screen, cleared to black; false without a
  // device (nothing begun).
  static bool BeginClearedFrame();

 private:
  struct Slot {
    struct OverlayImage* image = nullptr;
    bool alpha = false;
    class Movie* movie = nullptr;  // a movie's frames are copied into the image
    bool started = false;          // a frame of the movie was decoded
  };
  std::vector<Slot> pictures_;  // id n is pictures_[n - 1]
  // The frame's quads: made at BeginFrame and released at EndFrame, so that no device
  // resource of the loading screen outlives its frame.
  struct VertexBufferRecord* quads_ = nullptr;
  int quadsUsed_ = 0;
};

// What the painter calls around its frames.
class LoadingScreenHost {
 public:
  virtual ~LoadingScreenHost() = default;
  // Shows the frame just drawn (VidMan::Present).
  virtual void PresentLoadingFrame() = 0;
  virtual void PumpMessages() = 0;
  // Starts the music's fade (once per loading).
  virtual void SetSoundFadeTime(double seconds) = 0;
  // Services the music for the time since the last call.
  virtual void ServiceSound(double seconds) = 0;
  // The loading has ended: the sound driver goes back to its normal service.
  virtual void LoadingEnded() = 0;
};

class LoadingScreen {
 public:
  // The layout the pictures are placed on; it is scaled to the screen.
  static constexpr int kLayoutWidth = 800;
  static constexpr int kLayoutHeight = 600;
  // Space between the animation frame's bottom edge and the layout's bottom edge.
  static constexpr int kFrameBottomMargin = 40;
  // At most this many animation frames are read.
  static constexpr int kMaxFrames = 256;
  // Shortest time between two drawn frames: 1/18 s.
  static constexpr double kFrameInterval = 1.0 / 18.0;
  // The value of the last frame: drawn at once, then everything is freed.
  static constexpr double kFinalValue = 120.0;
  static constexpr double kSoundFadeSeconds = 5.0;

  static constexpr const char kFallbackBackground[] = "Load.jpg";
  static constexpr const char kBackgroundSuffix[] = "_Load.jpg";
  static constexpr const char kFrameArchive[] = "VMLOAD.MAS";
  static constexpr const char kFrameNameFormat[] = "VMLoad%.4d.tga";

  explicit LoadingScreen(const TickClock& clock = SystemTickClock());

  void SetBlitter(LoadingBlitter* blitter) { blitter_ = blitter; }
  void SetHost(LoadingScreenHost* host) { host_ = host; }
  // The tick source of the pacing (tests); takes effect with the next Prepare.
  void SetClock(const TickClock& clock) {
    paceTimer_.SetClock(clock);
    soundTimer_.SetClock(clock);
  }

  // Loads the pictures of a new loading: the background named after the scene
  // ("<folder><scene>_Load.jpg", else "Load.jpg") and the frames "VMLoad0000.tga" ... of
  // the archive "VMLOAD.MAS", read until the first missing number. Pictures of an earlier
  // loading that never ended are freed first. `folder` ends in a separator or is empty.
  void Prepare(const char* folder, const char* sceneName);
  // One request for a frame: sets the music's fade once per loading, services the sound,
  // pumps messages and draws when 1/18 s passed since the last drawn frame (or at once
  // for the final value 120, after which the pictures are freed and the loading ends).
  // A request made while the painter runs (through its own message pump) does nothing.
  void Tick(double value);
  // Ends the loading without drawing again: frees the pictures. Safe when not running.
  void Stop();

  bool IsRunning() const { return running_; }
  bool IsPainting() const { return painting_; }
  int FrameCount() const { return static_cast<int>(frames_.size()); }
  int FrameIndex() const { return frameIndex_; }
  bool HasBackground() const { return background_.id != 0; }
  int DrawnFrames() const { return drawnFrames_; }

  // The rectangle of the animation frame of the given size on a screen, in pixels.
  static void FrameRect(int frameWidth, int frameHeight, int screenWidth, int screenHeight,
                        int* x, int* y, int* width, int* height);

 private:
  void Draw();
  void FreePictures();

  LoadingBlitter* blitter_ = nullptr;
  LoadingScreenHost* host_ = nullptr;
  EngineTimer paceTimer_;
  EngineTimer soundTimer_;
  LoadingBlitter::Picture background_;
  std::vector<LoadingBlitter::Picture> frames_;
  int frameIndex_ = 0;
  int drawnFrames_ = 0;
  bool running_ = false;
  bool painting_ = false;
  bool fadeSet_ = false;
  bool drawnOnce_ = false;
};
