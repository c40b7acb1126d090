// Draws one view of a scene from its collected render lists: clear, fog, the ambient
// texture factor, then far opaque, far transparent, (a depth clear when the far lists hold
// anything), near opaque, near transparent, with the shadow passes at their two places.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/gfx/render/render_lists.h"
#include "engine/math/math_types.h"

class GraphicsDevice;
class Scene;
class View;

// The shadow passes of a view draw, installed by the shadow code. Both run only while the
// scene's shadows are on (scene flag 0x8000 clear) and its shadow list is not empty:
// `renderTexturesBeforeClear` on a tile-rendering device before the view is cleared (the
// view is applied again after it), `project` after the four passes, with fog already off
// (the view is applied again after it too).
struct ShadowPassHooks {
  std::function<void(GraphicsDevice&, Scene&, View&)> renderTexturesBeforeClear;
  std::function<void(GraphicsDevice&, Scene&, View&)> project;
};
void SetShadowPassHooks(ShadowPassHooks hooks);
const ShadowPassHooks& GetShadowPassHooks();
// True when a view draw of the scene runs the shadow passes.
bool ShadowPassesWanted(Scene& scene);

// The whole view draw; the view is applied again at the end.
void DrawView(GraphicsDevice& device, Scene& scene, View& view);
// One list with the device's stage limit and the multi-pass switch (the lighting reads the
// scene and the view).
void DrawBucket(GraphicsDevice& device, Scene& scene, const View& view, RenderList& list);
// Sends the scene's fog settings (each only on a change), clears the fog-changed bit.
void ApplyFog(GraphicsDevice& device, Scene& scene);
// 0x00FFFFFF minus the ambient colour (each channel x 255, truncated).
uint32_t AmbientTextureFactor(const Vec3f& ambient);

// The multi-pass switch: materials with more stages than the device binds at once are
// drawn in several passes when on.
bool& MultiPassSwitch();
// The render setting that caps the texture stages bound at once below the device's own
// limit (0: the device's limit), so that a slow card can draw multi-stage materials in
// passes.
uint32_t& StageLimit();
