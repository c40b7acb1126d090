// Fuzzes cinematic scripts: arbitrary ".cin" text loaded, its first script selected and run
// for a bounded number of frames against a fixture camera manager and field.
#include <cstdint>
#include <string>

#include "presentation/camera_cinematic.h"

namespace {
class FixtureContext : public CinematicContext {
 public:
  bool HasCameraManager() override { return true; }
  void SetScriptedCameras(bool) override {}
  bool HasCamera(const std::string& name) override { return name == "TV1"; }
  bool SelectCamera(const std::string& name) override { return name == "TV1"; }
  std::string CurrentCamera() override { return "TV1"; }
  bool SelectPreferredOnboardCamera() override { return true; }
  int CarCount() override { return 10; }
  int CarAtPlace(int place) override { return place - 1; }
  int PlayerSlot() override { return 0; }
  int ViewedSlot() override { return 0; }
  void ViewCar(int) override {}
  void PlayTrackIntro() override {}
  void StopSpeech() override {}
  float FrameTime() override { return 0.5f; }
  int Random15() override { return next = (next * 1103 + 12345) & 32767; }
  std::string SceneFile() override { return "none.scn"; }
  // A grid of ten spots down a straight, the cars standing on them: a GRIDWALK walks it.
  bool GridSpot(int slot, Vec3f* position) override {
    if (slot < 0 || slot >= 10) return false;
    *position = Vec3f(slot % 2 == 0 ? -2.0f : 2.0f, 0.0f, -4.0f * static_cast<float>(slot));
    return true;
  }
  void AddWalkCamera(CameraDef*) override {}
  void RemoveWalkCamera(CameraDef*) override {}
  bool CarPosition(int slot, Vec3f* position) override { return GridSpot(slot, position); }
  void RequestHudPage(int) override {}
  void AdvanceHudPage() override {}
  void PlayGridWalkSpeech() override {}
  bool IsSpeechPlaying() override { return false; }
  int next = 1;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FixtureContext context;
  CinematicPlayer player;
  player.SetContext(&context);
  const std::string text(reinterpret_cast<const char*>(data), size);
  player.LoadScriptText(text);
  for (const char* name : {"PreRacePresentation", "S"}) {
    if (!player.SelectScript(name) || !player.Start()) continue;
    for (int frame = 0; frame < 200 && player.IsRunning(); ++frame) player.Update();
    player.Finish();
  }
  return 0;
}
