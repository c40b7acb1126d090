// HeadlessFrontEnd: the fixture every front-end test runs on. It holds a private
// installation (an options folder, an options sound folder the test fills and a save
// folder for the profiles), the
// engine on a recording graphics device of the display size the test chose, an audio
// device on the sound library's recording output, VidMan's clock as a fake one stepped by
// the frame time, scripted mouse and keyboard input, and a screen manager made live for the
// test. At its end the manager is cleared and destroyed and every global is put back.
// The installation starts empty or as a copy of the generated demo installation (its folders
// made anew, its files linked; `Put` replaces a linked file by a file of the test's own, so
// the shared installation is never written); a copy's dictionary is loaded as the game loads
// it at its start, and cleared at the end.
//
// Input is scripted on the virtual 800 x 600 screen: a point reaches HWInput's mouse at the
// matching client pixel of the display; a key goes into SDL's queue with its modifiers
// held and lands in this frame's key queue at the next Step. There is no window, so the
// keys type by their codes, unless the test has the fixture stand for a window system that
// sends typed text (SetTextEvents): characters then come only from the text it types.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/tests/audio_device_support.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/gfx/view/view.h"
#include "engine/timer/tests/fake_tick_clock.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/screen_manager.h"
#include "platform/input/input_layer.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "shell/hwinput.h"
#include "shell/input_devices.h"
#include "shell/vidman.h"

class HeadlessFrontEnd {
 public:
  static constexpr int kVirtualWidth = 800;
  static constexpr int kVirtualHeight = 600;
  // Modifier keys a scripted key may hold.
  static constexpr int kScanLeftShift = 42;
  static constexpr int kScanLeftCtrl = 29;
  static constexpr int kScanLeftAlt = 56;

  // What the installation starts as.
  enum class Installation { kEmpty, kDemoCopy };

  explicit HeadlessFrontEnd(int width = 800, int height = 600, Installation installation = Installation::kEmpty)
      : width_(width),
        height_(height),
        savedOptions_(GetConfig().GetOptionsDir()),
        savedSounds_(GetConfig().GetOptionsSoundsDir()),
        savedSave_(GetConfig().GetSaveDir()),
        savedScreenW_(View::ScreenWidth()),
        savedScreenH_(View::ScreenHeight()) {
    MouseState& mouse = GetHWInput().GetMouse();
    savedRange_[0] = mouse.GetLeft();
    savedRange_[1] = mouse.GetTop();
    savedRange_[2] = mouse.GetRight();
    savedRange_[3] = mouse.GetBottom();

    // The installation.
    if (installation == Installation::kDemoCopy) {
      demoCopied_ = LinkTree(VORTREK_DEMO_DIR, folder_.Path());
      EXPECT_TRUE(demoCopied_) << "copying the demo installation " << VORTREK_DEMO_DIR;
    }
    std::filesystem::create_directories(folder_ / "Options");
    std::filesystem::create_directories(folder_ / "Audio/Options");
    GetConfig().SetOptionsDir((folder_ / "Options/").c_str());
    GetConfig().SetOptionsSoundsDir((folder_ / "Audio/Options/").c_str());
    // Profiles the front end loads, creates and saves stay in the installation's own folder.
    std::filesystem::create_directories(folder_ / "Save");
    GetConfig().SetSaveDir((folder_ / "Save/").c_str());
    // The demo's dictionary, which the game loads at its start: the screen description's
    // captions are its keys.
    if (demoCopied_) dictionaryLoaded_ = GetDictionary().Load(GetConfig().GetOptionsDir()) > 0;

    // Graphics: the engine on a recording device of the display size.
    EngineCore::Init(nullptr, 0, 0, 0);
    gfx_.Create(width, height, 7);
    TextureDevice::Global().Attach(&gfx_.device);
    View::SetScreenSize(width, height);
    EngineCore::AddSearchPath(folder_.Path().c_str());

    // Sound on the library's recording output.
    snd::SelectOutput(snd::OutputKind::kRecording);
    audioStarted_ = audio_.Startup(nullptr) == 0;

    // The video clock.
    GetVidMan().SetClock(clock_);

    // Input: the mouse over the display, the keyboard read from SDL's queue.
    mouse.SetRange(0, 0, width - 1, height - 1);
    keyboardOpen_ = input::Open();
    if (keyboardOpen_) {
      input::ResetKeyboard();
      GetHWInput().GetKeyboard().Create(KeyboardDevice::kModeImmediate);
    }
  }

