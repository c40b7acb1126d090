// A car's sounds: the sound-set reader, the samples a car loads, the engine layers'
// cross-fade, the engine volume, the shift draws and the per-frame requests, on the
// recording output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_sample.h"
#include "audio/sound.h"
#include "audio/tests/audio_device_support.h"
#include "audio/vehicle_sounds.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/wav_writer.h"

namespace {

using audio_test::DeviceTest;

constexpr float kRpm = kRpmToRadians;

using audio_test::ToneWav;

// Profile values the sounds read, restored after each test.
class ProfileSound {
 public:
  // As a member of the fixture this is built before SetUp runs and destroyed after TearDown, so it
  // saves the values before SetUp changes them and puts them back last.
  ProfileSound() {
    auto& s = GetPlayerFile().sound;
    engine_ = s.engineVolume.Get();
    other_ = s.otherVolumeRatio.Get();
    effects_ = s.soundFXVolume.Get();
  }
  ~ProfileSound() {
    auto& s = GetPlayerFile().sound;
    s.engineVolume.Set(engine_);
    s.otherVolumeRatio.Set(other_);
    s.soundFXVolume.Set(effects_);
  }

 private:
  float engine_, other_, effects_;
};

// Reading a set file also changes the volume terms and attenuation shared by all cars, so these
// are reset on both sides of each test.
class SoundSetReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDefaultSoundSets(); }
  void TearDown() override { ResetDefaultSoundSets(); }
  // Both sets start empty on each call, so only this text's slots and layers show in them. The
  // shared globals are not reset here; a test that reads several texts has to do that itself.
  bool Read(const std::string& text) {
    const std::string path = folder_ / "set.sfx";
    test_files::Write(path, text);
    inside_ = SoundSetSources();
    outside_ = SoundSetSources();
    return ReadSoundSetFile(path.c_str(), &inside_, &outside_);
  }
  TempFolder folder_;
  SoundSetSources inside_, outside_;
};

// Keys match in either letter case, a quoted value keeps its case, and a key with an unknown slot
// name is ignored. Slot numbers start at 0, so ENGINE_2 is slot 1.
TEST_F(SoundSetReaderTest, SlotFilesByInsideAndOutsideKeys) {
  ASSERT_TRUE(Read("VS_INSIDE_HORN=\"Horn In.wav\"\n"
                   "VS_OUTSIDE_HORN=\"horn_out.wav\"  // a comment\n"
                   "VS_OUTSIDE_SKID_GRAVEL=bare.wav\n"
                   "VS_INSIDE_NOT_A_SLOT=\"x.wav\"\n"
                   "vs_outside_engine_2=\"e2.wav\"\n"));
  EXPECT_EQ(inside_.files[kSoundHorn], "Horn In.wav");
  EXPECT_EQ(outside_.files[kSoundHorn], "horn_out.wav");
  // The skid slots run dry, wet, grass, dirt, gravel, so gravel is four past the first.
  EXPECT_EQ(outside_.files[kSoundSkidDry + 4], "BARE.WAV");  // bare values are upper-cased
  EXPECT_EQ(outside_.files[1], "e2.wav");
  // The count shows that the unknown slot name did not land in some other slot: the horn is the
  // one inside file.
  int named = 0;
  for (const auto& f : inside_.files) named += f.empty() ? 0 : 1;
  EXPECT_EQ(named, 1);
  EXPECT_FALSE(ReadSoundSetFile((folder_ / "missing.sfx").c_str(), &inside_, &outside_));
}

