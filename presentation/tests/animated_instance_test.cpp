// AnimatedInstance on the recording device with the demo oval's flag pole and a short
// one-shot animation: loading, the animation started and posed by Show, the instance
// hidden when it has finished, Hide rewinding it, and each load failure traced.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/animation/animation.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "engine/timer/tests/fake_tick_clock.h"
#include "presentation/animated_instance.h"
#include "presentation/graphics_utils.h"
#include "shell/tests/vidman_test_fixture.h"
#include "shell/trace_log.h"
#include "tools/lib/anm_writer.h"
#include "tools/lib/demo_flag.h"

namespace {

// Drives an animated instance through load, show and hide on a recording device, with animation
// files generated for each test. The fixture brings the video manager up, writes the files into a
// scratch folder on the search path and collects trace errors in a temporary file that the tests
// search. Load returns true on failure, so success is asserted with ASSERT_FALSE. Playback time
// comes from a fake clock that moves only when a test advances it, and each Show call poses the
// instance for the current time.
class AnimatedInstanceTest : public VidManTest {
 protected:
  void SetUp() override {
    VidManTest::SetUp();
    ASSERT_EQ(vid().Enter(), 0);
    ASSERT_EQ(vid().Init(), 0) << EngineCore::LastErrorText();
    EngineCore::AddSearchPath((std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval").c_str());
    EngineCore::AddSearchPath(scratch_.path.c_str());
    WriteAnimation("FLAGONCE.ANM", "FLAGONCE");
    // The file name and the name stored inside differ on purpose: the file opens, but looking up
    // an animation called RENAMED fails, which reaches the last load failure.
    WriteAnimation("RENAMED.ANM", "SOMETHINGELSE");
    errors_ = std::tmpfile();
    GetTraceLog().SetErrorStream(errors_);
  }
  void TearDown() override {
    // The trace log lets go of the stream before it is closed, or a later trace would write to a
    // closed file. TearDown also runs when an assertion stopped SetUp early, so errors_ may still
    // be null.
    GetTraceLog().SetErrorStream(nullptr);
    if (errors_ != nullptr) std::fclose(errors_);
    vid().Post();
    VidManTest::TearDown();
  }
  // Five keys of the cloth half a second apart: a one-shot swing of about two seconds.
  void WriteAnimation(const char* file, const char* name) {
    AnmFileOut out;
    out.name = name;
    out.frameRate = 2.0f;
    // The pole gets a single default key and stays still; only the cloth has keys that differ.
    AnmNodeOut pole{demo_flag::kPoleNode, 0, {AnmKeyOut{}}};
    AnmNodeOut cloth{demo_flag::kClothNode, 1, {}};
    for (int k = 0; k < 5; ++k) {
      AnmKeyOut key;
      // Cosine and sine of one angle keep the squares of the two components summing to 1; the
      // angle grows from 0 to 1.2 at the fifth key.
      key.orientation[0] = std::cos(0.3f * float(k));
      key.orientation[2] = std::sin(0.3f * float(k));
      cloth.keys.push_back(key);
    }
    out.nodes = {pole, cloth};
    const std::vector<uint8_t> bytes = WriteAnmFile(out);
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before the file cache is flushed.
    std::ofstream(scratch_.File(file), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                std::streamsize(bytes.size()));
    EngineCore::FlushFileCache();
  }
  std::string Errors() {
    std::string s;
    // Reads the whole trace from its start, so text from earlier steps is returned again. Reading
    // on to the end of the file also lets the next trace be written without another seek.
    std::rewind(errors_);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, errors_) != nullptr) s += buffer;
    return s;
  }
  bool Drawn(Instance* i) {
    int drawn = 0, updated = 0;
    i->GetVisible(&drawn, &updated);
    return drawn != 0;
  }