  ~HeadlessFrontEnd() {
    DestroyManager();
    if (keyboardOpen_) {
      input::DiscardPendingEvents();
      input::ResetKeyboard();
      GetHWInput().GetKeyboard().Release();
    }
    MouseState& mouse = GetHWInput().GetMouse();
    if (mouse.IsLeftDown()) mouse.OnMessage(0, 0, MouseState::kLeftButton, 0);
    if (mouse.IsRightDown()) mouse.OnMessage(0, 0, MouseState::kRightButton, 0);
    if (mouse.IsMiddleDown()) mouse.OnMessage(0, 0, MouseState::kMiddleButton, 0);
    mouse.TakeWheel();
    // A press no frame took is not left for the next test's first frame.
    mouse.BeginMessages();
    mouse.SetRange(savedRange_[0], savedRange_[1], savedRange_[2], savedRange_[3]);
    GetVidMan().SetClock(SystemTickClock());
    // The frame delta this fixture's frames left is read again from the real clock (about 0).
    if (clockAdvanced_) GetVidMan().AdvanceClock();
    audio_.Shutdown();
    snd::SelectOutput(snd::OutputKind::kDevice);
    EngineCore::RemoveSearchPath(folder_.Path().c_str());
    View::SetScreenSize(savedScreenW_, savedScreenH_);
    TextureDevice::Global().Attach(&GraphicsDevice::Global());
    EngineCore::Shutdown();
    if (dictionaryLoaded_) GetDictionary().Clear();
    GetConfig().SetOptionsDir(savedOptions_.c_str());
    GetConfig().SetOptionsSoundsDir(savedSounds_.c_str());
    GetConfig().SetSaveDir(savedSave_.c_str());
  }

  HeadlessFrontEnd(const HeadlessFrontEnd&) = delete;
  HeadlessFrontEnd& operator=(const HeadlessFrontEnd&) = delete;

