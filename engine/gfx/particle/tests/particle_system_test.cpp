// Particle systems: creation and refusal, vertex-buffer slots, free-mode vertices and
// colours, billboards, setters that must not write outside the buffers, device resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/gfx/particle/particle_shapes.h"
#include "engine/gfx/particle/tests/particle_fixture.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"

using namespace particle_flags;

namespace {

// A template of one triangle-list section: a triangle whose corners carry colours.
ParticleTemplateSection Triangle(float size = 1.0f) {
  // Only vertices and indices are filled in. The tests count on the section's default being a
  // triangle list: the strip case has to switch triangleList off itself.
  ParticleTemplateSection s;
  // The right angle sits at the origin. `size` stretches the positions but not the texture
  // coordinates, so Triangle(2.0f) has corner 1 at x = 2 with u still 1.
  const float corners[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (const auto& c : corners) {
    ParticleTemplateVertex v;
    v.position = Vec3f(c[0] * size, c[1] * size, 0.0f);
    v.colour = 0x00406080;  // alpha 0: forced opaque
    v.uv0 = Vec2f(c[0], c[1]);
    s.vertices.push_back(v);
  }
  s.indices = {0, 1, 2};
  return s;
}

// The extent of a run of vertices along x.
float Width(const std::vector<ParticleDeviceVertex>& v, size_t first, size_t count) {
  // The start values lie far outside the coordinates used here, so the first vertex replaces both.
  // With a count of 0 they stay, and the result is -2e9 rather than 0. The caller keeps first +
  // count within the vector.
  float lo = 1e9f, hi = -1e9f;
  for (size_t k = first; k < first + count; ++k) {
    lo = std::min(lo, v[k].position.x);
    hi = std::max(hi, v[k].position.x);
  }
  return hi - lo;
}

}  // namespace

TEST(ParticleSystem, CreationRefusesBadDescriptorsAndOversizedSystems) {
  // A box has 8 vertices, so 8,192 x 8 = 65,536 just fits and 8,193 gives 65,544. A quad has 4, so
  // 16,384 is its limit. The huge count needs care: 0x7FFFFFFF x 8 wraps to -8 in 32 bits, which a
  // plain upper-limit test on the product would let through.
  struct Case {
    const char* what;
    uint32_t flags;
    int count;
    bool made;
  } cases[] = {
      {"quad", kQuad, 10, true},
      {"refused flag", kQuad | kRefused, 10, false},
      {"no particles", kQuad, 0, false},
      {"negative count", kBox, -5, false},
      {"no shape", kVertexBufferMode, 10, false},
      // 16-bit indices: vertices per particle x count may not pass 65,536.
      {"boxes at the limit", kBox, 8192, true},
      {"one box too many", kBox, 8193, false},
      {"quads at the limit", kQuad | kOneSided, 16384, true},
      {"one quad too many", kQuad, 16385, false},
      {"huge count", kBox | kVertexBufferMode, 0x7FFFFFFF, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture per case keeps device buffers and hook counters of one case out of the next.
    ParticleFixture f;
    auto s = f.Make(ParticleFixture::Descriptor(c.flags, c.count));
    EXPECT_EQ(s != nullptr, c.made);
    if (s) {
      EXPECT_EQ(s->Flags() & kBuffersMade, kBuffersMade);
      // The buffer is sized for the full particle count, not for the live particles: nothing has
      // been activated yet.
      EXPECT_EQ(s->Section(0).vertexBuffer.count, uint32_t(s->VerticesPerParticle() * c.count));
    }
  }
}

TEST(ParticleSystem, BuiltInShapesAndTheirSettings) {
  ParticleFixture f;
  // A two-sided quad draws its 4 corners from both sides: 2 triangles x 2 sides x 3 = 12 indices.
  // Billboards get by with 6, and the system adds kOneSided by itself. A box shares 8 corners
  // among 12 triangles, hence 36.
  struct Case {
    uint32_t flags;
    int vertices, indices;
    uint32_t systemFlags;  // besides the descriptor's
  } cases[] = {
      {kQuad, 4, 12, 0},
      {kQuad | kOneSided, 4, 6, 0},
      {kQuad | kBillboard, 4, 6, kOneSided},
      {kQuad | kBillboardUpright, 4, 6, kOneSided},
      {kBox, 8, 36, 0},
      {kBox | kVertexBufferMode, 8, 36, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    auto s = f.Make(ParticleFixture::Descriptor(c.flags, 3));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->VerticesPerParticle(), c.vertices);
    EXPECT_EQ(s->IndicesPerParticle(), c.indices);
    // kBuffersMade is masked out because a successful Init sets it; the remaining flags must match
    // exactly, so an unexpected extra flag fails the case too.
    EXPECT_EQ(s->Flags() & ~kBuffersMade, c.flags | c.systemFlags);
    // Each particle's indices reach its own vertices.
    const std::vector<uint16_t> ix = f.Indices(*s);
    ASSERT_EQ(ix.size(), size_t(3 * c.indices));
    for (int p = 0; p < 3; ++p) {
      for (int k = 0; k < c.indices; ++k) {
        // For the two-sided quad, particle 2 starts at index 2 x 12 = 24 and its entries are the
        // shape's plus 2 x 4 = 8.
        EXPECT_EQ(ix[p * c.indices + k], s->Section(0).indices[k] + p * c.vertices);
      }
    }
  }
}

TEST(ParticleSystem, BuiltInFacesPointOutward) {
  // Counter-clockwise from outside: the cross product of the edges points away from the
  // centre (the conventions' left-handed view space flips the sign: n . (e1 x e2) < 0).
  std::vector<ParticleTemplateVertex> v;
  std::vector<uint16_t> ix;
  MakeBoxShape(0.5f, 0xFFFFFFFF, &v, &ix);
  ASSERT_EQ(ix.size(), 36u);
  for (size_t t = 0; t < ix.size(); t += 3) {
    const Vec3f a = v[ix[t]].position, b = v[ix[t + 1]].position, c = v[ix[t + 2]].position;
    // The box is centred on the origin, so a triangle's centroid, taken as a vector, points out of
    // the face it lies on.
    const Vec3f outward = (a + b + c) * (1.0f / 3.0f);
    EXPECT_LT(Dot(Cross(b - a, c - a), outward), 0.0f) << "triangle " << t / 3;
  }
  MakeQuadShape(false, 0.5f, 0xFFFFFFFF, &v, &ix);
  ASSERT_EQ(ix.size(), 12u);
  // Front toward -z (the viewer), back toward +z.
  const Vec3f toward[2] = {{0, 0, -1}, {0, 0, 1}};
  for (size_t t = 0; t < ix.size(); t += 3) {
    const Vec3f a = v[ix[t]].position, b = v[ix[t + 1]].position, c = v[ix[t + 2]].position;
    // The order of the triangles matters here: t = 0 and 3 give t / 6 = 0, the front, and t = 6
    // and 9 give 1, the back.
    EXPECT_LT(Dot(Cross(b - a, c - a), toward[t / 6]), 0.0f) << "triangle " << t / 3;
  }
}

TEST(ParticleSystem, MaterialAndColourFromTheDescriptor) {
  ParticleFixture f;
  // An alpha of 0 in the descriptor becomes 0xFF, while any other alpha tried here is kept, down
  // to 1. Only material flag 0x20 lets the descriptor's own blend pair through, 2 << 16 | 5 =
  // 0x20005; the other cases get 0x10002 whatever the pair holds.
  struct Case {
    uint32_t colour, expected;
    uint32_t materialFlags;
    uint32_t blend;  // as handed to the material
    uint32_t sectionFlags;
  } cases[] = {
      {0x00336699, 0xFF336699, 0x0, 0x10002, 0},
      {0x80336699, 0x80336699, 0x8, 0x10002, particle_section_flags::kFromMaterial8},
      {0x01000000, 0x01000000, 0x10, 0x10002, particle_section_flags::kFromMaterial10},
      {0x00FFFFFF, 0xFFFFFFFF, 0x20, 0x20005, 0},
  };
  for (const auto& c : cases) {
    ParticleDescriptor d = ParticleFixture::Descriptor(kBox, 2, c.colour);
    d.materialFlags = c.materialFlags;
    d.blendLow = 5;
    d.blendHigh = 2;
    auto s = f.Make(d);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetParticle(0)->colour, c.expected);
    EXPECT_EQ(s->GetParticle(1)->colour, c.expected);
    EXPECT_EQ(f.scene.lastMaterial.Blend(), c.blend);
    EXPECT_STREQ(f.scene.lastMaterial.texture, "SMOKE.TGA");
    EXPECT_EQ(s->Section(0).flags, c.sectionFlags);
  }
  // The name comes back in upper case. The system is a temporary that lives until the end of this
  // statement, so its material is already returned when the counters are compared below.
  EXPECT_STREQ(f.Make(ParticleFixture::Descriptor(kQuad, 1))->Name(), "SMOKE");
  // Materials go back with their systems.
  EXPECT_EQ(f.scene.materialsReleased, f.scene.materialsMade);

  f.scene.materialResult = -1;
  EXPECT_FALSE(f.Make(ParticleFixture::Descriptor(kQuad, 1)));
  // The material hook must succeed again, or the next refusal would not show that a failing
  // rebuild of the render lists is enough to fail Init.
  f.scene.materialResult = 0;
  f.scene.rebuildResult = -1;
  EXPECT_FALSE(f.Make(ParticleFixture::Descriptor(kQuad, 1)));
}

TEST(ParticleSystem, ActivationInVertexBufferModeKeepsSlotsPacked) {
  ParticleFixture f;
  auto s = f.Make(ParticleFixture::Descriptor(kQuad | kOneSided | kVertexBufferMode, 4, 0xFF112233));
  ASSERT_TRUE(s);
  // Slots are handed out in order of activation, not by particle index: 2, 0, 3 take slots 0, 1,
  // 2.
  for (int i : {2, 0, 3}) EXPECT_EQ(s->Activate(i), 0);
  // Activating a live particle or one beyond the count changes nothing.
  EXPECT_EQ(s->Activate(0), -1);
  EXPECT_EQ(s->Activate(4), -1);
  EXPECT_EQ(s->LiveCount(), 3);
  EXPECT_EQ(s->GetParticle(2)->slot, 0);
  EXPECT_EQ(s->GetParticle(0)->slot, 1);
  EXPECT_EQ(s->GetParticle(3)->slot, 2);

  // Mark every slot's vertices with its particle.
  for (int i : {2, 0, 3}) {
    // No LockVertices is needed first, because Activate has left the buffer locked. The x
    // coordinate and the low colour byte name the particle, and y names the corner, so a vertex
    // that ends up in the wrong slot can be recognised.
    for (int j = 0; j < 4; ++j) s->SetVertex(i, j, float(i), float(j), 0.0f, 0xAA000000u | i);
  }
  s->UnlockVertices();

  // Deactivating the particle in the last live slot moves nothing.
  std::vector<ParticleDeviceVertex> before = f.Vertices(*s);
  EXPECT_EQ(s->Deactivate(3), 0);
  std::vector<ParticleDeviceVertex> after = f.Vertices(*s);
  // The comparison covers all 4 slots, 16 vertices, so the freed slot 2 has to keep its old bytes
  // as well.
  EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(before[0])), 0);
  EXPECT_EQ(s->GetParticle(3)->slot, -1);
  EXPECT_EQ(s->Deactivate(3), -1);

  // Reactivated, particle 3 takes slot 2 again, as the template.
  EXPECT_EQ(s->Activate(3), 0);
  s->UnlockVertices();
  after = f.Vertices(*s);
  // Slot 2 begins at vertex 2 x 4 = 8. The colour is the descriptor's and x is the quad's left
  // edge, so the marks from the slot's earlier use are gone.
  EXPECT_EQ(after[8].diffuse, 0xFF112233u);
  EXPECT_EQ(after[8].position.x, -0.5f);

  // Give particle 3 its own corners and texture coordinates, then free the middle slot: the
  // last slot's vertices move into it whole and particle 3 owns it.
  s->LockVertices(0);
  for (int j = 0; j < 4; ++j) {
    s->SetVertex(3, j, 30.0f + j, 3.0f, 0.0f, 0xCC000003u);
    s->SetVertexUV(3, j, 0.25f * j, 0.75f);
  }
  // Particle 0 holds slot 1 and the last live slot is 2. Filling the gap from the end keeps the
  // live slots at 0 and 1, which lets a draw cover them as one run.
  EXPECT_EQ(s->Deactivate(0), 0);
  EXPECT_EQ(s->LiveCount(), 2);
  EXPECT_EQ(s->GetParticle(3)->slot, 1);
  // SlotParticle is the inverse of a particle's slot, and both must change together in a move; the
  // vacated slot 2 reads -1.
  EXPECT_EQ(s->SlotParticle(1), 3);
  EXPECT_EQ(s->SlotParticle(2), -1);
  s->UnlockVertices();
  after = f.Vertices(*s);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(after[4 + j].position.x, 30.0f + j);
    EXPECT_EQ(after[4 + j].diffuse, 0xCC000003u);
    EXPECT_EQ(after[4 + j].uv[0].x, 0.25f * j);
  }
  // Setting a vertex of the moved particle lands in its new slot.
  s->LockVertices(0);
  s->SetVertex(3, 2, 99.0f, 98.0f, 97.0f, 0x12345678);
  // This changes the colour alone, of another corner than the call above, so the two writes can be
  // checked apart.
  s->SetVertexColor(3, 1, 0x0BADC0DE);
  s->UnlockVertices();
  after = f.Vertices(*s);
  EXPECT_EQ(after[4 + 2].position, Vec3f(99.0f, 98.0f, 97.0f));
  EXPECT_EQ(after[4 + 2].diffuse, 0x12345678u);
  EXPECT_EQ(after[4 + 1].diffuse, 0x0BADC0DEu);
  // Vertex 10 still has the 30 + 2 = 32 written before the move. Data in a free slot is left as it
  // was, and nothing may be read from it as if it were live.
  EXPECT_EQ(after[8 + 2].position.x, 32.0f);  // the old slot is not written
  // Particle 2 never moved.
  EXPECT_EQ(after[0].position.x, 2.0f);

  // The draw covers the live slots only.
  EXPECT_EQ(s->PrepareDraw(nullptr), 1);
  // Two live slots give 2 x 4 = 8 vertices and, one-sided, 2 x 6 = 12 indices, although the
  // buffers have room for 4 particles.
  EXPECT_EQ(s->Section(0).drawnVertices, 8u);
  EXPECT_EQ(s->Section(0).drawnIndices, 12u);
  EXPECT_EQ(s->Flags() & kLocked, 0u);
}