  FakeTickClock animClock_;
  FILE* errors_ = nullptr;
};

TEST_F(AnimatedInstanceTest, ShowPlaysTheAnimationOnceAndHideRewindsIt) {
  AnimatedInstance flag;
  flag.SetClock(&animClock_);
  ASSERT_FALSE(flag.Load(demo_flag::kMesh, "PROPFLAG", "FLAGONCE.ANM", nullptr)) << Errors();
  Instance* instance = flag.GetInstance();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(vid().GetTrackScene()->FindInstance("PROPFLAG"), instance);
  ASSERT_NE(flag.GetAnimation(), nullptr);
  EXPECT_EQ(flag.GetAnimation()->GetAnimation()->Name(), "FLAGONCE");
  flag.SetTransform({1.0f, 2.0f, 3.0f}, {0.0f, 0.5f, 0.0f});
  EXPECT_EQ(instance->Position(), (Vec3f{1.0f, 2.0f, 3.0f}));

  flag.Show();
  EXPECT_TRUE(flag.IsPlaying());
  EXPECT_TRUE(Drawn(instance));
  EXPECT_TRUE(flag.GetAnimation()->Flags() & AnimController::kPlaying);
  EXPECT_TRUE(flag.GetAnimation()->Flags() & AnimController::kPoseWritten);
  animClock_.Advance(0.6);
  flag.Show();
  EXPECT_NEAR(flag.GetAnimation()->CurrentTime(), 0.6f, 1e-4f);
  EXPECT_TRUE(Drawn(instance));
  // The clock now stands at 5.6 s, well past the roughly two seconds of animation. One Show still
  // draws the end pose; only the one after it hides the instance.
  animClock_.Advance(5.0);
  flag.Show();  // reaches the end and holds there
  EXPECT_TRUE(Drawn(instance));
  flag.Show();  // finished: hidden
  EXPECT_FALSE(Drawn(instance));

  flag.Hide();
  EXPECT_FALSE(flag.IsPlaying());
  EXPECT_FALSE(flag.GetAnimation()->IsPlaying());
  EXPECT_EQ(flag.GetAnimation()->CurrentTime(), 0.0f);
  flag.Show();  // plays again from the start
  EXPECT_TRUE(Drawn(instance));
  EXPECT_TRUE(flag.IsPlaying());
}

TEST_F(AnimatedInstanceTest, EveryLoadFailureIsTracedAndLeavesAClearRecord) {
  struct Case {
    const char* source;
    const char* animation;
    const char* trace;
  };
  // The cases fail at successive stages: the mesh, the animation file, then the name inside it.
  // The traces differ, so text accumulated from an earlier case cannot satisfy a later one.
  const Case cases[] = {
      {"NOSUCHPROP.MTS", "FLAGONCE.ANM", "Error loading animated instance PROPFLAG: "},
      {demo_flag::kMesh, "NOSUCH.ANM", "Error loading animation file NOSUCH.ANM: "},
      {demo_flag::kMesh, "RENAMED.ANM", "Error obtaining mesh animation for animated instance: RENAMED"},
  };
  for (const Case& c : cases) {
    AnimatedInstance flag;
    EXPECT_TRUE(flag.Load(c.source, "PROPFLAG", c.animation, nullptr)) << c.animation;
    EXPECT_FALSE(flag.IsLoaded());
    EXPECT_EQ(flag.GetAnimation(), nullptr);
    // In the last two cases the mesh itself is valid, so this checks that a late failure leaves no
    // instance behind in the scene.
    EXPECT_EQ(vid().GetTrackScene()->FindInstance("PROPFLAG"), nullptr) << c.animation;
    EXPECT_NE(Errors().find(c.trace), std::string::npos) << Errors();
    flag.Show();  // a clear record does nothing
    flag.Hide();
  }
  // Nothing named is a failure too, with nothing loaded.
  AnimatedInstance none;
  EXPECT_TRUE(none.Load(nullptr, "PROPFLAG", "FLAGONCE.ANM", nullptr));
  EXPECT_TRUE(none.Load(demo_flag::kMesh, nullptr, "FLAGONCE.ANM", nullptr));
  EXPECT_TRUE(none.Load(demo_flag::kMesh, "PROPFLAG", nullptr, nullptr));
  EXPECT_FALSE(none.IsLoaded());
}

TEST_F(AnimatedInstanceTest, SceneInstancesShownByNameAndMaterialTextureFailuresTraced) {
  AnimatedInstance flag;
  ASSERT_FALSE(flag.Load(demo_flag::kMesh, "PROPFLAG", "FLAGONCE.ANM", nullptr)) << Errors();
  // Lookup ignores case: "propflag" and "PropFlag" both reach PROPFLAG. The result is 0 when the
  // instance is found and 1 when it is not.
  EXPECT_EQ(ShowSceneInstance("propflag", false), 0);
  EXPECT_FALSE(Drawn(flag.GetInstance()));
  EXPECT_EQ(ShowSceneInstance("PropFlag", true), 0);
  EXPECT_TRUE(Drawn(flag.GetInstance()));
  EXPECT_EQ(ShowSceneInstance("NOSUCHPROP", true), 1);

  EXPECT_EQ(SetMaterialTextures("NOSUCHMATERIAL", 0, "A\\ONE.BMP", nullptr, "THREE.BMP", nullptr), 1);
  EXPECT_NE(Errors().find("Unable to adjust texture for material: NOSUCHMATERIAL, tex1=A\\ONE.BMP, tex2=(null), "
                          "tex3=THREE.BMP"),
            std::string::npos)
      << Errors();
}

}  // namespace
