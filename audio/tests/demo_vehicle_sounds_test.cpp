// The demo installation's car sounds: the sound-set files read back by the car's own reader,
// every named recording loads, the engine loops join and sound at their firing frequency,
// and a rev sweep through the recording output is written for a person to listen to.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_sample.h"
#include "audio/sound.h"
#include "audio/tests/audio_device_support.h"
#include "audio/tests/wav_file_support.h"
#include "audio/vehicle_sounds.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "tools/lib/demo_vehicle_sounds.h"
#include "tools/lib/wav_writer.h"

namespace {

namespace dvs = demo_vehicle_sounds;
const std::string kDemo = VORTREK_DEMO_DIR;

// The power of one frequency in a signal (Goertzel).
double PowerAt(const std::vector<int16_t>& x, double hz, int rate) {
  // Runs the recurrence s = v + c * s1 - s2 over all samples, then combines the last two states
  // into the squared magnitude at hz. The result isn't divided by the length, so compare only
  // values taken from the same samples.
  const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int16_t v : x) {
    const double s = v + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST(DemoVehicleSounds, EngineLoopsJoinAndSoundAtTheFiringFrequency) {
  for (int inside = 0; inside < 2; ++inside) {
    for (int layer = 0; layer < dvs::kLayers; ++layer) {
      const std::string file = DemoEngineFile(layer, inside != 0);
      SCOPED_TRACE(file);
      const audio_test::Pcm pcm = audio_test::ReadWav(kDemo + "/" + dvs::kFolder + file);
      EXPECT_EQ(pcm.channels, 1);
      EXPECT_EQ(pcm.rate, dvs::kRate);
      EXPECT_EQ(pcm.bits, 16);
      // The file must equal what the generator makes now, sample for sample. A change to
      // DemoEngineLoop therefore needs the recordings written again.
      EXPECT_EQ(pcm.samples, DemoEngineLoop(layer, inside != 0));
      const double seconds = static_cast<double>(pcm.samples.size()) / dvs::kRate;
      EXPECT_NEAR(seconds, 1.0, 0.05);
      int peak = 0;
      for (int16_t v : pcm.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
      // -3 dBFS outside, 3 dB less inside.
      EXPECT_NEAR(20 * std::log10(peak / 32767.0), inside ? -6.0 : -3.0, 0.05);
      audio_test::ExpectLoopJoins(pcm.samples, peak);
      const double firing = DemoEngineFiringHz(layer);
      // Dividing by 60 turns rev/min into turns per second, so 6000 rev/min is 100 turns, times
      // the firings in each. The 1% margin allows the loop's real frequency to differ slightly
      // from the nominal one.
      EXPECT_NEAR(firing, dvs::kLayerSpeeds[layer].natural / 60.0 * dvs::kFiringsPerRevolution, firing * 0.01);
      const double at = PowerAt(pcm.samples, firing, dvs::kRate);
      // The probes sit on both sides of the firing frequency, from 20% below to 25% above. A
      // factor of 3 in power is about 4.8 dB, so a loop tuned to a neighbouring pitch fails.
      for (double off : {0.8, 0.9, 1.12, 1.25}) {
        EXPECT_GT(at, 3 * PowerAt(pcm.samples, firing * off, dvs::kRate)) << off;
      }
    }
  }
  // The top layer covers the demo engine's limiter speed, 9000 rev/min x 1.02.
  EXPECT_GT(dvs::kLayerSpeeds[dvs::kLayers - 1].maximum, 9000 * 1.02);
}

class DemoCarSoundsTest : public audio_test::DeviceTest {
 protected:
  // Points the shared configuration at the demo and routes car sounds to the test's own device.
  // The override is set last, after the device has started and has its voices and listener.
  void SetUp() override {
    DeviceTest::SetUp();
    // The default sound sets are shared state. Resetting them makes the car read the demo's sets,
    // not ones left by an earlier test; TearDown resets them again for the tests that follow.
    ResetDefaultSoundSets();
    auto& config = GetConfig();
    old_[0] = config.GetSeasonDir();
    old_[1] = config.GetVehiclesDir();
    old_[2] = config.GetVehicleSoundDir();
    config.SetSeasonDir((kDemo + "/Season04/").c_str());
    config.SetVehiclesDir("Vehicles\\");
    config.SetVehicleSoundDir((kDemo + "/Audio/Vehicle/").c_str());
    Start(1);
    device_.SetVoiceCount(16);
    device_.SetListener(Vec3f{0, 0, 0}, Vec3f{0, 0, 0});
    SetSoundDeviceOverride(&device_);
  }
  void TearDown() override {
    // The car lets go of its sounds while the override and the device are still in place; the base
    // class takes the device down last.
    car_.Release();
    SetSoundDeviceOverride(nullptr);
    auto& config = GetConfig();
    config.SetSeasonDir(old_[0].c_str());
    config.SetVehiclesDir(old_[1].c_str());
    config.SetVehicleSoundDir(old_[2].c_str());
    ResetDefaultSoundSets();
    DeviceTest::TearDown();
  }
  std::string old_[3];
  VehicleSounds car_;
};

TEST_F(DemoCarSoundsTest, TheStockCarLoadsEveryNamedRecordingWithItsOwnOverrides) {
  // The car's own set file has to be named before Init, which does the loading.
  car_.SetSoundFile(kDemo + "/" + dvs::kCarSetPath);
  car_.Init();
  ASSERT_TRUE(GetDefaultSoundSets().read);
  for (bool inside : {false, true}) {
    const EngineLayerSet* set = car_.GetSet(inside);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->layerCount, dvs::kLayers);
    for (int layer = 0; layer < dvs::kLayers; ++layer) {
      // The set holds engine speeds in radians per second while the demo's table is in rev/min,
      // hence the conversion.
      EXPECT_NEAR(set->layers[layer].min, dvs::kLayerSpeeds[layer].minimum * kRpmToRadians, 1e-3);
      EXPECT_NEAR(set->layers[layer].max, dvs::kLayerSpeeds[layer].maximum * kRpmToRadians, 1e-3);
      // The scale is the inverse of the layer's natural speed, so engine speed times scale is 1 at
      // that speed. For 6000 rev/min, or 628.3 rad/s, it is about 0.00159, which is why the
      // tolerance is so small.
      EXPECT_NEAR(set->layers[layer].scale, 1 / (dvs::kLayerSpeeds[layer].natural * kRpmToRadians), 1e-7);
    }
    for (int slot = 0; slot < kVehicleSoundSlots; ++slot) {
      // The slots between the demo's layer count and the engine's maximum belong to layers the
      // demo doesn't have, and must stay empty.
      if (slot >= dvs::kLayers && slot < kEngineLayers) {
        EXPECT_EQ(set->samples[slot], nullptr) << slot;
        continue;
      }
      ASSERT_NE(set->samples[slot], nullptr) << kVehicleSoundSlotInfo[slot].name;
      // A sample object alone isn't enough; it must also hold the data of its recording.
      EXPECT_NE(set->samples[slot]->Data(), nullptr) << set->samples[slot]->Name();
    }
    EXPECT_EQ(set->samples[kSoundHorn]->Name(), "horn_stock.wav");
  }
  // The stock car replaces the backfire in the outside set only, so the inside set keeps
  // backfire_1.wav. The horn checked above is replaced in both.
  EXPECT_EQ(car_.GetSet(false)->samples[kSoundBackfire1]->Name(), "backfire_stock.wav");
  EXPECT_EQ(car_.GetSet(true)->samples[kSoundBackfire1]->Name(), "backfire_1.wav");
  EXPECT_EQ(car_.GetSet(true)->samples[0]->Name(), "engine_in_1.wav");
}

TEST_F(DemoCarSoundsTest, ARevSweepThroughTheRecordingOutput) {
  car_.Init();
  car_.SetLocalCar(true);
  // Gives the range of the sweep: 9000 x 1.02 = 9180 rev/min at the top and 800 at the bottom.
  car_.UpdateEngineRange(9000 * 1.02f * kRpmToRadians, 800 * kRpmToRadians);
  // The car stays 4 units from the listener at the origin with zero velocity, so changes in the
  // sound come from the engine state and the shift, not from movement.
  car_.SetPose(Vec3f{0, 0, 4}, Mat3f::Identity(), Vec3f{});
  constexpr int kFrames = 200;  // 4 s of 20 ms frames
  // 441 samples per channel at 22050 Hz are 20 ms; 200 such frames make 88,200, or 4 s.
  constexpr size_t kFrameSamples = 441;
  std::vector<int16_t> out;
  double quietest = 1e30;
  for (int f = 0; f < kFrames; ++f) {
    // Dividing by kFrames - 1 makes the last frame land exactly on 9000 rev/min. Frame 0 is at 800
    // and frame 100 at about 4921.
    const float rpm = 800.0f + (9000.0f - 800.0f) * static_cast<float>(f) / (kFrames - 1);
    car_.SetEngineState(rpm * kRpmToRadians, 0.8f);
    // One upshift halfway through, at 2 s, is mixed over the running engine.
    if (f == kFrames / 2) car_.TriggerShiftUp(0.8f, 0.6f);
    // The order matters: the car turns its new state into voice settings, the device takes them
    // up, and only then is the frame rendered.
    car_.Update();
    device_.Update();
    const std::vector<int16_t> pcm = Render(kFrameSamples);
    double energy = 0;
    for (int16_t v : pcm) energy += std::fabs(v);
    // Keeps the lowest mean magnitude of any frame. The first three are left out, as the sound is
    // only starting there.
    if (f > 2) quietest = std::min(quietest, energy / static_cast<double>(pcm.size()));
    out.insert(out.end(), pcm.begin(), pcm.end());
  }
  // The engine sounds all through the sweep, the cross-fades included.
  EXPECT_GT(quietest, 300.0);
  // The recording goes to the build folder, not into the demo installation, so a test run leaves
  // the demo's files as they are.
  const std::string folder = std::string(VORTREK_BINARY_DIR) + "/listen";
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> wav = WritePcmWav16(2, 22050, out);
  EXPECT_TRUE(audio_test::WriteBytes(folder + "/engine_sweep.wav", wav));
}

}  // namespace