TEST(ParticleSystem, OutOfRangeCallsAreIgnored) {
  ParticleFixture f;
  auto s = f.Make(ParticleFixture::Descriptor(kQuad | kVertexBufferMode, 3));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->Activate(0), 0);
  s->UnlockVertices();
  const std::vector<ParticleDeviceVertex> before = f.Vertices(*s);

  // No locked buffer: ignored.
  s->SetVertex(0, 0, 5, 5, 5, 0x12345678);
  s->LockVertices(0);
  // With 3 particles of 4 vertices, {3, 0} and {0, 4} are the first values out of range. The
  // corner 1 << 30 is there for the arithmetic: multiplied by the vertex size it passes 32 bits,
  // so the index has to be checked before an offset is formed from it.
  struct Case {
    int i, j;
  } cases[] = {{-1, 0}, {3, 0}, {1000000, 0}, {1, 0} /* not live */, {0, -1}, {0, 4}, {0, 1 << 30}};
  for (const auto& c : cases) {
    s->SetVertex(c.i, c.j, 5, 5, 5, 0x12345678);
    s->SetVertexColor(c.i, c.j, 0x12345678);
    s->SetVertexUV(c.i, c.j, 5, 5);
  }
  for (int i : {-1, 3, -100000}) {
    s->SetPosition(i, 1, 2, 3);
    s->SetScale(i, 1, 2, 3);
    s->SetColor(i, 0x12345678);
    EXPECT_EQ(s->Activate(i), -1);
    EXPECT_EQ(s->Deactivate(i), -1);
    EXPECT_EQ(s->GetParticle(i), nullptr);
  }
  // The system has a single section, so 1 is already one too far.
  EXPECT_EQ(s->LockVertices(-1), -1);
  EXPECT_EQ(s->LockVertices(1), -1);
  s->UnlockVertices();
  const std::vector<ParticleDeviceVertex> after = f.Vertices(*s);
  // Comparing the whole buffer, and not just particle 0, also catches a write that lands in a slot
  // nobody uses.
  EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(before[0])), 0);
  EXPECT_EQ(s->LiveCount(), 1);

  // Vertex calls need a one-section system in vertex-buffer mode.
  auto free = f.Make(ParticleFixture::Descriptor(kQuad, 3));
  ASSERT_EQ(free->Activate(0), 0);
  // The lock itself succeeds in free mode, so it is SetVertex that has to look at the mode. The
  // vertex stays white rather than the descriptor's grey, as a free-mode particle's colour only
  // comes in when it is drawn.
  ASSERT_EQ(free->LockVertices(0), 0);
  free->SetVertex(0, 0, 5, 5, 5, 0x12345678);
  free->UnlockVertices();
  EXPECT_EQ(f.Vertices(*free)[0].diffuse, 0xFFFFFFFFu);

  // Z bias: 0 to 15 only.
  for (int bias : {16, -1}) {
    s->SetZBias(bias);
    EXPECT_EQ(s->Section(0).flags & particle_section_flags::kDepthBias, 0u);
  }
  // The top of the range is stored as it is and switches the flag on. A bias of 0 switches it off
  // again, so the flag is set just for the values 1 to 15.
  s->SetZBias(15);
  EXPECT_EQ(s->Section(0).zBias, 15u);
  EXPECT_NE(s->Section(0).flags & particle_section_flags::kDepthBias, 0u);
  s->SetZBias(0);
  EXPECT_EQ(s->Section(0).flags & particle_section_flags::kDepthBias, 0u);
}

