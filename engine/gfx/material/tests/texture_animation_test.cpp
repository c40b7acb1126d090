// Flip-book animation: the stage clock on a fake clock, the four loop modes, frame-table
// lookups that stay inside the frames, and instances whose sections step and hide.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/material/texture_animation.h"
#include "engine/gfx/mesh/mesh.h"

namespace {

TextureStage AnimatedStage(int frames, uint32_t loopMode, uint32_t rate) {
  TextureStage s;
  s.frameCount = frames;
  for (int i = 0; i < frames; ++i) s.frameSequence.push_back(static_cast<uint32_t>(i));
  s.animationFlags = loopMode;
  s.frameRate = rate;
  PrepareStageAnimation(s);
  return s;
}

TEST(TextureAnimationTest, LoopModesStepAsWritten) {
  struct Case {
    uint32_t mode;
    std::vector<int> frames;  // from frame 0, one step each
    int finishedAt;           // step at which a once animation ends (-1: never)
  };
  const Case cases[] = {
      {texture_loop::kWrap, {1, 2, 3, 0, 1, 2, 3, 0}, -1},
      {texture_loop::kHold, {1, 2, 3, 3, 3, 3, 3, 3}, -1},
      {texture_loop::kPingPong, {1, 2, 3, -2, -1, 0, 1, 2}, -1},
      {texture_loop::kOnce, {1, 2, 3, -1, -1, -1, -1, -1}, 3},
      {6, {0, 0, 0, 0, 0, 0, 0, 0}, -1},  // no loop mode: frames stay
  };
  for (const Case& c : cases) {
    int frame = 0;
    for (size_t step = 0; step < c.frames.size(); ++step) {
      bool finished = false;
      frame = NextFrame(frame, 4, c.mode, &finished);
      EXPECT_EQ(frame, c.frames[step]) << "mode " << c.mode << " step " << step;
      EXPECT_EQ(finished, static_cast<int>(step) == c.finishedAt) << "mode " << c.mode << " step " << step;
    }
  }
  // Two frames of ping-pong alternate.
  EXPECT_EQ(NextFrame(1, 2, texture_loop::kPingPong, nullptr), 0);
  EXPECT_EQ(NextFrame(0, 2, texture_loop::kPingPong, nullptr), 1);
}

TEST(TextureAnimationTest, StageClockWithAFakeClock) {
  // 4 frames a second at 1/16 s steps (exact in binary): below the period the clock adds
  // the step, at or above it the frame is due and the clock is reduced modulo the period.
  TextureStage s = AnimatedStage(3, texture_loop::kWrap, 4);
  EXPECT_EQ(s.animation.period, 0.25f);
  int due = 0;
  std::vector<int> dueSteps;
  for (int step = 0; step < 30; ++step) {
    StepStageClock(s, 0.0625f);
    if ((s.animation.state & texture_animation_state::kDue) != 0) {
      ++due;
      dueSteps.push_back(step);
    }
  }
  ASSERT_GE(dueSteps.size(), 2u);
  EXPECT_EQ(dueSteps[0], 4);
  EXPECT_EQ(dueSteps[1] - dueSteps[0], 5) << "four steps to fill the period, one to take the frame";
  EXPECT_EQ(due, 6);

  // A rate of 0 is never divided by and never due; one frame is never animated.
  TextureStage still = AnimatedStage(3, texture_loop::kWrap, 0);
  EXPECT_EQ(still.animation.period, 0.0f);
  TextureStage single = AnimatedStage(1, texture_loop::kWrap, 10);
  for (int step = 0; step < 20; ++step) {
    StepStageClock(still, 1.0f);
    StepStageClock(single, 1.0f);
    EXPECT_EQ(still.animation.state & texture_animation_state::kDue, 0u);
    EXPECT_EQ(single.animation.state & texture_animation_state::kDue, 0u);
  }
  EXPECT_FALSE(AnimatesPerInstance(single));
  EXPECT_FALSE(AnimatesPerInstance(AnimatedStage(3, 6, 10))) << "the reader's default: no loop mode";
  EXPECT_TRUE(AnimatesPerInstance(AnimatedStage(3, texture_loop::kOnce, 10)));
}

TEST(TextureAnimationTest, FrameTableLookupsStayInsideTheFrames) {
  TextureStage s;
  s.frameCount = 3;
  s.frameSequence = {2, 0, 7, 1};  // 7: beyond the frames, held to the last
  s.animationFlags = texture_loop::kWrap;
  PrepareStageAnimation(s);
  EXPECT_EQ(s.frameSequence[2], 2u);
  EXPECT_EQ(s.animation.firstRunLength, 4);
  struct Case {
    int frame, image;
  };
  const Case cases[] = {{-1, 0}, {0, 2}, {1, 0}, {3, 1}, {-3, 1}, {4, 2}, {5, 0}, {1000, 2}};
  for (const Case& c : cases) EXPECT_EQ(StageImageIndex(s, c.frame), c.image) << c.frame;
  // A stage with a shorter first run reads the rest of the table from its start.
  s.animation.firstRunLength = 2;
  EXPECT_EQ(StageImageIndex(s, 2), 2);
  EXPECT_EQ(StageImageIndex(s, 3), 0);
  // Without a table the frame is the image; a stage that is not animated shows image 0.
  s.frameSequence.clear();
  EXPECT_EQ(StageImageIndex(s, 2), 2);
  EXPECT_EQ(StageImageIndex(s, 9), 2);
  s.frameCount = 1;
  EXPECT_EQ(StageImageIndex(s, 2), 0);

  SetStageAnimationMode(s, kAnimationModeCounted, 0);
  EXPECT_EQ(s.animation.frameLimit, -1);
  EXPECT_NE(s.animation.state & texture_animation_state::kCounted, 0u);
  SetStageAnimationMode(s, kAnimationModeCounted, 5);
  EXPECT_EQ(s.animation.frameLimit, 5);
  SetStageAnimationMode(s, 3, 5);
  EXPECT_EQ(s.animation.frameLimit, 1);
  EXPECT_EQ(s.animation.state & texture_animation_state::kCounted, 0u);
}

// An instance with one section showing a material whose stage animates.
struct Animated {
  MaterialLibrary library;
  Material* material = nullptr;
  InstanceSceneLists scene;
  Instance instance;
  Mesh* mesh = nullptr;

