// One light of a scene (directional, moving omni, static omni or volume), the table of the
// lights that touch an instance (at most eight) and the half vector for specular light.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/math_types.h"

namespace light_flags {
inline constexpr uint32_t kDirectional = 0x1;
inline constexpr uint32_t kMovingOmni = 0x2;
inline constexpr uint32_t kStaticOmni = 0x4;
inline constexpr uint32_t kVolume = 0x8;
inline constexpr uint32_t kTypeMask = 0xF;
inline constexpr uint32_t kExcluded = 0x20;  // a static omni light left out of gathering
inline constexpr uint32_t kActive = 0x80;
inline constexpr uint32_t kNoFalloff = 0x100;
inline constexpr uint32_t kCastsShadows = 0x800;
// Set by the scene's rebuild on the lights it has prepared: volume lights need it to be
// gathered, directional lights to give the half vector.
inline constexpr uint32_t kPrepared = 0x80000000;
inline constexpr uint32_t kNew = kActive | kNoFalloff;
}  // namespace light_flags

// The scene flag a light setter raises: the scene's lighting has changed.
inline constexpr uint32_t kSceneLightingChanged = 0x800;

class Light {
 public:
  static constexpr int kSlots = 3;         // colour slots 1 to 3
  static constexpr int kPlanes = 6;        // bounding planes of a volume light
  static constexpr size_t kNameCapacity = 15;
  static constexpr float kByteToUnit = 0.003921569f;  // 1 / 255

  struct ColourSlot {
    Vec3f colour;  // red, green, blue; 0..1 after scaling
    float intensity = 1.0f;
  };

  Light();

  // ORs the type flags in and copies the name (cut to 15 characters); 0.
  int Init(const char* name, uint32_t typeFlags);
  void ClearName() { name_.clear(); }
  const std::string& Name() const { return name_; }

  // The scene flag word that setters mark with kSceneLightingChanged (null: none).
  void SetSceneFlagWord(uint32_t* flags) { sceneFlags_ = flags; }

  void SetActive(bool on);
  void SetCastShadow(bool on);
  uint32_t Flags() const { return flags_; }
  uint32_t Type() const { return flags_ & light_flags::kTypeMask; }
  void SetFlagBits(uint32_t bits) { flags_ |= bits; }
  void ClearFlagBits(uint32_t bits) { flags_ &= ~bits; }

  // Slot 1 to 3; components 0..255 stored x 1/255 x the slot's current intensity. Other
  // slots are ignored.
  void SetColour(int slot, int red, int green, int blue);
  void SetColourPacked(int slot, uint32_t rgb);
  // Stores the slot's intensity only; a colour set earlier keeps its value.
  void SetIntensity(int slot, float value);
  // An unknown slot writes nothing.
  void GetIntensity(int slot, float* out) const;
  // Slot 1 to 3, or null.
  const ColourSlot* Slot(int slot) const;

  // Stored, then divided by its length unless that is 0.
  void SetDirection(float x, float y, float z);
  void GetDirection(float* x, float* y, float* z) const;
  const Vec3f& Direction() const { return direction_; }
  void SetPosition(float x, float y, float z);
  const Vec3f& Position() const { return position_; }
  void SetRange(float value);
  float Range() const { return range_; }
  // Index 0 to 5: stores a, b, c and -d, so a point p is inside when n.p + stored d <= 0.
  // Other indices change nothing.
  void SetPlane(int index, float a, float b, float c, float d);
  const Vec4f& Plane(int index) const { return planes_[index]; }

  // The next light of the same type list and the scene's light-group link.
  Light* next = nullptr;
  void* groupLink = nullptr;

 private:
  void MarkScene();

  uint32_t flags_ = light_flags::kNew;
  ColourSlot slots_[kSlots];
  Vec3f position_;
  Vec3f direction_{0.0f, 0.0f, -1.0f};
  float range_ = 0.0f;
  Vec4f planes_[kPlanes];
  std::string name_;
  uint32_t* sceneFlags_ = nullptr;
};

// One light that touches an instance, with what the lighting step needs of it.
struct LightTableEntry {
  const Light* light = nullptr;
  uint32_t reserved[3] = {0, 0, 0};
  float inverseRange = 0.0f;
  Vec3f colour;  // the light's contribution for the instance's material (lighting step)
  uint32_t words[6] = {0, 0, 0, 0, 0, 0};
};

struct LightTable {
  static constexpr int kCapacity = 8;
  LightTableEntry entries[kCapacity];
  int count = 0;
};

// The sphere an instance is lit over.
struct LightTarget {
  Vec3f sphereCentre;  // bounding-sphere centre in world coordinates (volume test)
  float radius = 0.0f;
  // Where static omni lights measure from: the instance's world position, or its stored
  // centre for an instance placed by its own matrix.
  Vec3f omniCentre;
};

// Fills `table` (count first set to 0) with at most eight lights: the prepared volume lights
// whose six planes the sphere touches, in list order, then the active static omni lights
// (0x80 set, 0x20 clear) within range + radius of the omni centre. Moving omni lights are
// never gathered. Returns the count.
int GatherInstanceLights(const Light* volumeLights, const Light* staticOmniLights,
                         const LightTarget& target, LightTable& table);

// The half vector between the direction to the eye and the first prepared directional
// light: V = instance position + camera translation, normalised and negated; H = V - the
// light's direction, normalised. False (and `out` untouched) without such a light.
bool ComputeHalfVector(const Light* directionalLights, const Vec3f& instancePosition,
                       const Mat4f& cameraMatrix, Vec3f* out);