TEST(ParticleSystem, FreeModeChainFollowsActivation) {
  ParticleFixture f;
  auto s = f.Make(ParticleFixture::Descriptor(kQuad, 5));
  ASSERT_TRUE(s);
  // New particles join at the tail, giving 4, 1, 3, 0. Removing 1 and then 0 leaves 4, 3;
  // activating 2 makes it 4, 3, 2; removing the head 4 leaves 3, 2.
  for (int i : {4, 1, 3, 0}) s->Activate(i);
  s->Deactivate(1);  // middle
  s->Deactivate(0);  // tail
  s->Activate(2);
  s->Deactivate(4);  // head
  std::vector<int> chain;
  // The chain is linked by particle index, and a negative index ends it.
  for (int i = s->ChainHead(); i >= 0; i = s->GetParticle(i)->next) chain.push_back(i);
  EXPECT_EQ(chain, (std::vector<int>{3, 2}));
  EXPECT_EQ(s->LiveCount(), 2);
}

TEST(ParticleSystem, FreeModeColourFormula) {
  // Each colour channel is (template + 1) x particle / 256, rounded down; the + 1 makes a template
  // value of 255 pass the particle's value unchanged. The alpha is the particle's times the fade,
  // rounded to the nearest integer with halves going to the even one, and held at 255.
  struct Case {
    uint32_t templ, particle;
    float fade;
    uint32_t expected;
  } cases[] = {
      {0xFFFFFFFF, 0x80336699, 1.0f, 0x80336699},  // white template passes the colour
      {0xFF000000, 0xFFFFFFFF, 1.0f, 0xFF000000},  // (0 + 1) x 255 / 256 = 0
      {0xFF808080, 0xFF808080, 1.0f, 0xFF404040},  // 129 x 128 / 256 = 64
      // red (0x7F + 1) x 0xFF / 256 = 127, green 1 x 0x80 / 256 = 0, blue 256 x 1 / 256 = 1
      {0xFF7F00FF, 0x40FF8001, 1.0f, 0x407F0001},
      {0xFFFFFFFF, 0xFF102030, 0.5f, 0x80102030},  // 127.5 rounds to even: 128
      {0xFFFFFFFF, 0x03102030, 0.5f, 0x02102030},  // 1.5 -> 2
      {0xFFFFFFFF, 0xFF102030, 0.0f, 0x00102030},
      {0xFFFFFFFF, 0xFF102030, 2.0f, 0xFF102030},  // a fade above 1 saturates the alpha
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParticleSystem::FreeModeColor(c.templ, c.particle, c.fade), c.expected)
        << std::hex << c.templ << " " << c.particle << " " << c.fade;
  }
}

