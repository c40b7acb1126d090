// A small scene for the render tests: materials owned by the test, quads and boxes as
// meshes of one section each, instances handed to the scene, and one active view at the
// origin looking along +z.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/texture_frames.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/render/render_lists.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"

namespace rendertest {

// A stage picture that is a device frame the test owns.
struct FrameImage : StageImage {
  explicit FrameImage(TextureFrame* f) : frame(f) {}
  TextureFrame* DeviceFrame() override { return frame; }
  TextureFrame* frame;
};

struct RenderFixture {
  // Declared before the scene, so that they outlive the instances that point at them.
  std::deque<Material> materials;
  std::deque<TextureFrameArray> arrays;
  Scene scene;
  View* view = nullptr;

  RenderFixture() {
    scene.CreateView(&view, "MAIN");
    scene.AddView(view);
    view->SetActive(true);
    view->SetClipPlanes(1.0f, 1000.0f);
  }

  // A material with `flags`, an opaque colour 2 and `stages` untextured stages.
  Material* AddMaterial(uint32_t flags = 0, int stages = 1) {
    Material& m = materials.emplace_back();
    m.SetName(("M" + std::to_string(materials.size())).c_str(), nullptr);
    m.SetFlagWord(flags | material_flags::kActive);
    m.SetColorAlpha(2, 255);
    m.Stages().resize(static_cast<size_t>(stages));
    return &m;
  }
  // Gives a stage one picture.
  void SetStageFrame(Material* m, int stage, TextureFrame* frame) {
    TextureFrameArray& a = arrays.emplace_back();
    a.frames.resize(1);
    a.frames[0].image = std::make_unique<FrameImage>(frame);
    m->Stages()[static_cast<size_t>(stage)].frames = &a;
  }

  // A square of side 2 `half` facing the view (counter-clockwise on the screen), at
  // `centre`, in one triangle-list section of `material`, with box bounds around it.
  static Mesh* QuadMesh(const Vec3f& centre, float half, Material* material, uint32_t colour = 0xFFFFFFFF) {
    Mesh* m = new Mesh;
    m->sections.resize(1);
    MeshSection& s = m->sections[0];
    s.material = material;
    s.mesh = m;
    s.flags = mts::kSectionTriangleList;
    const float xs[4] = {-half, half, half, -half}, ys[4] = {-half, -half, half, half};
    const float us[4] = {0, 1, 1, 0}, vs[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
      MeshVertex v;
      v.position = centre + Vec3f{xs[i], ys[i], 0.0f};
      v.normal = Vec3f{0.0f, 0.0f, -1.0f};
      v.colour = colour;
      v.uv0 = Vec2f(us[i], vs[i]);
      s.vertices.push_back(v);
    }
    s.indices = {0, 1, 2, 0, 2, 3};
    SetBox(*m, centre, half);
    return m;
  }
  // Bounds of a cube of half side `half` about `centre`, tested against all planes.
  static void SetBox(Mesh& m, const Vec3f& centre, float half) {
    m.centre = centre;
    m.radius = half * 1.7320508f;
    int k = 0;
    for (float y : {-half, half})
      for (float x : {-half, half})
        for (float z : {-half, half}) m.corners[k++] = centre + Vec3f{x, y, z};
    m.flags |= mesh_flags::kFullViewTest;
  }

  // An instance owning `mesh`: a child of `parent` when given, else top level.
  Instance* AddInstance(Mesh* mesh, Instance* parent = nullptr, uint32_t groups = 0, uint32_t flags = 0) {
    Instance* i = new Instance;
    i->SetScene(&scene.InstanceLists());
    if (flags != 0) i->SetFlags(flags, 0, false);
    if (mesh != nullptr) i->AdoptMesh(mesh);
    i->SetVisibilityGroups(groups);
    scene.InstanceLists().AddTopLevel(i);
    if (parent != nullptr) parent->AttachChild(i, true);
    return i;
  }

  SceneRenderLists& Lists() { return RenderListsOf(scene); }
};

}  // namespace rendertest
