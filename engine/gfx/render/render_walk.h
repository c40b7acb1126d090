// The per-frame walk of a scene through its views: visibility groups, group and mesh
// culling against each view's frustum, and filing of visible sections into render lists.
#pragma once

#include "engine/gfx/render/render_lists.h"

namespace gpu {
class Device;
}

// Sphere test of a world centre and radius against the view's world planes: sets one of
// 1 (inside), 2 (outside) or 4 (crossing) in *flags after clearing the three.
void CullSphere(const View& view, const Vec3f& centre, float radius, uint32_t* flags);
// Box test of eight world corners: 1, 2 or 4 as above.
void CullBox(const View& view, const Vec3f corners[8], uint32_t* flags);
// Tests a group against a view; leaves group flags 1, 2, 4 or 8.
void TestGroup(RenderGroup& group, const View& view);

// Walks one instance and its children and following siblings (see render_walk.cpp).
void WalkInstances(RenderScene& scene, const View& view, RenderInstance* first);
// Files a visible mesh's sections.
void FileMesh(RenderScene& scene, RenderInstance& instance, RenderMesh& mesh);

// Fills the render lists of one view (counts reset, top level, then groups by the scene's
// group method). Does not draw.
void CollectView(RenderScene& scene, View& view, gpu::Device* device);

// The frame's scene draw: walks every view of the scene's list in order, collecting and
// drawing each active one (an inactive view only passes on to its child view). Opens and
// closes the device frame unless it is already open.
void DrawScene(GraphicsDevice& device, RenderScene& scene);