  explicit Animated(uint32_t loopMode) {
    auto m = std::make_unique<Material>();
    m->SetName("FLAG", &library);
    m->Stages().push_back(AnimatedStage(3, loopMode, 10));
    material = m.get();
    library.AddMaterial(std::move(m));
    mesh = new Mesh;
    mesh->sections.resize(1);
    mesh->sections[0].material = material;
    if (AnimatesPerInstance(material->Stages()[0])) mesh->flags |= mesh_flags::kAnimatedTextures;
    scene.AddTopLevel(&instance);
    instance.AdoptMesh(mesh);
    instance.CollectAnimated();
  }
  // Steps the scene by dt until `frames` frames became due; returns the section frames seen.
  std::vector<int> Run(int frames) {
    std::vector<int> seen;
    while (static_cast<int>(seen.size()) < frames) {
      StepTextureAnimation(library, scene.animated.data(), static_cast<int>(scene.animated.size()), 0.05f);
      if ((material->Stages()[0].animation.state & texture_animation_state::kDue) != 0)
        seen.push_back(mesh->sections[0].textureFrame);
    }
    return seen;
  }
};

TEST(TextureAnimationTest, SectionsStepOnDueFramesAndOnceHidesTheInstance) {
  Animated wrap(texture_loop::kWrap);
  ASSERT_EQ(wrap.scene.animated.size(), 1u);
  EXPECT_EQ(wrap.Run(4), (std::vector<int>{1, 2, 0, 1}));
  Animated hold(texture_loop::kHold);
  EXPECT_EQ(hold.Run(4), (std::vector<int>{1, 2, 2, 2}));
  Animated pingPong(texture_loop::kPingPong);
  EXPECT_EQ(pingPong.Run(5), (std::vector<int>{1, 2, -1, 0, 1}));

  Animated once(texture_loop::kOnce);
  EXPECT_EQ(once.Run(2), (std::vector<int>{1, 2}));
  int drawn = 0;
  once.instance.GetVisible(&drawn, nullptr);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(once.Run(1), (std::vector<int>{-1}));
  once.instance.GetVisible(&drawn, nullptr);
  EXPECT_EQ(drawn, 0);
  EXPECT_EQ(StageImageIndex(once.material->Stages()[0], -1), 0);
}

TEST(TextureAnimationTest, SetTextureFrame) {
  Animated a(texture_loop::kWrap);
  a.instance.SetTextureFrame(2, a.material, 0);
  EXPECT_EQ(a.mesh->sections[0].textureFrame, 2);
  a.instance.SetTextureFrame(3, a.material, 0);  // not below the first run (3)
  EXPECT_EQ(a.mesh->sections[0].textureFrame, 2);
  a.instance.SetTextureFrame(1, a.material, 4);  // no such stage
  EXPECT_EQ(a.mesh->sections[0].textureFrame, 2);
  a.instance.SetTextureFrame(1, nullptr, 0);  // every section whose first stage animates
  EXPECT_EQ(a.mesh->sections[0].textureFrame, 1);
  Material other;
  a.instance.SetTextureFrame(0, &other, 0);
  EXPECT_EQ(a.mesh->sections[0].textureFrame, 1);
}

}  // namespace
