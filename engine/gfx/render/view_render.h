// Draws one view of a scene from its collected render lists.
#pragma once

#include "engine/gfx/render/render_lists.h"

// Clear, fog, texture factor, then far opaque, far transparent, (depth clear when the far
// lists hold anything), near opaque, near transparent; the view is applied again after.
void DrawView(GraphicsDevice& device, RenderScene& scene, View& view);
// One bucket with the device's stage limit and multi-pass switch.
void DrawBucket(GraphicsDevice& device, RenderScene& scene, const View& view, RenderList& list);
// Sends the scene's fog settings (each only on a change) and clears the fog-changed bit.
void ApplyFog(GraphicsDevice& device, RenderScene& scene);
// 0x00FFFFFF minus the ambient colour (each channel × 255, truncated).
uint32_t AmbientTextureFactor(const float ambient[3]);

// The multi-pass switch: materials with more stages than the device binds at once are
// drawn in several passes when on.
bool& MultiPassSwitch();
