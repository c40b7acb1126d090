// The per-frame walk of a scene through its views: visibility groups, group and mesh
// culling against each view's frustum, filing of visible sections into the scene's render
// lists, and the frame's scene draw that walks and draws every active view.
#pragma once

#include <cstdint>

#include "engine/gfx/render/render_lists.h"
#include "engine/math/math_types.h"

class GraphicsDevice;
class Group;
class Instance;
class Mesh;
class Scene;
class View;

// Group flags the view test leaves (the four are cleared first); 16 hides a group.
namespace group_test {
inline constexpr uint32_t kInside = 0x1;
inline constexpr uint32_t kOutside = 0x2;
inline constexpr uint32_t kCrossing = 0x4;
inline constexpr uint32_t kBeyondFar = 0x8;
inline constexpr uint32_t kHidden = 0x10;
inline constexpr uint32_t kTestBits = 0xF;
}  // namespace group_test

// View flag: every DYNAMIC group is walked whatever its test says.
inline constexpr uint32_t kViewDrawsAllGroups = 0x800;

// Sphere test of a world centre and radius against the view's world planes: sets one of
// 1 (inside), 2 (outside) or 4 (crossing) in *flags after clearing the three.
void CullSphere(const View& view, const Vec3f& centre, float radius, uint32_t* flags);
// Box test of eight world corners: 1, 2 or 4 as above.
void CullBox(const View& view, const Vec3f corners[8], uint32_t* flags);
// Tests a group against a view; leaves group flag 1, 2, 4 or 8.
void TestGroup(Group& group, const View& view);

// Files a visible mesh's sections into the lists (a shadow object files nothing).
void FileMesh(SceneRenderLists& lists, Instance& instance, Mesh& mesh);

// The per-scene preparation before its views are walked: texture animation of the
// scene's animated instances, and after a change (scene flag 0x800) the filing marks, the
// prepared bit of the lights and, with a lighting mode, relighting of every section.
void PrepareScene(Scene& scene);
// Fills the scene's render lists for one view (counts reset, pre-render step, the view
// applied, top-level instances, then groups by the scene's group method). Does not draw.
void CollectView(Scene& scene, View& view, GraphicsDevice& device);

// The frame's draw of a scene: prepares it, then walks every view of its list in order,
// collecting and drawing each active one (an inactive view only passes on to its child
// view). Opens and closes the device frame unless it is already open.
void DrawScene(GraphicsDevice& device, Scene& scene);