TEST_F(SoundSetReaderTest, EngineLayerBlocksForBothSetsOrOne) {
  ASSERT_TRUE(Read("EngineRPMSound=0\n{\n MinimumRPM=800\n MaximumRPM=3000\n NaturalRPM=2000\n}\n"
                   "EngineRPMSoundInside=1\n{\nMinimumRPM=2500\nMaximumRPM=6000\nNaturalRPM=0\n}\n"
                   "EngineRPMSoundOutside=2\n{\nMinimumRPM=5500\nMaximumRPM=9000\nNaturalRPM=7000\n}\n"
                   "EngineRPMSound=7\n{\nMinimumRPM=1\n}\n"
                   "EngineRPMSound=3\n{\nMinimumRPM=100\n"));  // no "}": ends at the file's end
  struct Case {
    const char* what;
    const SoundSetSources* set;
    int layer;
    float min, max, scale;
  } cases[] = {
      {"both, inside", &inside_, 0, 800 * kRpm, 3000 * kRpm, 1 / (2000 * kRpm)},
      {"both, outside", &outside_, 0, 800 * kRpm, 3000 * kRpm, 1 / (2000 * kRpm)},
      {"inside only, natural 0", &inside_, 1, 2500 * kRpm, 6000 * kRpm, 0},
      {"inside only, not outside", &outside_, 1, 0, 0, 0},
      {"outside only", &outside_, 2, 5500 * kRpm, 9000 * kRpm, 1 / (7000 * kRpm)},
      {"outside only, not inside", &inside_, 2, 0, 0, 0},
      {"block to the end", &inside_, 3, 100 * kRpm, 0, 0},
  };
  for (const Case& c : cases) {
    const EngineLayer& l = c.set->layers[c.layer];
    EXPECT_NEAR(l.min, c.min, 1e-3) << c.what;
    EXPECT_NEAR(l.max, c.max, 1e-3) << c.what;
    EXPECT_NEAR(l.scale, c.scale, 1e-7) << c.what;
  }
  // The skipped layer-7 block's line never reached layer 0.
  EXPECT_NEAR(inside_.layers[0].min, 800 * kRpm, 1e-3);
}

// The first case sums to 0.25 + 0.5 + 0.3 = 1.05, so the player's terms keep their defaults of
// 0.2, 0.5 and 0.3. The second sums to 1 and is taken. In the third 0.4 + 0.6 + 0 passes although
// one key is absent; in the last 0.4 alone does not.
TEST_F(SoundSetReaderTest, VolumeTermsOnlyTogetherAndSummingToOne) {
  struct Case {
    const char* text;
    EngineVolumeTerms player, other;
  } cases[] = {
      {"playerEngineVolumeMinimum=0.25\nplayerEngineVolumeThrottleFraction=0.5\nplayerEngineVolumeRevFraction=0.3\n",
       {0.2f, 0.5f, 0.3f}, {0.5f, 0.3f, 0.2f}},
      {"playerEngineVolumeMinimum=0.1\nplayerEngineVolumeThrottleFraction=0.6\nplayerEngineVolumeRevFraction=0.3\n",
       {0.1f, 0.6f, 0.3f}, {0.5f, 0.3f, 0.2f}},
      // A missing key counts 0.
      {"non-playerEngineVolumeMinimum=0.4\nnon-playerEngineVolumeThrottleFraction=0.6\n", {0.2f, 0.5f, 0.3f},
       {0.4f, 0.6f, 0.0f}},
      {"non-playerEngineVolumeMinimum=0.4\n", {0.2f, 0.5f, 0.3f}, {0.5f, 0.3f, 0.2f}},
  };
  for (const Case& c : cases) {
    // The terms accepted in one case would otherwise remain in the globals and fail the next case,
    // which expects the player's defaults.
    ResetDefaultSoundSets();
    ASSERT_TRUE(Read(c.text));
    const SoundSetGlobals& g = GetSoundSetGlobals();
    EXPECT_FLOAT_EQ(g.player.minimum, c.player.minimum) << c.text;
    EXPECT_FLOAT_EQ(g.player.throttleFraction, c.player.throttleFraction) << c.text;
    EXPECT_FLOAT_EQ(g.player.revFraction, c.player.revFraction) << c.text;
    EXPECT_FLOAT_EQ(g.other.minimum, c.other.minimum) << c.text;
    EXPECT_FLOAT_EQ(g.other.throttleFraction, c.other.throttleFraction) << c.text;
    EXPECT_FLOAT_EQ(g.other.revFraction, c.other.revFraction) << c.text;
  }
}

