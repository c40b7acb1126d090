// Light records, the per-instance light table and the specular half vector.
#include "engine/gfx/light/light.h"

#include <cmath>

// Keeps the settings of one light and works out which lights reach an instance. Colour is
// multiplied by the slot's intensity at the moment it is set, so an intensity must be set first to
// count. The gathering walks two lists linked through next and stores pointers to the lights, so
// these must outlive the use of the table. The half vector is taken from a separate list of
// directional lights.
Light::Light() {
  slots_[0].colour = {0.0f, 0.0f, 0.0f};
  slots_[1].colour = {1.0f, 1.0f, 1.0f};
  slots_[2].colour = {1.0f, 1.0f, 1.0f};
}

int Light::Init(const char* name, uint32_t typeFlags) {
  flags_ |= typeFlags;
  name_.assign(name != nullptr ? name : "");
  if (name_.size() > kNameCapacity) name_.resize(kNameCapacity);
  return 0;
}

void Light::MarkScene() {
  if (sceneFlags_ != nullptr) *sceneFlags_ |= kSceneLightingChanged;
}

void Light::SetActive(bool on) {
  if (on)
    flags_ |= light_flags::kActive;
  else
    flags_ &= ~light_flags::kActive;
}

void Light::SetCastShadow(bool on) {
  if (on)
    flags_ |= light_flags::kCastsShadows;
  else
    flags_ &= ~light_flags::kCastsShadows;
}

const Light::ColourSlot* Light::Slot(int slot) const {
  return slot >= 1 && slot <= kSlots ? &slots_[slot - 1] : nullptr;
}

void Light::SetColour(int slot, int red, int green, int blue) {
  if (slot < 1 || slot > kSlots) return;
  ColourSlot& s = slots_[slot - 1];
  // The intensity goes into the stored colour: 128 at intensity 2 gives about 1.004, so values
  // above 1 can occur.
  const float k = kByteToUnit * s.intensity;
  s.colour = {static_cast<float>(red) * k, static_cast<float>(green) * k,
              static_cast<float>(blue) * k};
  MarkScene();
}

void Light::SetColourPacked(int slot, uint32_t rgb) {
  SetColour(slot, static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
            static_cast<int>(rgb & 0xFF));
}

void Light::SetIntensity(int slot, float value) {
  if (slot < 1 || slot > kSlots) return;
  slots_[slot - 1].intensity = value;
  MarkScene();
}

void Light::GetIntensity(int slot, float* out) const {
  if (slot < 1 || slot > kSlots || out == nullptr) return;
  *out = slots_[slot - 1].intensity;
}

void Light::SetDirection(float x, float y, float z) {
  direction_ = {x, y, z};
  const float length = Length(direction_);
  if (length != 0.0f) direction_ = direction_ / length;
  MarkScene();
}

void Light::GetDirection(float* x, float* y, float* z) const {
  if (x != nullptr) *x = direction_.x;
  if (y != nullptr) *y = direction_.y;
  if (z != nullptr) *z = direction_.z;
}

void Light::SetPosition(float x, float y, float z) {
  position_ = {x, y, z};
  MarkScene();
}

void Light::SetRange(float value) {
  range_ = value;
  MarkScene();
}

void Light::SetPlane(int index, float a, float b, float c, float d) {
  if (index < 0 || index >= kPlanes) return;
  planes_[index] = {a, b, c, -d};
}

int GatherInstanceLights(const Light* volumeLights, const Light* staticOmniLights,
                         const LightTarget& target, LightTable& table) {
  table.count = 0;
  const Vec3f& c = target.sphereCentre;
  const float r = target.radius;
  for (const Light* light = volumeLights; light != nullptr && table.count < LightTable::kCapacity;
       light = light->next) {
    if ((light->Flags() & light_flags::kPrepared) == 0) continue;
    bool touches = true;
    for (int i = 0; i < Light::kPlanes && touches; ++i) {
      const Vec4f& p = light->Plane(i);
      // The stored w is already -d, so with a normal of length 1 the sum is the signed distance
      // from the plane. Plane (0, 0, -1, 1), centre 0 and radius 1 give 1 <= 1, which still
      // touches. A sphere just beyond a corner can pass all six tests.
      touches = p.x * c.x + p.y * c.y + p.z * c.z + p.w <= r;
    }
    if (!touches) continue;
    LightTableEntry& e = table.entries[table.count++];
    e = LightTableEntry{};
    e.light = light;
  }
  for (const Light* light = staticOmniLights;
       light != nullptr && table.count < LightTable::kCapacity; light = light->next) {
    const uint32_t f = light->Flags();
    if ((f & light_flags::kActive) == 0 || (f & light_flags::kExcluded) != 0) continue;
    // Comparing squares avoids a root: range 19.5 and radius 1 reach 20.5, so a light 20 away
    // passes with 400 against 420.25.
    const float reach = r + light->Range();
    if (DistanceSquared(light->Position(), target.omniCentre) > reach * reach) continue;
    LightTableEntry& e = table.entries[table.count++];
    // A table may be used again for another instance, so the entry's old values are wiped first.
    e = LightTableEntry{};
    e.light = light;
    // A light without range reaches nothing beyond the sphere: no falloff factor to divide by.
    e.inverseRange = light->Range() != 0.0f ? 1.0f / light->Range() : 0.0f;
  }
  return table.count;
}

bool ComputeHalfVector(const Light* directionalLights, const Vec3f& instancePosition,
                       const Mat4f& cameraMatrix, Vec3f* out) {
  const Light* sun = directionalLights;
  while (sun != nullptr && (sun->Flags() & light_flags::kPrepared) == 0) sun = sun->next;
  if (sun == nullptr) return false;
  Vec3f v = instancePosition + cameraMatrix.Translation();
  const float lv = Length(v);
  // One factor both normalises and negates: (3, 0, 4) becomes (-0.6, 0, -0.8). A zero vector is
  // left alone, as there is no length to divide by.
  if (lv != 0.0f) v = v * (-1.0f / lv);
  Vec3f h = v - sun->Direction();
  const float lh = Length(h);
  // When v equals the light's direction the difference is zero; h then stays zero and the call
  // still returns true.
  if (lh != 0.0f) h = h / lh;
  if (out != nullptr) *out = h;
  return true;
}
