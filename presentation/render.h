// Render: draws the race each unpaused frame. It owns the display's gamma presets, from which
// fades and flashes are made by blending two ramps in the engine, runs the weather's sky step
// and has the engine draw the loaded scenes (the track scene first).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/math/math_types.h"

class Render {
 public:
  static constexpr int kSlots = 10;
  static constexpr int kRampEntries = 768;  // red, green, blue of 256 entries each
  static constexpr int kPresets = 11;
  // Alt+G in the key queue's codes (Ctrl 0x1000, Alt 0x2000, Shift 0x8000).
  static constexpr int kGammaEffectKey = 0x2022;

  void Init();
  void Restart();
  // Every unpaused frame: the gamma-effect key, the sky, then the loaded scenes drawn while
  // there is a track scene and a device to draw it on.
  void Update();
  void Post();

  // Fills a ramp from preset 0-10 (all three tables alike); another number leaves it as it is.
  static void BuildGammaRamp(int preset, uint16_t ramp[kRampEntries]);
  // The preset handed to the engine's gamma.
  static void SetGamma(int preset);
  // Blends the engine's gamma from one preset to another over `seconds`; `flag` is the
  // engine's wait word (non-zero: at once, before returning).
  static void SetGammaBlend(int from, int to, float seconds, int flag);
  // Where blends go (null: the engine's StartGammaFade); tests record them.
  using GammaFadeSink = std::function<void(const uint16_t* from, const uint16_t* to, float seconds, int flag)>;
  static void SetGammaFadeSink(GammaFadeSink sink);

  // The sort order of the car-detail distances: 1 when b < a, -1 when a < b, else 0.
  static int CompareFloat(float a, float b);

  // Which cars are drawn in full detail. `allFull` (no current camera, a camera that is
  // neither Local nor Swingman, or no more cars than `maxVisible`) keeps every car full.
  // Otherwise each car's offset from `origin` (the viewed car) in the camera's axes (the
  // columns of `axes`), a negative third component counting 0.4, less 5 m for a car already
  // full; the `maxVisible` nearest (below the distance at that index of the sorted list)
  // are full. `flags` holds the current flags and receives the new ones.
  static void ComputeCarDetail(bool allFull, const Vec3f& origin, const Mat3f& axes, const Vec3f* positions,
                               int count, int maxVisible, uint8_t* flags);

  // Takes the new full-detail flags of slots 0 .. count - 1. A car whose flag changed to 0
  // takes the reduced form (its whole tree held at its coarsest level of detail, its root
  // casting no shadow); to 1, its view mode is applied again, forced. A reduced car that a
  // view mode applied since brought back to full detail is reduced again; any other car
  // whose flag stays is left alone.
  void ApplyCarDetail(const uint8_t* flags, int count);

  // The keys of this frame: Alt+G toggles the gamma effect.
  void HandleKeys(int count, const std::function<int(int)>& key);
  bool IsGammaEffectOn() const { return gammaEffect_ != 0; }
  bool IsFullDetail(int slot) const { return slot >= 0 && slot < kSlots && fullDetail_[slot] != 0; }
  // The frame's car detail: the flags computed from the current camera and the viewed car,
  // then applied.
  void UpdateCarDetail();

 private:

  uint8_t fullDetail_[kSlots] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  uint8_t gammaEffect_ = 0;
};

Render& GetRender();
