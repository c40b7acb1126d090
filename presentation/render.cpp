// Render: gamma presets and blends, the gamma-effect key, the sky step and the scenes drawn.
#include "presentation/render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/math/math_routines.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/vehgfx.h"
#include "presentation/weather.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"
#include "shell/hwinput.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

namespace {
// 1/256 turns a table index of 0-255 into 0 to 0.996, so the power curves below stay under 1.
constexpr double kInverse256 = 0.00390625;
// Exponents of presets 7-10: ever brighter ramps for the flash of the gamma effect.
constexpr double kExponents[4] = {0.3636, 0.303, 0.2597, 0.2272};
Render::GammaFadeSink& FadeSink() {
  static Render::GammaFadeSink sink;
  return sink;
}
}  // namespace

Render& GetRender() {
  static Render manager;
  return manager;
}

void Render::Init() { TRACE(2, "Entered Render::Init()"); }

void Render::Restart() {
  TRACE(2, "Entered Render::Restart()");
  // Only the flags are set here; no car's graphics are touched. With all flags at 1, every car
  // gets the same 5 m credit in the next ComputeCarDetail.
  std::fill(fullDetail_, fullDetail_ + kSlots, uint8_t{1});
}

void Render::Post() { TRACE(2, "Entered Render::Post()"); }

void Render::BuildGammaRamp(int preset, uint16_t ramp[kRampEntries]) {
  if (preset < 0 || preset >= kPresets) return;
  for (int i = 0; i < 256; ++i) {
    uint32_t v = 0;
    switch (preset) {
      case 0: v = 0; break;
      case 1: v = 60000; break;
      case 2: v = 256u * static_cast<uint32_t>(i); break;
      // The integer division makes steps: preset 3 has two levels (0 and 32768), preset 4 has
      // four, so i = 200 gives 3 * 16384 = 49152.
      case 3: v = static_cast<uint32_t>(i / 128) * 32768u; break;
      case 4: v = static_cast<uint32_t>(i / 64) * 16384u; break;
      case 5: v = static_cast<uint32_t>(i / 32) * 8192u; break;
      case 6: v = static_cast<uint32_t>(i / 16) * 4096u; break;
      default: {
        const double x = static_cast<double>(i) * kInverse256;
        // Preset 7 at i = 128: 0.5 to the power 0.3636 is about 0.777, times 256 and floored is
        // 198, so the entry is 50688 where the linear preset 2 has 32768. The range check above
        // keeps the exponent index within 0-3.
        v = 256u * static_cast<uint32_t>(std::floor(256.0 * std::pow(x, kExponents[preset - 7])));
        break;
      }
    }
    const uint16_t value = static_cast<uint16_t>(std::min<uint32_t>(v, 65535u));
    ramp[i] = ramp[256 + i] = ramp[512 + i] = value;
  }
}

void Render::SetGamma(int preset) {
  // The zeros matter for a number outside the presets: BuildGammaRamp then writes nothing and an
  // all-black ramp is handed on.
  uint16_t ramp[kRampEntries] = {};
  BuildGammaRamp(preset, ramp);
  EngineCore::SetGammaRamp(ramp);
}

void Render::SetGammaBlend(int from, int to, float seconds, int flag) {
  uint16_t a[kRampEntries] = {}, b[kRampEntries] = {};
  BuildGammaRamp(from, a);
  BuildGammaRamp(to, b);
  if (FadeSink()) {
    // Both ramps live on this stack frame, so a sink that keeps them must copy the 768 entries
    // before it returns.
    FadeSink()(a, b, seconds, flag);
  } else {
    EngineCore::StartGammaFade(a, b, seconds, flag);
  }
}

void Render::SetGammaFadeSink(GammaFadeSink sink) { FadeSink() = std::move(sink); }

int Render::CompareFloat(float a, float b) {
  if (b < a) return 1;
  if (a < b) return -1;
  return 0;
}

void Render::ComputeCarDetail(bool allFull, const Vec3f& origin, const Mat3f& axes, const Vec3f* positions,
                              int count, int maxVisible, uint8_t* flags) {
  constexpr float kBehind = 0.4f;     // a car on the camera's far side counts this much of its distance
  constexpr float kHysteresis = 5.0f;  // metres a full car keeps before it is reduced
  // Past this test 0 <= maxVisible < count holds, which makes the threshold index below valid. A
  // negative limit means no limit.
  if (allFull || count <= maxVisible || maxVisible < 0) {
    std::fill(flags, flags + count, uint8_t{1});
    return;
  }
  std::vector<float> distance(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Vec3f d = positions[i] - origin;
    Vec3f local(Dot(axes.Column(0), d), Dot(axes.Column(1), d), Dot(axes.Column(2), d));
    // A car 50 m straight along the negative third axis counts as 20 m, so it outranks one 25 m
    // along the positive side.
    if (local.z < 0.0f) local.z *= kBehind;
    // The old flag is read here, before the last loop overwrites it. A full car at 52 m counts as
    // 47 and beats a reduced one at 48, which keeps cars at similar distances from swapping form
    // every frame.
    distance[static_cast<size_t>(i)] = Length(local) - (flags[i] != 0 ? kHysteresis : 0.0f);
  }
  std::vector<float> sorted = distance;
  std::sort(sorted.begin(), sorted.end(), [](float a, float b) { return CompareFloat(a, b) < 0; });
  // The comparison is strict, so ties at the threshold are all reduced: distances 10, 20, 20, 30
  // with a limit of 2 give a threshold of 20 and one full car. A limit of 0 leaves none full.
  const float threshold = sorted[static_cast<size_t>(maxVisible)];
  for (int i = 0; i < count; ++i) flags[i] = distance[static_cast<size_t>(i)] < threshold ? 1 : 0;
}

