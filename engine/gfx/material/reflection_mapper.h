// Reflection mappers: a view that renders the scene into the render-target texture of a
// material's environment stage. This holds the scene's list of mappers, their set-up and
// the placement of their views; the scene render draws through them each frame
// (engine/gfx/render/reflection_update.h).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/math_types.h"

class Instance;
class Material;
class View;
struct StageFrame;
struct TextureFrameArray;

struct ReflectionMapper {
  View* view = nullptr;
  TextureFrameArray* frames = nullptr;  // the array the view renders into
  // The reflecting instance; an unattached mapper places its view as for the origin.
  Instance* instance = nullptr;
  int32_t kind = 0;
  uint32_t spareWord = 0;
  uint32_t runTimeWords[2] = {0, 0};
};

// What the view of a new mapper is made with.
struct ReflectionViewSetup {
  const char* name = "REFVIEW";
  float nearClip = 1.0f;
  float farClip = 1000.0f;
  Vec3f position{0.0f, 0.0f, 0.0f};
  float fieldOfViewX = 2.967236f;
  float fieldOfViewY = 2.967236f;
  int fieldOfViewMode = 1;
  StageFrame* target = nullptr;  // the frame whose surface is the render target
  bool active = true;
};

// Where a mapper's view looks from: the eye 1.5 above the reflecting instance (the origin
// for an unattached mapper), pitched a quarter turn and turned against the instance's
// heading (its second angle).
inline constexpr float kReflectionEyeHeight = 1.5f;
struct ReflectionViewPlacement {
  Vec3f stored;  // the view's stored position (the eye negated)
  Vec3f angles;
};
ReflectionViewPlacement ReflectionPlacementFor(const ReflectionMapper& mapper);
// Places the mapper's view (nothing without a view).
void PlaceReflectionView(const ReflectionMapper& mapper);
// Gives a view what a set-up asks: name, clip planes, position, fields of view, the target
// frame's picture as render texture (when it is a texture) and the active flag. A scene's
// view maker makes its view and calls this.
void ConfigureReflectionView(View& view, const ReflectionViewSetup& setup);

class ReflectionMapperList {
 public:
  // Makes the view of a mapper; without one, mappers are kept without a view.
  using ViewMaker = std::function<View*(const ReflectionViewSetup&)>;

  void SetViewMaker(ViewMaker maker) { makeView_ = std::move(maker); }
  // Appends a mapper for the material's environment stage. -1 with "No reflection map
  // stages in material" when it has none, or "Reflection mapper requires render target"
  // when that stage is not a render target; 0 otherwise.
  int Add(int kind, Material* material);
  int Count() const { return static_cast<int>(mappers_.size()); }
  std::vector<ReflectionMapper>& Mappers() { return mappers_; }
  void Clear() { mappers_.clear(); }

 private:
  ViewMaker makeView_;
  std::vector<ReflectionMapper> mappers_;
};