TEST(ParticleSystem, FreeModeDrawTransformsScalesAndColours) {
  ParticleFixture f;
  auto box = f.Make(ParticleFixture::Descriptor(kBox, 3, 0xFF204060));
  ASSERT_TRUE(box);
  // Particle 1 is activated before particle 0 so that chain order and index order differ, which
  // shows the buffer follows the chain.
  box->Activate(1);
  box->Activate(0);
  box->SetPosition(1, 10.0f, 0.0f, 0.0f);
  box->SetPosition(0, 20.0f, 0.0f, 0.0f);
  box->SetScale(0, 10.0f, 10.0f, 10.0f);
  box->SetColor(0, 0x80FFFFFF);
  EXPECT_EQ(box->Flags() & kPositionsUntouched, 0u);
  EXPECT_EQ(box->GetParticle(0)->flags & particle_state::kPositionSet, particle_state::kPositionSet);

  ParticleSystem::SetCameraFade(0.5f);
  EXPECT_EQ(box->PrepareDraw(nullptr), 1);
  // The fade is static and so shared by all systems. It is put back at once, or later draws and
  // tests would be dimmed; the vertices checked below still come from the draw at 0.5.
  ParticleSystem::SetCameraFade(1.0f);
  EXPECT_EQ(box->Section(0).drawnVertices, 16u);
  EXPECT_EQ(box->Section(0).drawnIndices, 72u);
  std::vector<ParticleDeviceVertex> v = f.Vertices(*box);
  // Chain order: particle 1 first. A free-mode box is 0.1 wide before scaling.
  EXPECT_NEAR(Width(v, 0, 8), 0.1f, 1e-6f);
  // Half of 0.1 to the left of x = 10 is 9.95. Particle 0, scaled by 10, is 1 wide and centred on
  // 20, so it begins at 19.5.
  EXPECT_NEAR(v[0].position.x, 9.95f, 1e-5f);
  EXPECT_EQ(v[0].diffuse, 0x80204060u);  // alpha 0xFF x 0.5 = 127.5 -> 128
  EXPECT_NEAR(Width(v, 8, 8), 1.0f, 1e-5f);
  EXPECT_NEAR(v[8].position.x, 19.5f, 1e-5f);
  EXPECT_EQ(v[8].diffuse, 0x40FFFFFFu);

  // The scale is applied once, not again on every draw.
  box->PrepareDraw(nullptr);
  v = f.Vertices(*box);
  EXPECT_NEAR(Width(v, 8, 8), 1.0f, 1e-5f);

  // A vertex-buffer box is 1 unit wide.
  auto vbox = f.Make(ParticleFixture::Descriptor(kBox | kVertexBufferMode, 2));
  ASSERT_TRUE(vbox);
  vbox->Activate(0);
  vbox->UnlockVertices();
  EXPECT_NEAR(Width(f.Vertices(*vbox), 0, 8), 1.0f, 1e-6f);

  // Nothing live: nothing drawn.
  box->Deactivate(0);
  box->Deactivate(1);
  // The drawn counts must return to 0 as well; left at the previous 72 indices they would still
  // describe particles that are gone.
  EXPECT_EQ(box->PrepareDraw(nullptr), 0);
  EXPECT_EQ(box->Section(0).drawnIndices, 0u);
}

