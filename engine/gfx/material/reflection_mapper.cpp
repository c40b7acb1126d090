// Reflection mapper set-up (find the environment stage, check it renders into a target,
// keep its frame array and make the mapper's view) and the placement of its view.
#include "engine/gfx/material/reflection_mapper.h"

#include "engine/core/engine_core.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/texture_frames.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/view/view.h"

// Turns a material's environment stage into a reflection mapper and positions the view that
// renders it. Add takes the first environment stage, requires its render-target request and, when
// makeView_ is set, has a view made that targets the first frame. ReflectionPlacementFor derives a
// placement from the mapper's instance, and PlaceReflectionView applies it to that view.
int ReflectionMapperList::Add(int kind, Material* material) {
  if (material == nullptr) return EngineCore::kError;
  TextureStage* environment = nullptr;
  for (TextureStage& stage : material->Stages()) {
    if ((stage.kind & material_format::kKindEnvironment) != 0) {
      environment = &stage;
      break;
    }
  }
  if (environment == nullptr) {
    EngineCore::ReportError(EngineCore::kError, "No reflection map stages in material");
    return EngineCore::kError;
  }
  if ((environment->flags & stage_flags::kTargetRequested) == 0) {
    EngineCore::ReportError(EngineCore::kError, "Reflection mapper requires render target");
    return EngineCore::kError;
  }
  ReflectionMapper mapper;
  mapper.kind = kind;
  // The array pointer is copied now, so frames attached to the stage later do not reach this
  // mapper.
  mapper.frames = environment->frames;
  if (makeView_) {
    ReflectionViewSetup setup;
    if (mapper.frames != nullptr && !mapper.frames->frames.empty()) setup.target = &mapper.frames->frames[0];
    mapper.view = makeView_(setup);
  }
  mappers_.push_back(mapper);
  return 0;
}

// An instance at (10, 2, 5) with y angle 0.5 gives stored (-10, -2 - kReflectionEyeHeight, -5) and
// angles (kPi / 2, -0.5, 0). Its other two angles are ignored, and without an instance the origin
// is used.
ReflectionViewPlacement ReflectionPlacementFor(const ReflectionMapper& mapper) {
  Vec3f position{0.0f, 0.0f, 0.0f}, angles{0.0f, 0.0f, 0.0f};
  if (mapper.instance != nullptr) {
    position = mapper.instance->Position();
    angles = mapper.instance->Orientation();
  }
  ReflectionViewPlacement p;
  p.stored = Vec3f{-position.x, -position.y - kReflectionEyeHeight, -position.z};
  p.angles = Vec3f{kPi / 2.0f, -angles.y, 0.0f};
  return p;
}

void PlaceReflectionView(const ReflectionMapper& mapper) {
  if (mapper.view == nullptr) return;
  const ReflectionViewPlacement p = ReflectionPlacementFor(mapper);
  mapper.view->SetPlacement(p.stored.x, p.stored.y, p.stored.z, p.angles.x, p.angles.y, p.angles.z);
}

void ConfigureReflectionView(View& view, const ReflectionViewSetup& setup) {
  view.Init(setup.name);
  view.SetClipPlanes(setup.nearClip, setup.farClip);
  view.SetPosition(setup.position.x, setup.position.y, setup.position.z);
  view.SetFieldOfView(setup.fieldOfViewX, setup.fieldOfViewY, static_cast<uint32_t>(setup.fieldOfViewMode));
  StageImage* image = setup.target != nullptr ? setup.target->image.get() : nullptr;
  // A dynamic_cast of null gives null, so a missing target, image or device frame, or one that is
  // not a Texture, just leaves the view's render target unset here.
  if (auto* texture = dynamic_cast<Texture*>(image != nullptr ? image->DeviceFrame() : nullptr))
    view.SetRenderTarget(texture, texture->Width(), texture->Height());
  view.SetActive(setup.active);
}
