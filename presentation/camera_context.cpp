// The running game's CameraContext: VidMan, Game, Replay, HWInput, the head tracker,
// DynMan's cars and their graphics, the audio listener and the graphics device.
#include "presentation/camera_context.h"

#include "audio/audio_listener.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/view/view.h"
#include "engine/gfx/texture/texture.h"
#include "platform/gpu/gpu.h"
#include "presentation/graphics_utils.h"
#include "presentation/specialfx.h"
#include "replay/replay.h"
#include "shell/auto_launch.h"
#include "shell/game.h"
#include "shell/head_tracker.h"
#include "shell/hwinput.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The cockpit's mirror texture in the track scene: the rear view draws into it when the
// car's model loads it as a render texture.
constexpr char kMirrorTextureName[] = "MIRROR.BMP";

// Holds no fields: each call asks the game's global objects again, so a value is as fresh as its
// owner and may differ between two calls in one frame. The per-car getters look their slot up by
// index every time and answer a missing slot with a neutral value (0, false, a zero vector or
// null), so callers need not check the index first.
class GameCameraContext : public CameraContext {
 public:
  Scene* TrackScene() override { return GetVidMan().GetTrackScene(); }
  double FrameTime() override { return GetVidMan().GetFrameTime(); }
  bool IsPaused() override { return GetGame().IsPaused(); }
  bool IsReplayPlayback() override { return GetReplay().IsPlayingBack(); }
  // Playback from an open replay file steps by the tape's step (negative backwards); else
  // by the frame time.
  double ReplayTimeStep() override {
    const Replay& replay = GetReplay();
    // Both tests are needed: playback without a tape open for it has no tape step to read, so it
    // falls through to the frame time below.
    if (replay.IsPlayingBack() && replay.GetTape().IsOpenForPlayback()) return replay.GetTape().GetElapsed();
    return GetVidMan().GetFrameTime();
  }
  bool InFrameLoop() override { return GetGame().GetPhase() == kPhaseFrame; }
  double FrontEndOverlayTime() override { return GetAutoLaunch().GetOverlayTime(); }

  bool KeyboardAvailable() override {
    // A keyboard that is present but has lost the focus counts as unavailable.
    return GetHWInput().GetKeyboard().IsPresent() && GetHWInput().HasKeyboardFocus();
  }
  int KeyCount() override { return GetHWInput().GetKeyboard().GetEventCount(); }
  int Key(int i) override { return GetHWInput().GetKeyboard().GetEvent(i); }
  // Only the top bit of the state byte means held: 0x80 and 0x81 give true, 0x01 gives false.
  bool KeyHeld(int scanCode) override { return (GetHWInput().GetKeyboard().GetKeyState(scanCode) & 0x80) != 0; }
  void SetKeyMode(int scanCode, int mode) override {
    // The mode is cut to its low 8 bits, so 256 would arrive as 0.
    GetHWInput().GetKeyboard().SetRepeatMode(scanCode, static_cast<uint8_t>(mode));
  }
  float ControlValue(int control) override { return GetHWInput().GetControlValue(control); }
  bool ControlHeld(int control) override { return GetHWInput().IsControlPressed(control); }
  void MousePosition(int* x, int* y) override {
    *x = GetHWInput().GetMouse().GetX();
    *y = GetHWInput().GetMouse().GetY();
  }
  void CaptureMouse(bool on) override { GetHWInput().GetMouse().SetCaptured(on); }
  bool HeadTrackerAngles(int raw[3]) override {
    HeadTracker& tracker = GetHeadTracker();
    // Leaves before raw is written, so on false the caller's three values are unchanged.
    if (tracker.GetStatus() != HeadTracker::kWorking) return false;
    for (int i = 0; i < 3; ++i) raw[i] = tracker.GetValue(i);
    return true;
  }

