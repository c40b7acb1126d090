// The texture-stage cache, the kept texture LOD bias, the material render-flag cache and
// the saved view state: what reaches the device, in which order, and what is never sent
// twice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/device/tests/device_fixture.h"

using Texts = std::vector<std::string>;

namespace {

// Creating the device sends states of its own; they are cleared so that a test sees only what it
// causes.
struct Fixture : DeviceFixture {
  Fixture() {
    EXPECT_EQ(Create(), 0);
    Log().Clear();
  }
  // Returns the state calls since the last check and empties the log, so each expectation covers
  // just the step before it. Called without using the result, it discards the calls of a setup
  // step.
  Texts Sent() {
    Texts t = Log().StateTexts();
    Log().Clear();
    return t;
  }
};

// Sixteen different values, so a swapped or missing element shows.
gpu::Matrix Filled(float base) {
  gpu::Matrix m;
  for (int i = 0; i < 16; ++i) m.m[i] = base + float(i);
  return m;
}

// An exact comparison of the bytes suits matrices that are only stored and read back, never
// calculated.
bool Same(const gpu::Matrix& a, const gpu::Matrix& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

// The device takes the bias as the raw bits of the float: -0.5f is 0xBF000000, logged as
// 3204448256.
std::string LodBiasText(uint32_t stage, float bias) {
  uint32_t bits;
  std::memcpy(&bits, &bias, 4);
  return "SetStageState(" + std::to_string(stage) + ", LodBias, " + std::to_string(bits) + ")";
}

}  // namespace

TEST(StageCache, ColorAndAlphaModeTables) {
  Fixture f;
  TextureStageCache& s = f.device.Stage(1);
  struct Case {
    // Several modes share one set of device values: 2 and 8 send the same three calls, and so do
    // 4, 7 and 12. An empty list marks a mode that is accepted but has no device values of its
    // own.
    uint32_t mode;
    Texts sent;
  } color[] = {
      {0, {"SetStageState(1, ColorOp, 1)"}},
      {1, {"SetStageState(1, ColorOp, 2)", "SetStageState(1, ColorArg1, 2)", "SetStageState(1, ColorArg2, 1)"}},
      {2, {"SetStageState(1, ColorOp, 7)", "SetStageState(1, ColorArg1, 2)", "SetStageState(1, ColorArg2, 1)"}},
      {8, {"SetStageState(1, ColorOp, 7)", "SetStageState(1, ColorArg1, 2)", "SetStageState(1, ColorArg2, 1)"}},
      {4, {"SetStageState(1, ColorOp, 4)", "SetStageState(1, ColorArg1, 2)", "SetStageState(1, ColorArg2, 1)"}},
      {7, {"SetStageState(1, ColorOp, 4)", "SetStageState(1, ColorArg1, 2)", "SetStageState(1, ColorArg2, 1)"}},
      {12, {"SetStageState(1, ColorOp, 4)", "SetStageState(1, ColorArg1, 2)", "SetStageState(1, ColorArg2, 1)"}},
      {5, {"SetStageState(1, ColorOp, 2)", "SetStageState(1, ColorArg1, 3)"}},
      {6, {"SetStageState(1, ColorOp, 4)", "SetStageState(1, ColorArg1, 2)", "SetStageState(1, ColorArg2, 3)"}},
      {3, {}}, {9, {}}, {10, {}}, {11, {}},
  };
  for (const auto& c : color) {
    SCOPED_TRACE(c.mode);
    // Makes the cache forget what the device holds, so each row sends its full set. Without it,
    // mode 8 after mode 2 would send nothing, as all three values are equal.
    s.Invalidate();
    s.SetColorMode(c.mode);
    EXPECT_EQ(f.Sent(), c.sent);
    EXPECT_EQ(s.ColorMode(), c.mode);  // recorded, even when nothing was sent
    s.SetColorMode(c.mode);
    EXPECT_EQ(f.Sent(), Texts{});
  }
  // Above 12 and the leave marker: neither sent nor recorded.
  s.SetColorMode(4);
  // Discards the calls for mode 4, which is now the recorded mode that the rejected values below
  // must leave in place.
  f.Sent();
  for (uint32_t mode : {13u, 100u, kLeave}) {
    s.SetColorMode(mode);
    EXPECT_EQ(f.Sent(), Texts{});
    EXPECT_EQ(s.ColorMode(), 4u);
  }
  // A recorded-only mode between two equal ones sends nothing.
  s.SetColorMode(3);
  s.SetColorMode(4);
  // The recorded mode went from 4 to 3 and back, but the device held the values of mode 4
  // throughout. The cache compares each value with the last one sent and does not rely on the
  // recorded mode alone.
  EXPECT_EQ(f.Sent(), Texts{});

  struct Case2 {
    uint32_t mode;
    Texts sent;
  } alpha[] = {
      {0, {"SetStageState(1, AlphaOp, 2)", "SetStageState(1, AlphaArg1, 2)"}},
      {3, {"SetStageState(1, AlphaOp, 2)", "SetStageState(1, AlphaArg1, 2)"}},
      {1, {"SetStageState(1, AlphaOp, 2)", "SetStageState(1, AlphaArg1, 1)"}},
      {2, {"SetStageState(1, AlphaOp, 4)", "SetStageState(1, AlphaArg1, 2)", "SetStageState(1, AlphaArg2, 1)"}},
      {4, {"SetStageState(1, AlphaOp, 2)", "SetStageState(1, AlphaArg1, 3)"}},
  };
  for (const auto& c : alpha) {
    SCOPED_TRACE(c.mode);
    // As with the colour modes, each row starts from a forgotten state; otherwise mode 3 after
    // mode 0 would send nothing.
    s.Invalidate();
    s.SetAlphaMode(c.mode);
    EXPECT_EQ(f.Sent(), c.sent);
    EXPECT_EQ(s.AlphaMode(), c.mode);
  }
  for (uint32_t mode : {5u, kLeave}) {
    s.SetAlphaMode(mode);
    EXPECT_EQ(f.Sent(), Texts{});
    // Mode 4 is the last row of the table, so it is what remains recorded when 5 and the leave
    // marker are turned away.
    EXPECT_EQ(s.AlphaMode(), 4u);
  }
}

TEST(StageCache, ResetSendsItsTwelveValuesAndAlphaModeZeroFollows) {
  Fixture f;
  TextureStageCache& s = f.device.Stage(2);
  s.Reset();
  // The order is checked along with the values. Both first arguments end as 2 (texture) and both
  // second ones as 1 (current), which is why later steps often need to send no more than the
  // operation.
  EXPECT_EQ(f.Sent(), (Texts{"SetStageState(2, AlphaOp, 1)", "SetStageState(2, AlphaArg1, 2)",
                             "SetStageState(2, AlphaArg2, 1)", "SetStageState(2, ColorOp, 1)",
                             "SetStageState(2, ColorArg1, 2)", "SetStageState(2, ColorArg2, 1)",
                             "SetStageState(2, TexCoordIndex, 0)", "SetStageState(2, MipFilter, 0)",
                             "SetTexture(2, null)", "SetStageState(2, AddressU, 1)",
                             "SetStageState(2, AddressV, 1)", "SetStageState(2, LodBias, 0)"}));
  // Colour mode 0 and the other defaults are on the device: nothing to send.
  StageDescriptor d;
  d.colorMode = 0;
  // Alpha is left out here because no alpha mode matches the state after a reset: the reset sends
  // operation 1, while mode 0 needs 2.
  d.alphaMode = kLeave;
  s.Apply(d);
  EXPECT_EQ(f.Sent(), Texts{});
  // Alpha mode 0 selects the texture's alpha; after a reset the stage's alpha is off, so
  // it must be sent.
  s.SetAlphaMode(0);
  // One call is enough: the first argument is already 2 from the reset.
  EXPECT_EQ(f.Sent(), (Texts{"SetStageState(2, AlphaOp, 2)"}));
}

TEST(StageCache, ApplyOrderLeaveMarkersAndNoRepeats) {
  Fixture f;
  TextureFrame frame = MakeFrame(f.device, 16);
  // The frame needs a device texture before a stage can bind it. With room to spare, no scene is
  // needed to take a texture from.
  ASSERT_EQ(f.device.MakeResident(nullptr, &frame), 1);
  f.Sent();
  TextureStageCache& s = f.device.Stage(0);
  StageDescriptor d;
  d.colorMode = 4;
  d.alphaMode = 2;
  d.texCoordIndex = 1;
  // Descriptor values are translated on the way to the device: mip filter 1 arrives as 2, address
  // mode 1 as 3 and address mode 2 as 2.
  d.mipFilter = 1;
  d.addressU = 1;
  d.addressV = 2;
  d.lodBias = -0.5f;
  s.Apply(d, &frame);
  const std::string t = "SetTexture(0, t" + std::to_string(frame.deviceTexture.id) + ")";
  // Arguments already on the device (texture, current) are not sent again.
  EXPECT_EQ(f.Sent(), (Texts{"SetStageState(0, ColorOp, 4)", "SetStageState(0, AlphaOp, 4)",
                             "SetStageState(0, TexCoordIndex, 1)",
                             "SetStageState(0, MipFilter, 2)", t, "SetStageState(0, AddressU, 3)",
                             "SetStageState(0, AddressV, 2)", "SetStageState(0, LodBias, 3204448256)"}));
  s.Apply(d, &frame);
  EXPECT_EQ(f.Sent(), Texts{});

  StageDescriptor leave;
  leave.colorMode = leave.alphaMode = leave.texCoordIndex = leave.mipFilter = kLeave;
  leave.addressU = leave.addressV = kLeave;
  // The bias is a float and has no leave marker here, so the descriptor repeats the one in force;
  // a different bias would be sent.
  leave.lodBias = -0.5f;
  s.Apply(leave, &frame);
  EXPECT_EQ(f.Sent(), Texts{});

  // Values outside the address and filter tables are recorded without a device change.
  s.SetAddressU(3);
  s.SetMipFilter(5);
  EXPECT_EQ(f.Sent(), Texts{});
  s.SetAddressU(1);
  s.SetMipFilter(1);
  EXPECT_EQ(f.Sent(), Texts{});  // the device still has clamp and linear
  s.Disable();
  // Disabling switches off the colour operation and unbinds the texture; the alpha operation,
  // address modes and filter stay as they were.
  EXPECT_EQ(f.Sent(), (Texts{"SetStageState(0, ColorOp, 1)", "SetTexture(0, null)"}));
}

TEST(StageCache, MipFilterWithoutLinearMipmapsIsPoint) {
  gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
  // The adapter has to be changed before the device is made, so this test builds its own
  // DeviceFixture and clears the log by hand.
  a.caps.linearMipFilter = false;
  DeviceFixture f({a});
  ASSERT_EQ(f.Create(), 0);
  f.Log().Clear();
  f.device.Stage(0).SetMipFilter(1);
  // The same mip filter 1 is sent as 2 in the apply test, where linear mip filtering is available.
  EXPECT_EQ(f.Log().StateTexts(), Texts{"SetStageState(0, MipFilter, 1)"});
}

TEST(RenderFlags, CollectionOrderAndNoRepeats) {
  Fixture f;
  using namespace render_flags;
  const uint32_t all = kAlphaTest | kTwoSided | kFlat | kGouraud | kSpecular | kAlphaBlend;
  // The pair packs two blend factors: the low 16 bits are the source and the high 16 the
  // destination, so 0x60005 sends SrcBlend 5 and DstBlend 6. With both shading bits set, flat is
  // sent first and Gouraud second, so Gouraud is what remains.
  f.device.ApplyRenderFlags(all, 0x60005, 100);
  EXPECT_EQ(f.Sent(), (Texts{"SetRenderState(CullMode, 1)", "SetRenderState(Specular, 1)",
                             "SetRenderState(Blend, 1)", "SetRenderState(SrcBlend, 5)",
                             "SetRenderState(DstBlend, 6)", "SetRenderState(ShadeMode, 1)",
                             "SetRenderState(ShadeMode, 2)", "SetRenderState(AlphaTest, 1)",
                             "SetRenderState(AlphaRef, 100)"}));
  f.device.ApplyRenderFlags(all, 0x60005, 100);
  EXPECT_EQ(f.Sent(), Texts{});

  // The pair alone changes while blending stays on.
  f.device.ApplyRenderFlags(all, 0x60002, 100);
  // From 0x60005 to 0x60002 only the low half changes, so the destination factor 6 is not sent
  // again.
  EXPECT_EQ(f.Sent(), Texts{"SetRenderState(SrcBlend, 2)"});
  // Alpha reference: only with the alpha-test bit, and only when it changes.
  f.device.ApplyRenderFlags(all & ~kAlphaTest, 0x60002, 7);
  // The reference 7 is not stored either: the device still has 100, so the next call needs to send
  // only the AlphaTest switch.
  EXPECT_EQ(f.Sent(), Texts{"SetRenderState(AlphaTest, 0)"});
  f.device.ApplyRenderFlags(all, 0x60002, 100);
  EXPECT_EQ(f.Sent(), Texts{"SetRenderState(AlphaTest, 1)"});
  // Shading only when a shading bit is newly set.
  f.device.ApplyRenderFlags(kAlphaTest | kAlphaBlend | kFlat, 0x60002, 100);
  // The flat bit was already set in the previous call, so it is not newly set and no ShadeMode is
  // sent. The cull mode goes back to 2 because the two-sided bit is gone.
  EXPECT_EQ(f.Sent(), (Texts{"SetRenderState(CullMode, 2)", "SetRenderState(Specular, 0)"}));
  f.device.ApplyRenderFlags(kAlphaTest | kAlphaBlend | kFlat2, 0x60002, 100);
  // kFlat2 is a different bit from kFlat, so it counts as newly set and sends mode 1.
  EXPECT_EQ(f.Sent(), Texts{"SetRenderState(ShadeMode, 1)"});
}

TEST(RenderFlags, BlendingOffSendsOnlyWhatDiffers) {
  Fixture f;
  using namespace render_flags;
  f.device.ApplyRenderFlags(kAlphaBlend, 0x60005, 0);
  f.Sent();
  f.device.ApplyRenderFlags(0, 0x60005, 0);
  // The pair passed in is ignored when blending ends: the factors go to one and zero, sent as 2
  // and 1.
  EXPECT_EQ(f.Sent(), (Texts{"SetRenderState(Blend, 0)", "SetRenderState(SrcBlend, 2)",
                             "SetRenderState(DstBlend, 1)"}));
  // The next blending material sends only the half that differs from one, zero.
  f.device.ApplyRenderFlags(kAlphaBlend, 0x10005, 0);
  // The high half of 0x10005 is 1, which the device already holds as its destination factor.
  EXPECT_EQ(f.Sent(), (Texts{"SetRenderState(Blend, 1)", "SetRenderState(SrcBlend, 5)"}));
}

TEST(RenderFlags, AdditiveBlendingEndsWithItsMaterial) {
  Fixture f;
  using namespace render_flags;
  // The steps run on one device, and each starts from the state the previous one left. Changing
  // their order would change the expected calls.
  struct Step {
    uint32_t flags, pair;
    Texts sent;
  } steps[] = {
      {kAdditive, 0, {"SetRenderState(Blend, 1)", "SetRenderState(DstBlend, 2)"}},
      // An opaque material after an additive one without alpha blending: blending ends.
      {0, 0, {"SetRenderState(Blend, 0)", "SetRenderState(DstBlend, 1)"}},
      {kAdditive | kAlphaBlend, 0x60005,
       {"SetRenderState(Blend, 1)", "SetRenderState(SrcBlend, 5)", "SetRenderState(DstBlend, 6)",
        "SetRenderState(SrcBlend, 2)", "SetRenderState(DstBlend, 2)", "SetRenderState(SrcBlend, 5)",
        "SetRenderState(DstBlend, 6)"}},
      // Alpha blending ends while additive goes on: still blending, adding.
      {kAdditive, 0, {"SetRenderState(SrcBlend, 2)", "SetRenderState(DstBlend, 2)"}},
      // Additive ends while alpha blending starts: the material's pair.
      {kAlphaBlend, 0x60005, {"SetRenderState(Blend, 1)", "SetRenderState(SrcBlend, 5)",
                              "SetRenderState(DstBlend, 6)"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.flags);
    // The first step sends no source factor because it is already 2. In the third, both kinds of
    // blending start together: the factors pass through the additive 2 and 2, but the material's
    // own pair is sent last and wins.
    f.device.ApplyRenderFlags(s.flags, s.pair, 0);
    EXPECT_EQ(f.Sent(), s.sent);
  }
  // Asks the device and not the log, so it checks the state that all five steps add up to.
  EXPECT_EQ(f.Rec()->RenderStateValue(gpu::RenderState::kBlend), 1u);
}

TEST(RenderFlags, MirroredViewCullModeSurvivesTwoSidedMaterials) {
  Fixture f;
  using namespace render_flags;
  // Mirroring reverses the winding of triangles as seen on the screen, so the opposite side has to
  // be culled: mode 3 in place of 2.
  f.device.SetViewCullMode(true);
  EXPECT_EQ(f.Sent(), Texts{"SetRenderState(CullMode, 3)"});
  f.device.ApplyRenderFlags(kTwoSided, 0, 0);
  EXPECT_EQ(f.Sent(), Texts{"SetRenderState(CullMode, 1)"});
  f.device.ApplyRenderFlags(0, 0, 0);
  EXPECT_EQ(f.Sent(), Texts{"SetRenderState(CullMode, 3)"});  // the mirrored view's mode

  // A view that starts while a two-sided material holds culling off leaves it off; the
  // next one-sided material gets the new view's mode.
  f.device.ApplyRenderFlags(kTwoSided, 0, 0);
  f.Sent();
  f.device.SetViewCullMode(false);
  EXPECT_EQ(f.Sent(), Texts{});
  f.device.ApplyRenderFlags(kTwoSided, 0, 0);
  // Applying the same two-sided flags again must not let the new view's mode through, so the
  // device itself is asked.
  EXPECT_EQ(f.Rec()->RenderStateValue(gpu::RenderState::kCullMode), uint32_t(gpu::kCullNone));
  f.device.ApplyRenderFlags(0, 0, 0);
  EXPECT_EQ(f.Sent(), Texts{"SetRenderState(CullMode, 2)"});
  f.device.SetViewCullMode(false);
  // The mode is already on the device, so the same view setting again costs no call.
  EXPECT_EQ(f.Sent(), Texts{});
}

TEST(RenderStates, CachedSettersStreamsClearsAndScenes) {
  Fixture f;
  f.device.SetDepthWrite(false);
  f.device.SetDepthWrite(false);
  f.device.SetRenderState(gpu::RenderState::kDepthBias, 2);
  f.device.SetRenderState(gpu::RenderState::kDepthBias, 2);
  f.device.SetDepthWrite(true);
  // Five calls become three: each direct repeat is swallowed, and depth write is sent again only
  // because its value changed.
  EXPECT_EQ(f.Sent(), (Texts{"SetRenderState(DepthWrite, 0)", "SetRenderState(DepthBias, 2)",
                             "SetRenderState(DepthWrite, 1)"}));

  const VertexBufferRecord& scratch = f.device.Scratch3D();
  VertexSource src{scratch.buffer, 24, 0x142};
  f.device.SetVertexSource(&src);
  f.device.SetVertexSource(&src);
  // kKeepInput leaves the vertex input as it is, and the buffer and stride are those already
  // bound, so this source sends nothing. A null source unbinds the stream but does not touch the
  // input.
  VertexSource keep{scratch.buffer, 24, VertexSource::kKeepInput};
  f.device.SetVertexSource(&keep);
  f.device.SetVertexSource(nullptr);
  const std::string vb = "vb" + std::to_string(scratch.buffer.id);
  EXPECT_EQ(f.Sent(), (Texts{"SetStreamSource(0, " + vb + ", 24)", "SetVertexInput(0x142)",
                             "SetStreamSource(0, null, 0)"}));

  bool drawn = false;
  // The second Clear argument selects what is cleared: 0x2 is depth, and 0x3 adds colour. A view
  // whose colour flag is false still passes its colour along with 0x2. A view with its own draw
  // function clears depth only, with colour 0, and the function is called.
  struct Case {
    ViewClearInfo view;
    bool depthOnly;
    std::string clear;
  } clears[] = {
      {{0x112233, true, {}}, true, "Clear(0, 0x2, 0x00000000, 1.00)"},
      {{0x112233, true, {}}, false, "Clear(0, 0x3, 0x00112233, 1.00)"},
      {{0x112233, false, {}}, false, "Clear(0, 0x2, 0x00112233, 1.00)"},
      {{0x112233, true, [&drawn] { drawn = true; }}, false, "Clear(0, 0x2, 0x00000000, 1.00)"},
  };
  for (const auto& c : clears) {
    f.Log().Clear();
    f.device.ClearView(c.view, c.depthOnly);
    EXPECT_EQ(f.Log().TextsOf(gpu::Op::kClear), Texts{c.clear});
  }
  EXPECT_TRUE(drawn);

  f.Log().Clear();
  f.device.BeginScene(0);
  f.device.BeginScene(0);
  f.device.EndScene(0);  // left to the present step
  EXPECT_TRUE(f.device.InScene());
  f.device.EndScene(1);
  f.device.EndScene(1);
  // A second BeginScene in an open scene and a second EndScene after it is closed are both
  // ignored, and EndScene(0) does not end the scene, so one pair of calls remains.
  EXPECT_EQ(f.Log().Texts(), (Texts{"BeginScene()", "EndScene()"}));
}

TEST(MipLodBias, SentOncePerStageInUseAndKeptForMaterialStages) {
  Fixture f;
  const uint32_t stages = f.device.StagesInUse();
  // Makes sure there are stages on both sides of stage 1, so skipping it is told apart from
  // stopping at it.
  ASSERT_GT(stages, 2u);
  // Stage 1 already holds the bias: only the others are sent.
  f.device.Stage(1).SetLodBias(-0.5f);
  f.Log().Clear();
  f.device.SetMipLodBias(-0.5f);
  // Built in a loop because the number of stages comes from the device; the stages are expected in
  // ascending order.
  Texts wanted;
  for (uint32_t s = 0; s < stages; ++s)
    if (s != 1) wanted.push_back(LodBiasText(s, -0.5f));
  EXPECT_EQ(f.Log().StateTexts(), wanted);
  EXPECT_EQ(f.device.MipLodBias(), -0.5f);

  f.Log().Clear();
  f.device.SetMipLodBias(-0.5f);
  EXPECT_TRUE(f.Log().StateTexts().empty()) << "the same bias is not sent again";

  // A material stage is bound with the kept bias (its own bias adds to it).
  StageDescriptor d;
  f.device.Stage(0).Apply(d);
  // Other stage states may be sent here, so the texts are searched for the bias alone. The
  // descriptor's own bias adds nothing to the kept -0.5, which the device already holds.
  for (const std::string& t : f.Log().StateTexts()) EXPECT_EQ(t.find("LodBias"), std::string::npos) << t;
  f.Log().Clear();
  d.lodBias = 0.25f;
  f.device.Stage(0).Apply(d);
  // The kept and the material's bias add up: -0.5 + 0.25 = -0.25. Everything else matches the
  // previous Apply, so this is the only call.
  EXPECT_EQ(f.Log().StateTexts(), Texts{LodBiasText(0, -0.25f)});
}

TEST(ViewState, RestorePutsBackTheViewMatrixProjectionAndViewport) {
  Fixture f;
  f.device.RestoreViewState();  // nothing saved yet: nothing sent
  EXPECT_TRUE(f.Log().Texts().empty());

  // The two bases lie far enough apart that no element is equal, so a view matrix and a projection
  // put back in each other's place would fail.
  const gpu::Matrix view = Filled(1.0f), projection = Filled(100.0f);
  const gpu::Viewport viewport{10, 20, 300, 200, 0.0f, 1.0f};
  f.device.Device()->SetTransform(gpu::Transform::kView, view);
  f.device.Device()->SetTransform(gpu::Transform::kProjection, projection);
  f.device.Device()->SetViewport(viewport);
  // The values above were set directly on the underlying device, so saving has to pick them up
  // from there.
  f.device.SaveViewState();

  f.device.Device()->SetTransform(gpu::Transform::kView, Filled(-5.0f));
  f.device.Device()->SetTransform(gpu::Transform::kProjection, Filled(-50.0f));
  // All three parts are changed after saving, so a part that was not restored would still show
  // these values.
  f.device.Device()->SetViewport(gpu::Viewport{0, 0, 64, 64, 0.0f, 1.0f});
  f.device.Device()->SetTransform(gpu::Transform::kWorld, Filled(7.0f));  // not part of the view state
  f.device.RestoreViewState();

  gpu::Matrix m;
  gpu::Viewport vp;
  f.device.Device()->GetTransform(gpu::Transform::kView, &m);
  EXPECT_TRUE(Same(m, view));
  f.device.Device()->GetTransform(gpu::Transform::kProjection, &m);
  EXPECT_TRUE(Same(m, projection));
  f.device.Device()->GetTransform(gpu::Transform::kWorld, &m);
  // The world matrix set after the save has to survive the restore.
  EXPECT_TRUE(Same(m, Filled(7.0f)));
  f.device.Device()->GetViewport(&vp);
  EXPECT_EQ(vp.x, 10u);
  EXPECT_EQ(vp.y, 20u);
  EXPECT_EQ(vp.width, 300u);
  EXPECT_EQ(vp.height, 200u);
}
