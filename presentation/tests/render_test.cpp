// Render: the gamma presets against an independent computation, the gamma-effect key's
// blends, and the detail sort order.
#include "presentation/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs Render against tables of inputs and expected results, with messages naming the failing case
// where one loop covers many. The ramp and detail checks call static functions on buffers the test
// owns. The effect key needs a Render instance, because its on or off state lasts between
// HandleKeys calls, and its blends are seen only through a sink. That sink is set on the class and
// not on the instance, so it has to be removed before the test ends.
TEST(RenderGamma, PresetsFillTheThreeTablesAlike) {
  struct Case {
    int preset, entry;
    uint16_t value;
  };
  // The level is floored to 0..255 first and then moved to the high byte. For entry 128 and
  // exponent 0.303, 256 * 0.5^0.303 is about 207.5, so 207 * 256 = 52992.
  auto power = [](int i, double e) {
    return static_cast<uint16_t>(256 * static_cast<int>(std::floor(256.0 * std::pow(i / 256.0, e))));
  };
  // Presets 2 to 6 are expected to round the entry down to a multiple of 1, 128, 64, 32 and 16,
  // then multiply by 256. Preset 4 at entry 255 gives 192 * 256 = 49152, and the pairs such as 63
  // and 64 sit on either side of a step.
  const Case cases[] = {
      {0, 0, 0},         {0, 255, 0},         {1, 0, 60000},      {1, 255, 60000},    {2, 1, 256},
      {2, 255, 65280},   {2, 128, 32768},     {3, 127, 0},        {3, 128, 32768},    {3, 255, 32768},
      {4, 63, 0},        {4, 64, 16384},      {4, 255, 49152},    {5, 32, 8192},      {5, 255, 57344},
      {6, 16, 4096},     {6, 255, 61440},     {7, 1, power(1, 0.3636)},   {7, 128, power(128, 0.3636)},
      {7, 255, power(255, 0.3636)},           {8, 128, power(128, 0.303)}, {9, 1, power(1, 0.2597)},
      {10, 255, power(255, 0.2272)},          {10, 128, power(128, 0.2272)},
  };
  for (const Case& c : cases) {
    // No case expects 7, so an entry the function failed to write is caught.
    std::vector<uint16_t> ramp(Render::kRampEntries, 7);
    Render::BuildGammaRamp(c.preset, ramp.data());
    for (int table = 0; table < 3; ++table) {
      EXPECT_EQ(ramp[static_cast<size_t>(table * 256 + c.entry)], c.value)
          << "preset " << c.preset << " entry " << c.entry << " table " << table;
    }
  }
  // A preset outside 0..10 must leave the whole buffer as it was.
  for (int preset : {-1, 11, 99}) {
    std::vector<uint16_t> ramp(Render::kRampEntries, 7);
    Render::BuildGammaRamp(preset, ramp.data());
    EXPECT_EQ(ramp, std::vector<uint16_t>(Render::kRampEntries, 7)) << preset;
  }
}