// A car on the recording output with sounds from a private folder.
class VehicleSoundsTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The default sets are kept once read, so they are dropped here to make the first car read the
    // file written below.
    ResetDefaultSoundSets();
    oldSeason_ = GetConfig().GetSeasonDir();
    oldVehicles_ = GetConfig().GetVehiclesDir();
    oldSounds_ = GetConfig().GetVehicleSoundDir();
    std::filesystem::create_directories(folder_ / "Season/Vehicles");
    std::filesystem::create_directories(folder_ / "Sounds");
    GetConfig().SetSeasonDir((folder_.Path() + "/Season/").c_str());
    // The season folder, this folder and the file name are joined without separators, so both
    // folders must end in a slash.
    GetConfig().SetVehiclesDir("Vehicles/");
    GetConfig().SetVehicleSoundDir((folder_.Path() + "/Sounds/").c_str());
    for (int i = 0; i < 3; ++i) {
      Write("Sounds/e" + std::to_string(i) + ".wav", ToneWav(1.0, 100 + 100 * i));
    }
    Write("Sounds/loop.wav", ToneWav(1.0, 500));
    Write("Sounds/once.wav", ToneWav(0.2, 700));
    // The layers overlap from 2500 to 3000 and from 5500 to 6000 RPM. All three ranges go to both
    // sets, but the inside set names just one engine file. The horn names a file that is not
    // written, to get a sample without data.
    test_files::Write(folder_ / (std::string("Season/Vehicles/") + kDefaultSoundSetFile),
              "EngineRPMSound=0\n{\nMinimumRPM=800\nMaximumRPM=3000\nNaturalRPM=2000\n}\n"
              "EngineRPMSound=1\n{\nMinimumRPM=2500\nMaximumRPM=6000\nNaturalRPM=4000\n}\n"
              "EngineRPMSound=2\n{\nMinimumRPM=5500\nMaximumRPM=9000\nNaturalRPM=7000\n}\n"
              "VS_OUTSIDE_ENGINE_1=\"e0.wav\"\nVS_OUTSIDE_ENGINE_2=\"e1.wav\"\nVS_OUTSIDE_ENGINE_3=\"e2.wav\"\n"
              "VS_INSIDE_ENGINE_1=\"e0.wav\"\n"
              "VS_OUTSIDE_WIND_NOISE=\"loop.wav\"\nVS_OUTSIDE_HIT_WALL_1=\"once.wav\"\n"
              "VS_OUTSIDE_SCRAPING=\"loop.wav\"\nVS_OUTSIDE_HORN=\"missing.wav\"\n");
    Start(1);
    device_.SetVoiceCount(16);
    device_.SetListener(Vec3f{0, 0, 0}, Vec3f{0, 0, 0});
    SetSoundDeviceOverride(&device_);
    auto& s = GetPlayerFile().sound;
    // The expected volumes in the tests below are built on these values: 0.8 for the engine, 0.5
    // for other cars and 1 for effects.
    s.engineVolume.Set(0.8f);
    s.otherVolumeRatio.Set(0.5f);
    s.soundFXVolume.Set(1.0f);
  }
  void TearDown() override {
    // The cars let go of their samples while the device is still in place; only then is the
    // override removed and the device fixture taken down.
    for (auto& car : cars_) car->Release();
    cars_.clear();
    SetSoundDeviceOverride(nullptr);
    GetConfig().SetSeasonDir(oldSeason_.c_str());
    GetConfig().SetVehiclesDir(oldVehicles_.c_str());
    GetConfig().SetVehicleSoundDir(oldSounds_.c_str());
    ResetDefaultSoundSets();
    DeviceTest::TearDown();
  }
  // Builds a car that stays owned by cars_. The returned reference remains valid when more cars
  // are added, since the vector holds pointers. The range of 800 to 9000 RPM puts 4900 exactly
  // halfway.
  VehicleSounds& Car(bool local, const std::string& ownFile = "") {
    cars_.push_back(std::make_unique<VehicleSounds>());
    VehicleSounds& car = *cars_.back();
    car.SetLocalCar(local);
    // The file has to be set before Init, because that is when the sound files are read.
    car.SetSoundFile(ownFile);
    car.UpdateEngineRange(9000 * kRpm, 800 * kRpm);
    car.Init();
    return car;
  }
  // Samples of the outside set, which is the one a car uses unless SetInside(true) was called.
  AudioSample* Sample(VehicleSounds& car, int slot) { return car.GetSet(false)->samples[slot].get(); }

  ProfileSound profile_;
  std::string oldSeason_, oldVehicles_, oldSounds_;
  std::vector<std::unique_ptr<VehicleSounds>> cars_;
};