TEST(ParticleSystem, BillboardsFaceTheView) {
  ParticleFixture f;
  View view;
  // Turning about three axes keeps the view off the world's axes, so a quad left unturned would
  // fail the checks.
  view.SetOrientation(0.3f, 1.1f, -0.4f);
  for (uint32_t kind : {kBillboard, kBillboardUpright}) {
    SCOPED_TRACE(kind);
    auto s = f.Make(ParticleFixture::Descriptor(kQuad | kind, 1));
    ASSERT_TRUE(s);
    s->Activate(0);
    s->SetPosition(0, 5.0f, 6.0f, 7.0f);
    s->SetScale(0, 2.0f, 2.0f, 2.0f);
    ASSERT_EQ(s->PrepareDraw(&view), 1);
    const std::vector<ParticleDeviceVertex> v = f.Vertices(*s);
    // The quad's corners in view space (rotation only).
    const Mat4f& r = view.ViewMatrix();
    Vec3f c[4];
    for (int k = 0; k < 4; ++k) {
      const Vec3f p = v[k].position - Vec3f(5.0f, 6.0f, 7.0f);
      c[k] = Vec3f(p.x * r(0, 0) + p.y * r(1, 0) + p.z * r(2, 0), p.x * r(0, 1) + p.y * r(1, 1) + p.z * r(2, 1),
                   p.x * r(0, 2) + p.y * r(1, 2) + p.z * r(2, 2));
    }
    if (kind == kBillboard) {
      // Flat to the screen, the shape's x and y on the view's, 2 units wide.
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[k].z, 0.0f, 1e-5f);
      // Corners 0 and 1 span the width, 0 and 3 the height. A scale of 2 gives 2 units, so a
      // free-mode quad is 1 unit wide before scaling, unlike the box with its 0.1.
      EXPECT_NEAR(c[1].x - c[0].x, 2.0f, 1e-5f);
      EXPECT_NEAR(c[3].y - c[0].y, 2.0f, 1e-5f);
    } else {
      // Upright: the quad's y stays the world's vertical, its x horizontal.
      EXPECT_NEAR(v[3].position.y - v[0].position.y, 2.0f, 1e-5f);
      EXPECT_NEAR(v[1].position.y - v[0].position.y, 0.0f, 1e-5f);
    }
  }
}