  bool HasPlayer() override { return GetDynMan().HasPlayer(); }
  int CarCount() override { return GetDynMan().GetVehicleCount(); }
  int ViewedCar() override { return GetDynMan().GetViewedIndex(); }
  void SetViewedCar(int index) override { GetDynMan().SetViewedVehicleByIndex(index); }
  // The -1 has to be tested before the result is used as an index. This asks about the player's
  // vehicle, a separate query from the one behind HasPlayer().
  int PlayerCar() override { return GetDynMan().HasPlayerVehicle() ? GetDynMan().GetPlayerIndex() : -1; }
  int CarPlace(int index) override {
    VehicleSlot* slot = GetDynMan().GetSlot(index);
    // 0 stands for a car without a slot.
    return slot != nullptr ? slot->GetStatus().GetPlace() : 0;
  }
  bool CarDrawn(int index) override {
    VehicleSlot* slot = GetDynMan().GetSlot(index);
    // Tests bit 1 (mask 0x2) of the slot's flags; a missing slot counts as not drawn.
    return slot != nullptr && (slot->GetFlags() & (1u << 1)) != 0;
  }
  Vec3f CarVelocity(int index) override {
    VehicleSlot* slot = GetDynMan().GetSlot(index);
    return slot != nullptr ? slot->GetVehicle().GetVelocity() : Vec3f{};
  }
  float CarSteering(int index) override {
    VehicleSlot* slot = GetDynMan().GetSlot(index);
    return slot != nullptr ? slot->GetVehicle().GetSteering() : 0.0f;
  }
  // On false, out is left untouched. A kind other than the cockpit eye or the mirror, even an
  // unknown one, yields the body position.
  bool GetCarPose(int index, int kind, CarPose* out) override {
    VehicleSlot* slot = GetDynMan().GetSlot(index);
    if (slot == nullptr) return false;
    const VehicleGraphics& g = slot->GetVehicle().GetGraphics();
    // The same angles serve all three kinds; only the position depends on kind.
    out->angles = g.GetAngles();
    out->position = kind == kPoseCockpitEye ? g.GetEyePosition()
                    : kind == kPoseMirror   ? g.GetMirrorPosition()
                                            : g.GetPosition();
    return true;
  }
  void SetCarViewMode(int index, int mode, bool force) override {
    VehicleSlot* slot = GetDynMan().GetSlot(index);
    if (slot == nullptr) return;
    VehicleGraphics& g = slot->GetVehicle().GetGraphics();
    // Without force, repeating the current mode does nothing, so this can be called every frame.
    // With force the mode is set even when equal, and the flag is passed on to the graphics.
    if (force || g.GetViewMode() != mode) g.SetViewMode(mode, force);
  }
  Instance* CarInstance(int index) override {
    VehicleSlot* slot = GetDynMan().GetSlot(index);
    // Null can mean either no slot or graphics without a root instance.
    return slot != nullptr ? slot->GetVehicle().GetGraphics().GetRootInstance() : nullptr;
  }
  Instance* CockpitInstance(int index) override {
    VehicleSlot* slot = GetDynMan().GetSlot(index);
    return slot != nullptr ? slot->GetVehicle().GetGraphics().GetCockpitInstance() : nullptr;
  }

  void SetListener(const Vec3f& position, const Vec3f& forward, const Vec3f& up, const Vec3f& right,
                   const Vec3f* velocity) override {
    // A null velocity selects the overload without one, which is not the same call as passing a
    // zero velocity.
    if (velocity != nullptr) {
      GetAudioListener().SetListener(position, forward, up, right, *velocity);
    } else {
      GetAudioListener().SetListener(position, forward, up, right);
    }
  }
  // The effects' rain drops move with the camera (a cut moves them with it).
  bool EffectsRunning() override { return GetSpecialFX().GetRainReaction() != nullptr; }
  void ShiftRain(const Vec3f& motion) override {
    // Does nothing while there is no rain reaction, the same condition EffectsRunning() reports.
    // The first argument is a zero vector; the camera's motion goes in the second.
    if (TerrainReaction* rain = GetSpecialFX().GetRainReaction()) rain->ShiftRain(Vec3f(), motion);
  }
  void SetTextureLodBias(float bias) override { GraphicsDevice::Global().SetMipLodBias(bias); }
  // The scene's texture frames hold no texture a view can draw into yet: the mirror uses
  // the quad or the screen rectangle.
  Texture* FindMirrorTexture(int* width, int* height) override {
    Texture* texture = FindSceneTextureFrame(kMirrorTextureName);
    // A texture found by name is still refused unless it was made as a render target. Width and
    // height are written only on success, so the caller must check the result before reading them.
    if (texture == nullptr || (texture->Flags() & Texture::kRenderTexture) == 0) return nullptr;
    *width = texture->Width();
    *height = texture->Height();
    return texture;
  }
  void ClearScreenRect(int left, int top, int right, int bottom) override {
    gpu::Device* device = GraphicsDevice::Global().Device();
    // Empty or inverted rectangles are dropped here: left 10 with right 10 clears nothing.
    if (device == nullptr || right <= left || bottom <= top) return;
    const gpu::Rect rect{left, top, right, bottom};
    // Clears one rectangle to colour 0 and depth 1.0, the far end of the usual range, so that old
    // depth values do not hide what is drawn there next. The stencil value is passed but its clear
    // flag is not set.
    device->Clear(1, &rect, gpu::kClearTarget | gpu::kClearDepth, 0, 1.0f, 0);
  }
  int ScreenWidth() override { return View::ScreenWidth(); }
  int ScreenHeight() override { return View::ScreenHeight(); }
};

}  // namespace

CameraContext& DefaultCameraContext() {
  // Built on the first call and kept until the program ends; every caller shares this one object
  // and must not delete it.
  static GameCameraContext context;
  return context;
}
