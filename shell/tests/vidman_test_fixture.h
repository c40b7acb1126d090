// VidMan under test: the engine on the recording graphics back end, a scripted context for
// the managers VidMan asks, a fake clock, a recording blitter and a Config.ini of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/timer/tick_clock.h"
#include "platform/gpu/gpu.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/loading_screen.h"
#include "shell/tests/osman_fake_context.h"
#include "shell/vidman.h"
#include "tests/unit_support/test_files.h"

// A clock in microseconds that moves only when told.
using VidManFakeClock = FakeTickClock;

class FakeVidManContext : public VidManContext {
 public:
  bool dedicated = false;
  bool network = false;
  bool replay = false;
  bool autoLaunchLocal = false;
  int session = 1;
  bool gamePaused = false;
  bool optionsPaused = false;
  bool pausePressed = false;
  bool frameRatePressed = false;
  std::vector<int> keyEvents;
  int soundPauses = 0, soundResumes = 0, soundFades = 0, soundServiceModes = 0;
  double soundServiced = 0.0;
  std::vector<std::string> messages;  // "text@level"
  std::vector<std::string> removed;
  int controlsReturned = 0;
  int recoveries = 0;
  int pumps = 0;
  std::function<void()> onPump;
  int polls = 0;

  bool IsDedicatedServer() override { return dedicated; }
  bool IsNetworkGame() override { return network; }
  bool IsReplayPlayback() override { return replay; }
  bool IsAutoLaunchLocalMode() override { return autoLaunchLocal; }
  int GetSessionType() override { return session; }
  bool IsGamePaused() override { return gamePaused; }
  void SetGamePaused(bool p) override { gamePaused = p; }
  bool IsOptionsPaused() override { return optionsPaused; }
  bool IsPauseControlPressed() override { return pausePressed; }
  bool IsFrameRateControlPressed() override { return frameRatePressed; }
  int GetKeyEventCount() override { return int(keyEvents.size()); }
  int GetKeyEvent(int i) override { return keyEvents[size_t(i)]; }
  void PauseSound() override { ++soundPauses; }
  void ResumeSound() override { ++soundResumes; }
  void SetSoundFadeTime(double) override { ++soundFades; }
  void ServiceSound(double s) override { soundServiced += s; }
  void SetSoundServiceMode(int) override { ++soundServiceModes; }
  void AddMessage(const char* text, int level) override {
    messages.push_back(std::string(text) + "@" + std::to_string(level));
  }
  void RemoveMessages(const char* containing) override { removed.push_back(containing); }
  const char* Translate(const char* key) override { return key; }
  void ReturnControls() override { ++controlsReturned; }
  void RecoverLostDevice() override { ++recoveries; }
  int PumpMessages() override {
    ++pumps;
    if (onPump) onPump();
    return 0;
  }
  void PollInput(double) override { ++polls; }
};

// A blitter that records what it is asked: pictures are "loaded" when their name is in
// `available` (compared as given; "*" takes any name).
class RecordingBlitter : public LoadingBlitter {
 public:
  std::vector<std::string> available;
  std::vector<std::string> loaded;  // names, in load order
  std::vector<int> freed;
  std::vector<bool> freedWithDevice;  // was the engine's device there at each Free?
  std::vector<std::string> draws;   // "name x y w h"
  int frames = 0;                   // BeginFrame .. EndFrame pairs
  int depth = 0, maxDepth = 0;      // nesting of frames
  bool canDraw = true;
  int screenWidth = 800, screenHeight = 600;
  int movieFrames = 0;  // a movie opens (any name) and ends after this many steps; 0: none
  int movieSteps = 0;

