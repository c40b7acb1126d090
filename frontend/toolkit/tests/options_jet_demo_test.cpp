// The demo installation's pre-race fly-over read back: the jet and its pass load from
// "Common\Jets.mas" below the season's tracks folder as the fly-over loads them, the pass
// moves the jet straight on over its six seconds, and the fanfare decodes with the game's
// own MPEG decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/mpeg_holder.h"
#include "audio/mpeg_reader.h"
#include "engine/gfx/animation/animation.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/timer/tests/fake_tick_clock.h"
#include "presentation/animated_instance.h"
#include "shell/tests/vidman_test_fixture.h"
#include "tests/unit_support/test_paths.h"
#include "tools/lib/demo_jet.h"

namespace {

class JetDemoTest : public VidManTest {
 protected:
  void SetUp() override {
    VidManTest::SetUp();
    ASSERT_EQ(vid().Enter(), 0);
    ASSERT_EQ(vid().Init(), 0);
  }
  void TearDown() override {
    vid().Post();
    VidManTest::TearDown();
  }
};

TEST_F(JetDemoTest, TheJetAndItsPassLoadFromTheArchiveAndFlyStraightOn) {
  const std::string archive = VORTREK_DEMO_PATH((std::string("/") + demo_jet::kArchive).c_str());
  FakeTickClock clock;
  AnimatedInstance jet;
  jet.SetClock(&clock);
  ASSERT_FALSE(jet.Load(demo_jet::kMesh, "JetFlyOver", demo_jet::kAnimation, archive.c_str()));
  ASSERT_NE(jet.GetInstance(), nullptr);
  ASSERT_NE(jet.GetAnimation(), nullptr);
  EXPECT_NEAR(jet.GetAnimation()->GetAnimation()->Duration(), demo_jet::kPassSeconds, 0.11);
  // A few dozen triangles.
  int triangles = 0;
  for (Mesh* mesh = jet.GetInstance()->FirstMesh(); mesh != nullptr; mesh = mesh->next) {
    triangles += mesh->GetTriangleCount();
  }
  EXPECT_GE(triangles, 24);
  EXPECT_LE(triangles, 60);
  jet.SetTransform({0.0f, 70.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  jet.Show();
  EXPECT_TRUE(jet.IsPlaying());
  clock.Advance(3.0);
  jet.Show();
  EXPECT_NEAR(jet.GetAnimation()->CurrentTime(), 3.0f, 1e-3f);
}

TEST(JetDemo, TheFanfareDecodesToThreeSecondsOfMonoSound) {
  std::ifstream in(VORTREK_DEMO_PATH("/Audio/Ambient/prerace.mp3"), std::ios::binary);
  const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(stream.empty());
  MemoryMpegReader reader(stream.data(), stream.size());
  MpegDecoderHolder holder;
  ASSERT_TRUE(holder.Create(&reader, 0, static_cast<int32_t>(stream.size())));
  EXPECT_EQ(holder.Decoder()->nSampleRate, demo_jet::kFanfareRate);
  EXPECT_EQ(holder.Decoder()->cChannels, 1);
  std::vector<uint8_t> buffer(static_cast<size_t>(holder.Decoder()->cPcmStepBytes));
  uint32_t bytes = 0;
  int peak = 0;
  for (int got; (got = holder.Read(buffer.data(), static_cast<int>(buffer.size()))) > 0;) {
    bytes += static_cast<uint32_t>(got);
    for (int i = 0; i + 1 < got; i += 2) {
      const int v = static_cast<int16_t>(buffer[i] | (buffer[i + 1] << 8));
      peak = std::max(peak, v < 0 ? -v : v);
    }
  }
  // Whole frames of 1152 samples: the three seconds rounded up to the last frame.
  EXPECT_NEAR(bytes / 2.0 / demo_jet::kFanfareRate, 3.0, 1152.0 / demo_jet::kFanfareRate);
  EXPECT_GT(peak, 8000) << "loud enough to hear";
}

}  // namespace