TEST_F(VehicleSoundsTest, LoadMakesASamplePerNamedSlot) {
  VehicleSounds& car = Car(false);
  ASSERT_TRUE(car.IsLoaded());
  // Layers are counted up to the first engine slot without a sample. Outside names three files and
  // inside only the first, which gives 3 and 1 although both sets hold three RPM ranges.
  EXPECT_EQ(car.GetSet(false)->layerCount, 3);
  EXPECT_EQ(car.GetSet(true)->layerCount, 1);
  EXPECT_EQ(Sample(car, kSoundHitWall1 + 1), nullptr);       // no file named
  ASSERT_NE(Sample(car, kSoundHorn), nullptr);                // named, missing: silent
  EXPECT_EQ(Sample(car, kSoundHorn)->Data(), nullptr);
  ASSERT_NE(Sample(car, kSoundWindNoise), nullptr);
  EXPECT_NE(Sample(car, kSoundWindNoise)->Data(), nullptr);
  EXPECT_EQ(Sample(car, kSoundWindNoise)->mode, 1);
  EXPECT_EQ(Sample(car, kSoundHitWall1)->mode, 0);
  EXPECT_EQ(Sample(car, kSoundWindNoise)->flags, 0);
  // Group attenuation: engine 75 m, other 20 m.
  EXPECT_FLOAT_EQ(Sample(car, 0)->attenuationScale, 1.0f / 75.0f);
  // The offset is 1 minus the scale times the ambient distance: 1 - 2.5 / 75, about 0.967.
  EXPECT_FLOAT_EQ(Sample(car, 0)->attenuationOffset, 1.0f - 2.5f / 75.0f);
  EXPECT_FLOAT_EQ(Sample(car, kSoundWindNoise)->attenuationScale, 1.0f / 20.0f);
  const auto& paths = device_.SearchPaths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), GetConfig().GetVehicleSoundDir()), paths.end());
  car.Release();
  EXPECT_FALSE(car.IsLoaded());
  EXPECT_EQ(car.GetSet(false), nullptr);
}

// The slots a car's own file names go into that car's copy of the defaults, while range, shape and
// ambient go into the globals. That is why the second car has the missing horn again but still the
// 50 m range.
TEST_F(VehicleSoundsTest, ACarsOwnFileOverridesSlotsAndSetsTheSharedAttenuation) {
  const std::string own = folder_ / "own.sfx";
  test_files::Write(own, "VS_OUTSIDE_HORN=\"loop.wav\"\nEngineRange=50.0\nEngineAmbient=5.0\n");
  VehicleSounds& first = Car(false, own);
  EXPECT_NE(Sample(first, kSoundHorn)->Data(), nullptr);
  EXPECT_FLOAT_EQ(Sample(first, 0)->attenuationScale, 1.0f / 50.0f);
  EXPECT_FLOAT_EQ(Sample(first, 0)->attenuationOffset, 1.0f - 5.0f / 50.0f);
  // A car loaded after it without a file of its own: the defaults' slots, the last file's
  // attenuation.
  VehicleSounds& second = Car(false);
  EXPECT_EQ(Sample(second, kSoundHorn)->Data(), nullptr);
  EXPECT_FLOAT_EQ(Sample(second, 0)->attenuationScale, 1.0f / 50.0f);
}