  Picture Load(const char* name) override {
    for (const std::string& a : available) {
      if (a == name || a == "*") {
        loaded.push_back(name);
        return Picture{int(loaded.size()), 64, 32};
      }
    }
    return Picture{};
  }
  void Free(int id) override {
    freed.push_back(id);
    freedWithDevice.push_back(GraphicsDevice::Global().Device() != nullptr);
  }
  void GetScreenSize(int* w, int* h) override {
    *w = screenWidth;
    *h = screenHeight;
  }
  bool BeginFrame() override {
    if (!canDraw) return false;
    maxDepth = std::max(maxDepth, ++depth);
    return true;
  }
  void Draw(int id, int x, int y, int w, int h) override {
    std::ostringstream s;
    s << loaded.at(size_t(id - 1)) << " " << x << " " << y << " " << w << " " << h;
    draws.push_back(s.str());
  }
  void EndFrame() override {
    --depth;
    ++frames;
  }
  Picture OpenMovie(const char* name) override {
    if (movieFrames <= 0) return Picture{};
    loaded.push_back(name);
    return Picture{int(loaded.size()), 64, 32};
  }
  int StepMovie(int) override { return ++movieSteps >= movieFrames ? 1 : 0; }
  // Pictures loaded and not freed.
  int Live() const { return int(loaded.size()) - int(freed.size()); }
};

// A scratch folder removed at the end.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    char tmpl[] = "/tmp/vortrek_vidman_XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) path = tmpl;
  }
  ~ScratchFolder() {
    std::string cmd = "rm -rf '" + path + "'";
    (void)!std::system(cmd.c_str());
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
};

// Installs the fakes on the global VidMan, OSMan, Config and graphics device.
class VidManTest : public ::testing::Test, protected OSManTestBase {
 protected:
  void SetUp() override {
    InstallContext();
    Config& config = GetConfig();
    config.ResetToDefaults();
    config.SetConfigPath(scratch_.File("Config.ini").c_str());
    config.SetWindowedMode(true);
    GraphicsDevice::Global().SetSystemFactory([this]() {
      auto s = gpu::CreateRecordingSystem(adapters_);
      system_ = s.get();
      return std::unique_ptr<gpu::System>(std::move(s));
    });
    vid().SetContext(&ctx_);
    vid().SetBlitter(&blitter_);
    vid().SetClock(clock_);
    savedScene_ = GetPlayerFile().scene.sceneFile.Get();
    GetPlayerFile().graphics.textureDetail.Set(3);  // textures at full size
    UseScene(WriteScene("Mini.scn", kMiniScene));
  }
  void TearDown() override {
    vid().Exit();
    vid().SetContext(nullptr);
    vid().SetBlitter(nullptr);
    vid().SetClock(SystemTickClock());
    GraphicsDevice::Global().SetSystemFactory(nullptr);
    GetPlayerFile().scene.sceneFile.Set(savedScene_.c_str());
    GetPlayerFile().ResetToDefaults();
    GetConfig().ResetToDefaults();
    RemoveContext();
  }

  VidMan& vid() { return GetVidMan(); }

  // A scene of one main view and nothing to draw: quick to load on any device.
  static constexpr const char* kMiniScene =
      "VIEW=MAINVIEW\n{\n  POS=(0.0,10.0,0.0)\n  DIR=(0.0,10.0,-10.0)\n  CLEAR=TRUE\n}\n";
  // Writes a scene file into the scratch folder; its full path.
  std::string WriteScene(const char* name, const std::string& text) {
    const std::string path = scratch_.File(name);
    std::ofstream(path) << text;
    return path;
  }
  // The profile's scene file (its folder is the scratch folder).
  void UseScene(const std::string& path) { GetPlayerFile().scene.sceneFile.Set(path.c_str()); }
  // The identifier text of recording adapter n as VidMan writes it.
  static std::string GuidText(const gpu::RecordingAdapter& adapter) {
    char text[64];
    GraphicsDevice::AdapterGuidText(adapter.identifier.guid, text, sizeof(text));
    return text;
  }
  std::string ConfigText() const {
    return test_files::ReadText(scratch_.File("Config.ini"));
  }

  std::vector<gpu::RecordingAdapter> adapters_{gpu::DefaultRecordingAdapter()};
  gpu::RecordingSystem* system_ = nullptr;  // owned by the engine's device
  FakeVidManContext ctx_;
  RecordingBlitter blitter_;
  VidManFakeClock clock_;
  ScratchFolder scratch_;
  std::string savedScene_;
};
