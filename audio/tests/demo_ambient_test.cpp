// The demo installation's ambient sounds: the recordings read back (format, length, loops
// that join without a step) and the oval's scene making its emitters into their kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/ambient_sound.h"
#include "audio/audio_sample.h"
#include "audio/tests/audio_device_support.h"
#include "audio/tests/wav_file_support.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "shell/config.h"
#include "tools/lib/demo_ambient.h"

namespace {

const std::string kDemo = VORTREK_DEMO_DIR;

using audio_test::Pcm;
using audio_test::ReadWav;

// The folder constant and the file name are joined with nothing between them, so kFolder has to
// end in a separator.
std::string AmbientPath(const std::string& file) { return kDemo + "/" + demo_ambient::kFolder + file; }

TEST(DemoAmbientSounds, RecordingsAreMono16BitAtTheirLengthsAndLoopsJoinWithoutAStep) {
  // The accepted length is a range. The two loops give the same value twice, which pins them to
  // one length within a millisecond; the horns may last anything from 0.5 to 2 seconds.
  struct Case {
    std::string file;
    double minSeconds, maxSeconds;
    bool loop;
  };
  const Case cases[] = {
      {demo_ambient::kCrowdFile, demo_ambient::kCrowdSeconds, demo_ambient::kCrowdSeconds, true},
      {demo_ambient::kAnnouncerFile, demo_ambient::kAnnouncerSeconds, demo_ambient::kAnnouncerSeconds, true},
      {DemoAirHornFile(1), 0.5, 2.0, false},
      {DemoAirHornFile(2), 0.5, 2.0, false},
      {DemoAirHornFile(3), 0.5, 2.0, false},
  };
  std::vector<size_t> hornLengths;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Pcm pcm = ReadWav(AmbientPath(c.file));
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.rate, demo_ambient::kRate);
    EXPECT_EQ(pcm.bits, 16);
    const std::vector<int16_t>& x = pcm.samples;
    // Stops here on a missing or near-empty recording, because front(), back() and the loop check
    // below need samples to look at.
    ASSERT_GT(x.size(), 4u);
    const double seconds = static_cast<double>(x.size()) / demo_ambient::kRate;
    EXPECT_GE(seconds, c.minSeconds - 1e-3);
    EXPECT_LE(seconds, c.maxSeconds + 1e-3);
    int peak = 0;
    // Widening to int lets -32768 become 32768, which int16_t can't hold. A sample at either end
    // of the range therefore fails the upper limit below.
    for (int16_t v : x) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 10000);  // loud enough to hear, never clipped
    EXPECT_LT(peak, 32767);
    if (!c.loop) {
      // Only the one-shot recordings reach this line, in table order, so indexes 0, 1 and 2 belong
      // to air horns 1, 2 and 3.
      hornLengths.push_back(x.size());
      // A blast starts and ends in silence.
      EXPECT_LT(std::abs(x.front()), 200);
      EXPECT_LT(std::abs(x.back()), 200);
      continue;
    }
    audio_test::ExpectLoopJoins(x, peak);
  }
  // Three different blasts.
  ASSERT_EQ(hornLengths.size(), 3u);
  EXPECT_NE(hornLengths[0], hornLengths[1]);
  EXPECT_NE(hornLengths[1], hornLengths[2]);
}

class DemoSceneAmbientTest : public audio_test::DeviceTest {
 protected:
  // The engine needs its adapter list before a display mode can be picked from it, and the test
  // loads its scene only after both. Start comes last, once the sound folder points at the demo.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, 0), 0);
    ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
    ASSERT_EQ(EngineCore::SelectDisplayMode(0, 640, 480, 7, 60, 1, 0), 0);
    View::SetScreenSize(640, 480);
    // The configuration is shared by the whole process, so the old folder is kept for TearDown to
    // put back.
    oldSoundDir_ = GetConfig().GetSoundDir();
    GetConfig().SetSoundDir((kDemo + "/Audio/").c_str());
    Start(1);
  }
  void TearDown() override {
    // The sounds are dropped first, while the engine and the audio device they were loaded with
    // are still up.
    set_.Clear();
    GetConfig().SetSoundDir(oldSoundDir_.c_str());
    EngineCore::ReleaseDevice();
    EngineCore::Shutdown();
    DeviceTest::TearDown();
  }
  std::string oldSoundDir_;
  AmbientSet set_;
};

TEST_F(DemoSceneAmbientTest, TheOvalsEmittersLoadAsTheirKinds) {
  const std::string oval = kDemo + "/Tracks/Oval";
  // The path stays registered until the scene is unloaded, and is then removed so that later tests
  // don't search the demo's track.
  EngineCore::AddSearchPath(oval.c_str());
  Scene* scene = nullptr;
  ASSERT_EQ(EngineCore::LoadScene(&scene, (oval + "/Oval.scn").c_str(), scene_flags::kNoDeviceResources), 0)
      << EngineCore::LastErrorText();
  set_.LoadFromScene(scene, &device_);
  const std::vector<DemoEmitter> emitters = DemoEmitters();
  // The loop indexes both lists with one counter, so the sizes must agree first. It also means the
  // set has to keep its objects in the order of DemoEmitters().
  ASSERT_EQ(set_.Objects().size(), emitters.size());
  for (size_t n = 0; n < emitters.size(); ++n) {
    const AmbientSound& o = *set_.Objects()[n];
    SCOPED_TRACE(emitters[n].instance);
    EXPECT_EQ(static_cast<int>(o.Kind()), emitters[n].kind);
    EXPECT_EQ(o.Owner()->Name(), emitters[n].instance);
    EXPECT_NEAR(o.Position().x, emitters[n].position.x, 1e-3);
    EXPECT_NEAR(o.Position().y, emitters[n].position.y, 1e-3);
    EXPECT_NEAR(o.Position().z, emitters[n].position.z, 1e-3);
  }
  // Every kind is there: crowds, horns, the announcer and the zone.
  int kinds = 0;
  // Each kind sets the bit of its own number, so kinds 1, 2, 5 and 6 give 2 + 4 + 32 + 64 = 102.
  // Equality also rejects an emitter of some other kind.
  for (const auto& o : set_.Objects()) kinds |= 1 << static_cast<int>(o->Kind());
  EXPECT_EQ(kinds, (1 << 1) | (1 << 2) | (1 << 5) | (1 << 6));
  // Each sound's Owner() is an instance named in the scene, so the sounds go before the scene is
  // unloaded.
  set_.Clear();
  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
  EngineCore::RemoveSearchPath(oval.c_str());
}

}  // namespace