// At 2750 RPM the speed is halfway through the overlap from 2500 to 3000, so both layers play at
// the square root of 0.5. At 4000 only the second layer covers the speed and at 8000 only the
// third; 500 and 9500 lie outside all ranges. The cases share one car, so each also checks that
// layers left over from the case before are released.
TEST_F(VehicleSoundsTest, EngineLayersCrossFadeWithEqualPower) {
  VehicleSounds& car = Car(false);
  EngineLayerSet& set = *car.GetSet(false);
  struct Case {
    float rpm;
    float volumes[3];  // -1: released
  } cases[] = {
      {2750, {0.70710678f, 0.70710678f, -1}},
      {4000, {-1, 1.0f, -1}},
      {2500, {1.0f, 0.0f, -1}},  // the overlap's start: the second layer at 0 is refused
      {8000, {-1, -1, 1.0f}},
      {500, {-1, -1, -1}},
      {9500, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    const float w = c.rpm * kRpm;
    set.Play(w, Vec3f{0, 0, 5}, Vec3f{}, 1.0f);
    for (int i = 0; i < 3; ++i) {
      AudioSample* s = set.samples[i].get();
      // Both -1 and an expected volume of 0 mean that the layer must hold no voice.
      if (c.volumes[i] <= 0.0f) {
        EXPECT_EQ(s->Voice(), nullptr) << c.rpm << " layer " << i;
        continue;
      }
      ASSERT_NE(s->Voice(), nullptr) << c.rpm << " layer " << i;
      EXPECT_NEAR(s->Volume(), c.volumes[i], 1e-4) << c.rpm << " layer " << i;
      // Pitch is the speed over the layer's natural speed: at 2750 RPM the first layer plays at
      // 2750 / 2000 = 1.375 and the second at 2750 / 4000 = 0.6875.
      EXPECT_NEAR(s->Pitch(), w * set.layers[i].scale, 1e-5) << c.rpm << " layer " << i;
    }
  }
}

TEST(EngineLayerSet, AnOverlapWithoutWidthGivesTheLowerLayer) {
  EngineLayerSet set;
  set.layers[0] = {0, 100, 0.01f};
  set.layers[1] = {100, 200, 0.005f};
  set.CountLayers();
  EXPECT_EQ(set.layerCount, 0);  // no samples: nothing plays and nothing breaks
  set.Play(100, Vec3f{}, Vec3f{}, 1.0f);
}

// The throttle counts squared for the player and linearly for others. At 4900 RPM and half
// throttle the player gets 0.15 + 0.125 + 0.2 = 0.475, and another car (0.1 + 0.15 + 0.5) * 0.5 =
// 0.375. The profile's 0.8 then gives 0.38 and 0.3. A speed of 0 is silent even at full throttle.
TEST_F(VehicleSoundsTest, EngineVolumeForThePlayerAndForOthers) {
  struct Case {
    bool local;
    float rpm, throttle;
    float expected;  // before "Engine Volume"
  } cases[] = {
      {true, 800, 0, 0.2f},
      {false, 800, 0, 0.5f * 0.5f},
      {true, 9000, 1, 1.0f},
      {true, 4900, 0.5f, 0.3f * 0.5f + 0.5f * 0.25f + 0.2f},
      {false, 4900, 0.5f, (0.2f * 0.5f + 0.3f * 0.5f + 0.5f) * 0.5f},
      {true, 0, 1, 0.0f},
  };
  for (const Case& c : cases) {
    VehicleSounds& car = Car(c.local);
    car.SetEngineState(c.rpm * kRpm, c.throttle);
    car.Update();
    EXPECT_NEAR(car.GetEngineVolume(), std::min(1.0f, c.expected * 0.8f), 1e-5) << c.local << " " << c.rpm;
    // The car stays in cars_ and TearDown releases it a second time, which does nothing once its
    // sets are gone.
    car.Release();
  }
}

// The draws sit on both sides of the limits 10922 and 21844. Up-shifts use slots 12 to 14; the
// down-shift and backfire groups follow in the same order, 3 and 6 slots further.
TEST_F(VehicleSoundsTest, ShiftSlotsVolumesAndPitchesFollowTheDraws) {
  VehicleSounds& local = Car(true);
  VehicleSounds& other = Car(false);
  struct Case {
    int r;
    int upSlot;
  } cases[] = {{0, 14}, {10921, 14}, {10922, 13}, {21843, 13}, {21844, 12}, {32767, 12}};
  for (const Case& c : cases) {
    // Clearing the requests makes sure that the flag checked below was set by this draw and not by
    // an earlier one.
    local.StopAll();
    local.TriggerShiftUpWith(c.r, 0.5f, 0.2f, 1.4f, 0.75f);
    const auto& up = local.GetRequest(c.upSlot);
    ASSERT_TRUE(up.requested) << c.r;
    EXPECT_EQ(up.priority, 2) << c.r;  // variant 1, raised for the local car
    // The load ratio of 1.4 counts as 1, so the volume is 0.025 + 0.85 + 0.15 = 1.025; a request's
    // volume may exceed 1. The pitch is 0.01 + 0.25 + 1 = 1.26.
    EXPECT_NEAR(up.volume, 0.05f * 0.5f + 0.85f * 1.0f + 0.15f, 1e-6);
    EXPECT_NEAR(up.pitch, 0.05f * 0.2f + 0.5f * 0.5f + 1.0f, 1e-6);

    other.StopAll();
    other.TriggerShiftDownWith(c.r, 0.1f, 0.9f, 0.4f);
    const auto& down = other.GetRequest(c.upSlot + 3);
    ASSERT_TRUE(down.requested) << c.r;
    EXPECT_EQ(down.priority, 1);
    // This is (0.005 + 0.34 + 0.15) * 0.5 = 0.2475, and the pitch below is 0.045 + 0.075 + 1 =
    // 1.12.
    EXPECT_NEAR(down.volume, (0.05f * 0.1f + 0.85f * 0.4f + 0.15f) * 0.5f, 1e-6);  // "Other Volume Ratio"
    EXPECT_NEAR(down.pitch, 0.05f * 0.9f + 0.15f * 0.5f + 1.0f, 1e-6);

    other.TriggerBackfireWith(c.r);
    const auto& pop = other.GetRequest(c.upSlot + 6);
    ASSERT_TRUE(pop.requested);
    EXPECT_EQ(pop.priority, 2);
    EXPECT_FLOAT_EQ(pop.volume, 0.5f);
    EXPECT_FLOAT_EQ(pop.pitch, 1.0f);
  }
  // The random forms draw from the shared tables: one of the three slots each time.
  local.StopAll();
  local.TriggerShiftUp(0.5f, 0.5f);
  // The draw is random, so only the number of slots requested is fixed, not which one.
  EXPECT_EQ(local.GetRequest(12).requested + local.GetRequest(13).requested + local.GetRequest(14).requested, 1);
}

// For another car the variant becomes the priority unraised but held to 0 to 3: 5 gives 3 and -1
// gives 0. The local car's variant 0 gives 1, and its volume is not scaled.
TEST_F(VehicleSoundsTest, RequestsPrioritiesLoopsAndPositions) {
  VehicleSounds& other = Car(false);
  struct Case {
    int variant;
    int priority;
  } cases[] = {{5, 3}, {-1, 0}, {2, 2}};
  for (const Case& c : cases) {
    other.TriggerEvent(kSoundHitWall1, c.variant, 1.0f, 1.0f);
    EXPECT_EQ(other.GetRequest(kSoundHitWall1).priority, c.priority) << c.variant;
    EXPECT_FLOAT_EQ(other.GetRequestVolume(kSoundHitWall1), 0.5f);
  }
  EXPECT_FLOAT_EQ(other.GetRequestVolume(kSoundHorn), 0.0f);
  VehicleSounds& local = Car(true);
  local.TriggerEvent(kSoundHitWall1, 0, 0.6f, 1.0f);
  EXPECT_EQ(local.GetRequest(kSoundHitWall1).priority, 1);
  EXPECT_FLOAT_EQ(local.GetRequestVolume(kSoundHitWall1), 0.6f);
  local.Release();

  // A loop keeps playing while requested and stops in the first update without a request.
  other.StopAll();
  // StopAll marks all slots as changed; this update clears the marks, so the wind loop starts from
  // an idle state.
  other.Update();
  AudioSample* wind = Sample(other, kSoundWindNoise);
  other.TriggerEvent(kSoundWindNoise, 1, 1.0f, 1.0f);
  other.Update();
  EXPECT_NE(wind->Voice(), nullptr);
  // An update uses the request up, so a loop has to be requested again before each update to go
  // on.
  EXPECT_FALSE(other.GetRequest(kSoundWindNoise).requested);
  other.TriggerEvent(kSoundWindNoise, 1, 1.0f, 1.0f);
  other.Update();
  EXPECT_NE(wind->Voice(), nullptr);
  other.Update();
  EXPECT_EQ(wind->Voice(), nullptr);
  // The update that stops the loop also clears its mark, and later updates skip the slot.
  EXPECT_FALSE(other.IsChanged(kSoundWindNoise));

  // Scraping requests slot 27 every update while its volume is set.
  other.SetScraping(0.7f, 1.3f);
  other.Update();
  EXPECT_NE(Sample(other, kSoundScraping)->Voice(), nullptr);
  EXPECT_NEAR(Sample(other, kSoundScraping)->Pitch(), 1.3f, 1e-6);
  // A volume of 0 ends the requests; the update after it finds none for the slot and stops the
  // loop.
  other.SetScraping(0.0f, 1.0f);
  other.Update();
  EXPECT_EQ(Sample(other, kSoundScraping)->Voice(), nullptr);

  // A request with a position sounds at that point of the car turned into the world; one
  // without at the engine's point. The car stands at x = 100 turned a quarter round y.
  const Mat3f quarter = Mat3f::FromRows(Vec3f{0, 0, 1}, Vec3f{0, 1, 0}, Vec3f{-1, 0, 0});
  other.SetPose(Vec3f{100, 0, 0}, quarter, Vec3f{});
  other.SetEngineOffset(Vec3f{0, 0, 2});
  other.TriggerEventAt(kSoundHitWall1, 1, 1.0f, 1.0f, Vec3f{0, 0, 30});
  other.TriggerEvent(kSoundWindNoise, 1, 1.0f, 1.0f);
  other.Update();
  // The turn takes z to x, so the hit 30 m ahead lies at x = 130 and the engine's point at x =
  // 102. With the listener at the origin these are also the expected distances.
  const Vec3f hit = quarter * Vec3f{0, 0, 30} + Vec3f{100, 0, 0};
  const Vec3f engine = quarter * Vec3f{0, 0, 2} + Vec3f{100, 0, 0};
  ASSERT_NE(Sample(other, kSoundHitWall1)->Voice(), nullptr);
  EXPECT_NEAR(Sample(other, kSoundHitWall1)->Voice()->distance, std::sqrt(Dot(hit, hit)), 1e-3);
  EXPECT_NEAR(wind->Voice()->distance, std::sqrt(Dot(engine, engine)), 1e-3);
  EXPECT_NEAR(std::sqrt(Dot(other.GetSoundPosition(), other.GetSoundPosition())), std::sqrt(Dot(engine, engine)), 1e-3);
}

TEST_F(VehicleSoundsTest, StopAllInsideSwitchAndSilentCars) {
  VehicleSounds& car = Car(false);
  car.SetEngineState(2000 * kRpm, 0.5f);
  car.TriggerEvent(kSoundWindNoise, 1, 1.0f, 1.0f);
  car.Update();
  EXPECT_NE(Sample(car, 0)->Voice(), nullptr);
  EXPECT_NE(Sample(car, kSoundWindNoise)->Voice(), nullptr);
  // The switch stops the loops of the set in use before it changes, so the outside wind does not
  // play on while the car is inside.
  car.SetInside(true);
  EXPECT_TRUE(car.IsInside());
  EXPECT_EQ(Sample(car, kSoundWindNoise)->Voice(), nullptr);
  car.Update();  // the inside set's one engine layer
  EXPECT_NE(car.GetSet(true)->samples[0]->Voice(), nullptr);
  car.SetInside(false);
  // The sound-enable bit off: no engine and no requests played.
  car.SetSoundEnabled(false);
  car.TriggerEvent(kSoundHitWall1, 1, 1.0f, 1.0f);
  car.Update();
  EXPECT_EQ(Sample(car, kSoundHitWall1)->Voice(), nullptr);
  // Without a device no sample is made.
  SetSoundDeviceOverride(nullptr);
  VehicleSounds silent;
  silent.Init();
  EXPECT_EQ(silent.GetSet(false), nullptr);
  // A car without sets must get through an update without touching a sample.
  silent.Update();
  SetSoundDeviceOverride(&device_);
}

}  // namespace