TEST(RenderGamma, TheEffectKeyBlendsOnAndOff) {
  struct Blend {
    uint16_t fromTop, toTop;
    float seconds;
    int flag;
  };
  std::vector<Blend> blends;
  Render::SetGammaFadeSink([&](const uint16_t* from, const uint16_t* to, float seconds, int flag) {
    // Only the last entry of the first table is kept, enough to tell 49152 from 65280; the ramps
    // are read during the call and their pointers not stored.
    blends.push_back({from[255], to[255], seconds, flag});
  });
  Render render;
  // All four codes share the low byte 0x22 and differ in the higher bits. Together they must leave
  // the effect on with just two blends, so they cannot each act as the key.
  const int keys[] = {0x0022, 0x2022 | 0x8000, 0x2022 | 0x1000, 0x2022};
  render.HandleKeys(4, [&](int i) { return keys[i]; });
  EXPECT_TRUE(render.IsGammaEffectOn());
  // Presets 2 (65280 at the top), 4 (49152) and 10 (65280 at the top as well).
  ASSERT_EQ(blends.size(), 2u);
  EXPECT_EQ(blends[0].fromTop, 65280);
  EXPECT_EQ(blends[0].toTop, 49152);
  EXPECT_FLOAT_EQ(blends[0].seconds, 1.0f);
  EXPECT_EQ(blends[0].flag, 1);
  // The second blend starts from the ramp where the first one ended.
  EXPECT_EQ(blends[1].fromTop, 49152);
  EXPECT_EQ(blends[1].toTop, 65280);
  EXPECT_FLOAT_EQ(blends[1].seconds, 0.2f);
  EXPECT_EQ(blends[1].flag, 0);
  // Switching off adds a single blend, which brings the total to three.
  render.HandleKeys(1, [](int) { return Render::kGammaEffectKey; });
  EXPECT_FALSE(render.IsGammaEffectOn());
  ASSERT_EQ(blends.size(), 3u);
  EXPECT_FLOAT_EQ(blends[2].seconds, 2.0f);
  EXPECT_EQ(blends[2].flag, 0);
  // The sink holds a reference to the local blends, so leaving it set would let a later blend
  // write to a vector that no longer exists.
  Render::SetGammaFadeSink(nullptr);

  struct Order {
    float a, b;
    int result;
  };
  const Order orders[] = {{1, 2, -1}, {2, 1, 1}, {3, 3, 0}};
  for (const Order& o : orders) EXPECT_EQ(Render::CompareFloat(o.a, o.b), o.result);
}

// Car detail with the camera looking along +z from the viewed car at the origin: cars ahead
// at 10 m steps, one car behind.
TEST(RenderCarDetail, TheNearestCarsStayFull) {
  const Mat3f axes = Mat3f::Identity();
  struct Case {
    const char* name;
    bool allFull;
    std::vector<Vec3f> positions;
    // The flags from the previous call matter because a car that is already full is favoured; they
    // are overwritten in place with the new ones.
    std::vector<uint8_t> before;
    int maxVisible;
    std::vector<uint8_t> after;
  };
  const std::vector<Vec3f> ten = {{0, 0, 0},  {0, 0, 10}, {0, 0, 20}, {0, 0, 30}, {0, 0, 40},
                                  {0, 0, 50}, {0, 0, 60}, {0, 0, 70}, {0, 0, 80}, {0, 0, 90}};
  std::vector<Vec3f> behind = ten;
  behind[9] = {0, 0, -40};  // counts 16 m
  const std::vector<uint8_t> none(10, 0), all(10, 1);
  // With more cars than maxVisible, a car is full when its distance lies below the fourth smallest
  // for a limit of 3. In the hysteresis case 33 m counts as 28, so the threshold is 30 and car 2
  // stays full; at 36 m it counts as 31, which becomes the threshold, and car 3 at 30 m takes its
  // place.
  const Case cases[] = {
      {"enough visible", false, ten, none, 10, all},
      {"a world camera", true, ten, none, 3, all},
      {"three of ten", false, ten, none, 3, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"behind counts 0.4", false, behind, none, 3, {1, 1, 0, 0, 0, 0, 0, 0, 0, 1}},
      // The threshold is the fourth distance: a car exactly there is reduced.
      {"at the threshold", false, {{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {0, 0, 20}, {0, 0, 30}}, {0, 0, 0, 0, 0}, 3,
       {1, 1, 0, 0, 0}},
      // A full car keeps 5 m: at 33 m it stays ahead of a reduced car at 30 m.
      {"hysteresis", false, {{0, 0, 0}, {0, 0, 10}, {0, 0, 33}, {0, 0, 30}, {0, 0, 40}}, {1, 1, 1, 0, 0}, 3,
       {1, 1, 1, 0, 0}},
      {"past the hysteresis", false, {{0, 0, 0}, {0, 0, 10}, {0, 0, 36}, {0, 0, 30}, {0, 0, 40}}, {1, 1, 1, 0, 0}, 3,
       {1, 1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    // Works on a copy, since the call changes the flags it reads and the cases are const.
    std::vector<uint8_t> flags = c.before;
    Render::ComputeCarDetail(c.allFull, Vec3f(), axes, c.positions.data(), static_cast<int>(c.positions.size()),
                             c.maxVisible, flags.data());
    EXPECT_EQ(flags, c.after) << c.name;
  }
}

}  // namespace
