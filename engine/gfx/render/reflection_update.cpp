// Reflection mappers: place each view, collect the scene's lists through it and draw them
// into the mapper's target.
#include "engine/gfx/render/reflection_update.h"

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/material/reflection_mapper.h"
#include "engine/gfx/overlay/screen_draw.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/render/view_render.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"

int UpdateReflectionMappers(GraphicsDevice& device, Scene& scene) {
  InstanceSceneLists& instances = scene.InstanceLists();
  MaterialLibrary* library = instances.library;
  ReflectionMapperList* mappers = library != nullptr ? library->ReflectionMappers() : nullptr;
  if (mappers == nullptr || (instances.firstTopLevel == nullptr && scene.Groups().empty())) return 0;
  int drawn = 0;
  for (ReflectionMapper& mapper : mappers->Mappers()) {
    View* view = mapper.view;
    if (view == nullptr) continue;
    PlaceReflectionView(mapper);
    // The view's render texture is the target while the scene is drawn through it.
    screen_draw::TargetScope target(device, view->RenderTarget() != nullptr ? view : nullptr, false);
    CollectView(scene, *view, device);
    DrawView(device, scene, *view);
    ++drawn;
  }
  return drawn;
}