void Render::UpdateCarDetail() {
  DynMan& dyn = GetDynMan();
  Vec3f positions[kSlots];
  VehicleSlot* slots[kSlots] = {};
  for (int i = 0; i < kSlots; ++i) {
    slots[i] = dyn.GetSlotById(i);
    if (slots[i] != nullptr) positions[i] = slots[i]->GetVehicle().GetPosition();
  }
  const CameraDef* camera = GetCameraManager().GetCurrentCamera();
  VehicleSlot* viewed = dyn.GetViewedSlot();
  const bool allFull = camera == nullptr || viewed == nullptr ||
                       (camera->GetKind() != CameraDef::kLocal && camera->GetKind() != CameraDef::kSwingman);
  const int cars = std::min(dyn.GetVehicleCount(), static_cast<int>(kSlots));
  // A working copy, because ComputeCarDetail rewrites the flags in place while ApplyCarDetail
  // still needs the old fullDetail_ to detect changes.
  uint8_t flags[kSlots];
  std::copy(fullDetail_, fullDetail_ + kSlots, flags);
  const Vec3f origin = viewed != nullptr ? viewed->GetVehicle().GetPosition() : Vec3f();
  Mat3f axes = Mat3f::Identity();
  if (camera != nullptr) EulerToMatrix(camera->GetCurrentOrientation(), axes);
  ComputeCarDetail(allFull, origin, axes, positions, cars, GetPlayerFile().graphics.maxVisibleVehicles.Get(), flags);
  ApplyCarDetail(flags, cars);
}

void Render::ApplyCarDetail(const uint8_t* flags, int count) {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < std::min(count, static_cast<int>(kSlots)); ++i) {
    // Compared before the new flag is stored. The flag is stored even for an empty slot or a car
    // without a root instance; such a car is reduced in a later frame, once it has a root that is
    // not held.
    const bool changed = flags[i] != fullDetail_[i];
    fullDetail_[i] = flags[i];
    VehicleSlot* slot = dyn.GetSlotById(i);
    if (slot == nullptr) continue;
    VehicleGraphics& graphics = slot->GetVehicle().GetGraphics();
    Instance* root = graphics.GetRootInstance();
    if (flags[i] != 0) {
      // Full detail comes back by applying the car's view mode again, forced.
      if (changed) graphics.SetViewMode(graphics.GetViewMode(), true);
    } else if (root != nullptr && (changed || !root->IsLodHeld())) {
      root->SetLodHeld(true, true);
      root->SetShadowEnabled(false, 0, 0);
    }
  }
}

void Render::HandleKeys(int count, const std::function<int(int)>& key) {
  for (int i = 0; i < count; ++i) {
    if (key(i) != kGammaEffectKey) continue;
    // Each matching event toggles, so two presses within one frame cancel out, though both sets of
    // blends are still requested.
    gammaEffect_ = gammaEffect_ != 0 ? 0 : 1;
    if (gammaEffect_ != 0) {
      // The non-zero flag makes the one-second blend to the four-level ramp finish before the
      // short return to the linear ramp is started.
      SetGammaBlend(2, 4, 1.0f, 1);
      SetGammaBlend(4, 2, 0.2f, 0);
    } else {
      SetGammaBlend(10, 2, 2.0f, 0);
    }
  }
}

void Render::Update() {
  VidMan& vid = GetVidMan();
  // This comes before the key handling, so without a track scene or a ready device the gamma key
  // has no effect either.
  if (vid.GetTrackScene() == nullptr || !vid.IsDeviceReady()) return;
  const KeyboardDevice& keyboard = GetHWInput().GetKeyboard();
  HandleKeys(keyboard.GetEventCount(), [&keyboard](int i) { return keyboard.GetEvent(i); });
  // The sky follows the camera and the weather before anything is drawn.
  GetWeather().DrawSky();
  // Must run before the render lists are built, so that this frame is drawn with the new detail
  // flags.
  UpdateCarDetail();
  // Every loaded scene (the track first) collects each active view's render lists and draws
  // them, inside the frame VidMan began.
  EngineCore::BuildRenderLists();
}