TEST(ParticleSystem, TemplateSystems) {
  ParticleFixture f;
  ParticleTemplateSection a = Triangle(), b = Triangle(2.0f);
  a.material = f.scene.Token(1);
  b.material = f.scene.Token(2);
  // Six indices against the first section's three: each section must be sized by its own index
  // count, here 3 x 6 = 18.
  b.indices = {0, 1, 2, 2, 1, 0};
  f.scene.shape.sections = {a, b};
  ParticleDescriptor d = ParticleFixture::Descriptor(kTemplate | kVertexBufferMode, 3);
  std::strcpy(d.templateFile, "spark.mts");
  auto s = f.Make(d);
  ASSERT_TRUE(s);
  // The hook receives the file name in upper case, whatever the descriptor held.
  EXPECT_EQ(f.scene.loaded.back(), "SPARK.MTS");
  ASSERT_EQ(s->SectionCount(), 2);
  EXPECT_EQ(s->Section(1).material, f.scene.Token(2));
  EXPECT_EQ(s->VerticesPerParticle(), 3);
  EXPECT_EQ(s->Section(1).vertexBuffer.count, 9u);
  EXPECT_EQ(s->Section(1).indexBuffer.count, 18u);
  EXPECT_EQ(f.Indices(*s, 1)[6 + 3], 3 + 2);  // particle 1's index 3 (template 2)
  // Template colours are made opaque; every slot starts as the template.
  s->Activate(2);
  // Particle 2 is the first one activated, so it takes slot 0 and its corners are vertices 0 to 2
  // of both sections.
  s->UnlockVertices();
  EXPECT_EQ(f.Vertices(*s, 1)[2].diffuse, 0xFF406080u);
  EXPECT_EQ(f.Vertices(*s, 1)[1].position.x, 2.0f);
  // Vertex calls are for one-section systems only.
  s->LockVertices(0);
  s->SetVertex(2, 0, 7, 7, 7, 0);
  s->UnlockVertices();
  EXPECT_EQ(f.Vertices(*s, 0)[0].position.x, 0.0f);
  s.reset();
  EXPECT_EQ(f.scene.materialsReleased, 2);

  // Failures.
  struct Case {
    const char* what;
    int loadResult;
    ParticleTemplateSection section;
    int count;
    const char* error;
  } cases[] = {
      {"file missing", -1, Triangle(), 3, "Some MTS init error"},
      {"strip", 0, [] { auto t = Triangle(); t.triangleList = false; return t; }(), 3,
       "Particle must be a trilist"},
      {"index outside", 0, [] { auto t = Triangle(); t.indices[2] = 3; return t; }(), 3,
       "Some MTS init error"},
      {"too many", 0, Triangle(), 21846, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the text first ensures that a match comes from this case and not from the one
    // before.
    EngineCore::ResetError();
    f.scene.loadResult = c.loadResult;
    f.scene.shape.sections = {c.section};
    d.particleCount = c.count;
    EXPECT_FALSE(f.Make(d));
    if (c.error != nullptr) {
      EXPECT_STREQ(EngineCore::LastErrorText(), c.error);
    }
  }
  // The shape is still the plain triangle of the last case, so the particle count alone decides
  // that this system is made.
  d.particleCount = 21845;  // 65,535 vertices
  f.scene.loadResult = 0;
  EXPECT_TRUE(f.Make(d));
}

TEST(ParticleSystem, ReleasedBuffersKillEveryParticleAndComeBack) {
  ParticleFixture f;
  f.scene.shape.sections = {Triangle()};
  ParticleDescriptor t = ParticleFixture::Descriptor(kTemplate, 4);
  for (const ParticleDescriptor& d :
       {ParticleFixture::Descriptor(kQuad | kVertexBufferMode, 4), ParticleFixture::Descriptor(kBox, 4), t}) {
    auto s = f.Make(d);
    ASSERT_TRUE(s);
    s->Activate(1);
    s->Activate(3);
    s->ReleaseDeviceBuffers();
    EXPECT_EQ(s->LiveCount(), 0);
    EXPECT_EQ(s->ChainHead(), -1);
    EXPECT_EQ(s->GetParticle(3)->flags & particle_state::kLive, 0u);
    // Releasing resets the particles' own state too. A slot number that outlived the buffer would
    // point into the next one, whose vertices are new.
    EXPECT_EQ(s->GetParticle(3)->slot, -1);
    EXPECT_EQ(s->Flags() & kBuffersMade, 0u);
    EXPECT_FALSE(s->Section(0).vertexBuffer.buffer);
    // Without buffers a vertex-buffer particle cannot take a slot.
    if (d.flags & kVertexBufferMode) {
      EXPECT_EQ(s->Activate(1), -1);
    }
    // Made again (template systems too, from the kept template), with their indices.
    ASSERT_EQ(s->CreateDeviceBuffers(), 0);
    // This is the first index of particle 1, so it checks that the indices were filled in again
    // with the particle's offset: for the box, entry 36 is the shape's first index + 8.
    EXPECT_EQ(f.Indices(*s)[s->IndicesPerParticle()], s->Section(0).indices[0] + s->VerticesPerParticle());
    EXPECT_EQ(s->Activate(1), 0);
    EXPECT_EQ(s->PrepareDraw(nullptr), 1);
  }
  // A device reset needs every default-pool buffer gone, template systems' too.
  const size_t vertexBuffers = f.gfx.Rec()->LiveVertexBuffers();
  const size_t indexBuffers = f.gfx.Rec()->LiveIndexBuffers();
  auto s = f.Make(t);
  ASSERT_TRUE(s);
  EXPECT_EQ(f.gfx.Rec()->LiveVertexBuffers(), vertexBuffers + 1);
  s->ReleaseDeviceBuffers();
  EXPECT_EQ(f.gfx.Rec()->LiveVertexBuffers(), vertexBuffers);
  EXPECT_EQ(f.gfx.Rec()->LiveIndexBuffers(), indexBuffers);
}

TEST(ParticleSystem, FailedBufferCreationFailsTheSystem) {
  ParticleFixture f;
  f.gfx.Log().Fail(gpu::Op::kCreateIndexBuffer, gpu::kOutOfVideoMemory, 1);
  EXPECT_FALSE(f.Make(ParticleFixture::Descriptor(kBox, 10)));
  // The failure was armed for a single call and the first system used it up, so the same
  // descriptor now succeeds.
  EXPECT_TRUE(f.Make(ParticleFixture::Descriptor(kBox, 10)));
}

TEST(ParticleSystemList, CreateAndDestroy) {
  ParticleFixture f;
  ParticleSystemList list;
  ParticleSystem *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(list.Create(&a, ParticleFixture::Descriptor(kQuad, 2), f.gfx.device, f.scene), 0);
  ASSERT_EQ(list.Create(&b, ParticleFixture::Descriptor(kBox, 2), f.gfx.device, f.scene), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.First(), a);
  EXPECT_EQ(a->next, b);

  // The pointer starts out non-null, so the check below proves that a failed Create writes null to
  // it.
  c = a;
  EXPECT_EQ(list.Create(&c, ParticleFixture::Descriptor(kQuad | kRefused, 2), f.gfx.device, f.scene), -1);
  EXPECT_EQ(c, nullptr);
  f.scene.rebuildResult = -1;
  c = a;
  EXPECT_EQ(list.Create(&c, ParticleFixture::Descriptor(kQuad, 2), f.gfx.device, f.scene), -1);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(list.Count(), 2);
  f.scene.rebuildResult = 0;

  // The stranger lives on the stack and is not in the list, so Destroy must look it up before
  // deleting anything.
  ParticleSystem stranger(f.gfx.device, f.scene);
  list.Destroy(&stranger);
  EXPECT_EQ(list.Count(), 2);
  // Releasing and making buffers leaves the systems in the list, so a and b stay valid pointers
  // through both calls.
  list.ReleaseDeviceBuffers();
  EXPECT_EQ(a->Flags() & kBuffersMade, 0u);
  EXPECT_EQ(list.CreateDeviceBuffers(), 0);
  EXPECT_EQ(b->Flags() & kBuffersMade, kBuffersMade);
  list.Destroy(a);
  EXPECT_EQ(list.First(), b);
  list.Destroy(b);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(f.scene.materialsReleased, f.scene.materialsMade);
}

TEST(ParticleSystem, DrawsOneCallPerSectionWithTheLiveParticles) {
  ParticleFixture f;
  using Texts = std::vector<std::string>;
  // The log is read anew on each call, so after a Clear only later draws are returned.
  auto draws = [&f] { return f.gfx.Log().TextsOf(gpu::Op::kDrawIndexedPrimitive); };
  f.gfx.device.BeginScene(1);

  // Vertex-buffer mode: the live slots, with the sections' bias.
  auto quads = f.Make(ParticleFixture::Descriptor(kQuad | kOneSided | kVertexBufferMode, 10));
  ASSERT_TRUE(quads);
  f.gfx.Log().Clear();
  // A draw with nothing live still returns 0, which is success here and not a count as in
  // PrepareDraw.
  EXPECT_EQ(quads->Draw(nullptr), 0);
  EXPECT_TRUE(draws().empty()) << "nothing live, nothing drawn";
  for (int i : {0, 5, 7}) quads->Activate(i);
  quads->SetZBias(3);
  EXPECT_EQ(quads->Draw(nullptr), 0);
  // Three live quads of 4 vertices and 2 triangles give the 12 and the 6.
  EXPECT_EQ(draws(), (Texts{"DrawIndexedPrimitive(4, 0, 12, 0, 6)"}));
  EXPECT_EQ(f.gfx.Rec()->LockDepth(quads->Section(0).vertexBuffer.buffer), 0u) << "unlocked for the draw";
  const Texts states = f.gfx.Log().TextsOf(gpu::Op::kSetRenderState);
  EXPECT_NE(std::find(states.begin(), states.end(), "SetRenderState(DepthBias, 3)"), states.end());

  // Free mode with two template sections: one call each, with its own material.
  ParticleTemplateSection a = Triangle(), b = Triangle();
  b.indices = {0, 1, 2, 2, 1, 0};
  a.material = f.scene.Token(3);
  b.material = f.scene.Token(4);
  f.scene.shape.sections = {a, b};
  auto sparks = f.Make(ParticleFixture::Descriptor(kTemplate, 5));
  ASSERT_TRUE(sparks);
  sparks->Activate(4);
  sparks->Activate(2);
  f.gfx.Log().Clear();
  ParticleSystemList list;  // an empty list draws nothing
  EXPECT_EQ(list.Draw(nullptr), 0);
  EXPECT_EQ(sparks->Draw(nullptr), 0);
  // Two live particles of 3 vertices make 6 in both calls. The first section has 1 triangle per
  // particle and the second 2, hence 2 and 4.
  EXPECT_EQ(draws(), (Texts{"DrawIndexedPrimitive(4, 0, 6, 0, 2)", "DrawIndexedPrimitive(4, 0, 6, 0, 4)"}));
}

TEST(ParticleSystemList, SceneSystemsLiveOnTheEnginesDevice) {
  // The hooks are declared outside the scene's block because the scene's destructor still gives
  // materials back to them.
  FakeParticleScene hooks;
  // The scene creates its systems on the global device, so the engine has to be started and a
  // display mode chosen before the first successful creation.
  ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, 0), 0);
  ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
  ASSERT_EQ(EngineCore::SelectDisplayMode(0, 640, 480, 6, 60, 1, 0), 0);
  {
    Scene scene;
    ParticleSystem* s = nullptr;
    EXPECT_EQ(scene.CreateParticleSystem(&s, ParticleFixture::Descriptor(kQuad, 4)), -1);  // no hooks
    scene.particleHooks = &hooks;
    ASSERT_EQ(scene.CreateParticleSystem(&s, ParticleFixture::Descriptor(kQuad, 4)), 0);
    EXPECT_EQ(&s->Device(), &GraphicsDevice::Global());
    EXPECT_EQ(scene.particleSystems.Count(), 1);
    ParticleSystem* kept = nullptr;
    ASSERT_EQ(scene.CreateParticleSystem(&kept, ParticleFixture::Descriptor(kBox, 4)), 0);
    scene.DestroyParticleSystem(s);
    EXPECT_EQ(scene.particleSystems.First(), kept);
    // Only the destroyed system has returned its material; the kept one still holds its own until
    // the block ends.
    EXPECT_EQ(hooks.materialsReleased, 1);
  }
  // The scene's remaining system went with it.
  EXPECT_EQ(hooks.materialsReleased, 2);
  // The device goes only after the scene's block has closed, when the systems that had buffers on
  // it are gone.
  EngineCore::ReleaseDevice();
  EXPECT_EQ(EngineCore::Shutdown(), 0);
}