  // --- The installation ----------------------------------------------------------------------
  const TempFolder& Folder() const { return folder_; }
  std::string OptionsPath(const std::string& name) const { return folder_ / ("Options/" + name); }
  std::string SoundPath(const std::string& name) const { return folder_ / ("Audio/Options/" + name); }
  // True when the demo installation was copied (false for an empty one).
  bool DemoCopied() const { return demoCopied_; }
  // Writes a file of the installation (a path relative to its root). A file linked from the
  // demo installation is unlinked first, so the write never reaches the shared one.
  void Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = folder_ / relative;
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) std::filesystem::remove(path, error);
    std::filesystem::create_directories(path.parent_path(), error);
    audio_test::WriteBytes(path.string(), bytes);
    EngineCore::FlushFileCache();
  }

  // --- The manager ---------------------------------------------------------------------------
  // Makes the manager of the test (its sounds on the fixture's audio device) and live.
  template <class Manager, class... Args>
  Manager& MakeManager(Args&&... args) {
    DestroyManager();
    auto made = std::make_unique<Manager>(std::forward<Args>(args)...);
    Manager& manager = *made;
    manager.UseAudioDevice(&audio_);
    manager.SetPageObserver([this](Page* page, Layer* layer) {
      pages_.push_back(RecordedPage{page->Name(), layer->Name(), page, layer});
    });
    manager_ = std::move(made);
    SetScreenManager(manager_.get());
    return manager;
  }
  ScreenManager* Manager() const { return manager_.get(); }
  // The pages the manager made current, in order, with their layers.
  struct RecordedPage {
    std::string page;
    std::string layer;
    const Page* pagePtr = nullptr;
    const Layer* layerPtr = nullptr;
  };
  const std::vector<RecordedPage>& RecordedPages() const { return pages_; }
  // The recorded page names in order.
  std::vector<std::string> RecordedPageNames() const {
    std::vector<std::string> names;
    for (const RecordedPage& p : pages_) names.push_back(p.page);
    return names;
  }
  void ClearRecordedPages() { pages_.clear(); }
  void DestroyManager() {
    if (GetScreenManager() == manager_.get()) SetScreenManager(nullptr);
    manager_.reset();
  }

  // --- Devices -------------------------------------------------------------------------------
  DeviceFixture& Graphics() { return gfx_; }
  AudioDevice& Audio() { return audio_; }
  bool AudioStarted() const { return audioStarted_; }
  FakeTickClock& Clock() { return clock_; }

  // --- Frames --------------------------------------------------------------------------------
  void SetFrameTime(double seconds) { frameTime_ = seconds; }
  double FrameTime() const { return frameTime_; }
  // What one frame does after the input is read; without one, the manager's frame: VidMan's
  // clock read, one ScreenManager::Update and one ScreenManager::Draw that presents.
  void SetFrame(std::function<void()> frame) { frame_ = std::move(frame); }
  // Draw's result in the last manager's frame.
  int LastDrawResult() const { return lastDraw_; }
  int FramesRun() const { return frames_; }

  // Runs `count` frames: the clock advances by the frame time, the keyboard is read into
  // this frame's key queue, the frame runs, then scripted keys are let go.
  void Step(int count = 1) {
    for (int i = 0; i < count; ++i) {
      clock_.Advance(frameTime_);
      now_ += frameTime_;
      if (keyboardOpen_) {
        KeyboardFrameContext ctx;
        ctx.now = now_;
        ctx.textEvents = textEvents_;
        GetHWInput().GetKeyboard().Update(frameTime_, ctx);
      }
      ++frames_;
      if (frame_) {
        frame_();
      } else if (manager_ != nullptr) {
        GetVidMan().AdvanceClock();
        clockAdvanced_ = true;
        manager_->Update();
        lastDraw_ = manager_->Draw(true);
      }
      for (int code : releases_) input::PushKeyEvent(code, false);
      releases_.clear();
    }
  }
  // Steps until `done` holds, at most `limit` frames; a test failure at the limit.
  bool RunUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Step();
    }
    if (done()) return true;
    ADD_FAILURE() << "the condition did not hold within " << limit << " frames";
    return false;
  }

  // --- Scripted input ------------------------------------------------------------------------
  // The client pixel of a point of the virtual screen.
  int ClientX(int x) const { return x * width_ / kVirtualWidth; }
  int ClientY(int y) const { return y * height_ / kVirtualHeight; }
  void MouseMove(int x, int y) { Mouse().OnMessage(ClientX(x), ClientY(y), MouseState::kMove, 0); }
  void MousePress(int x, int y, int button = MouseState::kLeftButton) {
    MouseMove(x, y);
    Mouse().OnMessage(ClientX(x), ClientY(y), button, 1);
  }
  void MouseRelease(int x, int y, int button = MouseState::kLeftButton) {
    MouseMove(x, y);
    Mouse().OnMessage(ClientX(x), ClientY(y), button, 0);
  }
  // Wheel notches (negative: towards the user).
  void MouseWheel(int x, int y, int steps) {
    MouseMove(x, y);
    Mouse().OnMessage(ClientX(x), ClientY(y), MouseState::kWheel, steps);
  }
  // A key pressed with the modifier keys held (their scan codes); it reaches the key queue
  // at the next Step and is let go after it. False without a keyboard.
  bool PressKey(int scanCode, std::vector<int> modifiers = {}) {
    if (!keyboardOpen_) return false;
    for (int m : modifiers) {
      if (!input::PushKeyEvent(m, true)) return false;
      releases_.push_back(m);
    }
    if (!input::PushKeyEvent(scanCode, true)) return false;
    releases_.push_back(scanCode);
    return true;
  }
  // Whether typed text comes as the window system's text events (false: the keys type).
  void SetTextEvents(bool on) { textEvents_ = on; }
  // Text typed (UTF-8) as the window system reports it; it reaches the keyboard's typed text
  // at the next Step. The keys that typed it are pressed by PressKey. False without a keyboard.
  bool TypeText(const char* utf8) { return keyboardOpen_ && input::PushTextEvent(utf8); }
  // This frame's key queue.
  std::vector<uint16_t> KeyQueue() const {
    std::vector<uint16_t> out;
    const KeyboardDevice& kb = GetHWInput().GetKeyboard();
    for (int i = 0; i < kb.GetEventCount(); ++i) out.push_back(kb.GetEvent(i));
    return out;
  }

  // The folders of `from` made anew under `to`, each file a link to the original.
  static bool LinkTree(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(from, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      const fs::path target = to / fs::relative(it->path(), from, error);
      if (error) return false;
      if (it->is_directory(error)) {
        fs::create_directories(target, error);
      } else {
        fs::create_symlink(it->path(), target, error);
      }
    }
    return !error;
  }

 private:
  static MouseState& Mouse() { return GetHWInput().GetMouse(); }

  int width_;
  int height_;
  TempFolder folder_;
  bool demoCopied_ = false;
  bool dictionaryLoaded_ = false;
  std::string savedOptions_;
  std::string savedSounds_;
  std::string savedSave_;
  int savedScreenW_;
  int savedScreenH_;
  int savedRange_[4] = {};
  DeviceFixture gfx_;
  audio_test::TestDevice audio_;
  bool audioStarted_ = false;
  FakeTickClock clock_;
  bool keyboardOpen_ = false;
  bool textEvents_ = false;
  double now_ = 100.0;
  double frameTime_ = 1.0 / 60.0;
  int frames_ = 0;
  int lastDraw_ = 0;
  bool clockAdvanced_ = false;
  std::function<void()> frame_;
  std::vector<int> releases_;
  std::vector<RecordedPage> pages_;
  std::unique_ptr<ScreenManager> manager_;
};
