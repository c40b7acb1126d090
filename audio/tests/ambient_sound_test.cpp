// The track's ambient sounds on the recording output: which scene instances become which
// objects, the shared level, and what each kind plays (or refuses) by session phase, level,
// visibility and the listener's place.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/ambient_sound.h"
#include "audio/audio_sample.h"
#include "audio/tests/audio_device_support.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/random.h"
#include "tools/lib/wav_writer.h"

namespace {

using audio_test::DeviceTest;

constexpr double kFrame = 0.05;

using audio_test::ToneWav;

struct Emitter {
  const char* name;
  uint32_t special2;  // 0: none
  Vec3f position;
  uint32_t special1 = 0;
  uint32_t groups = 0;
};

class AmbientTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    clock_ = std::make_unique<audio_test::FixedRandomClock>(18, 5678);
    GetRandom().SetSource(clock_.get());
    GetRandom().Seed();
    oldSoundDir_ = GetConfig().GetSoundDir();
    GetConfig().SetSoundDir((folder_.Path() + "/").c_str());
    std::filesystem::create_directories(folder_ / "Ambient");
    WriteAmbient("fans_normal_1.wav", ToneWav(1.0, 300));
    WriteAmbient("air_horns_1.wav", ToneWav(0.3, 440));
    WriteAmbient("air_horns_2.wav", ToneWav(0.3, 550));
    WriteAmbient("air_horns_3.wav", ToneWav(0.3, 660));
    WriteAmbient("announcer_1.wav", ToneWav(1.0, 200));
    GetGame().SetPhase(kPhaseSetup);  // the session phase is only stored
    GetGame().SetSessionPhase(5);
    GetGame().SetSessionKind(0);
    Start(0);
    device_.SetVoiceCount(8);
  }
  void TearDown() override {
    set_.Clear();
    GetGame().SetSessionPhase(0);
    GetGame().SetSessionKind(0);
    GetPlayerFile().sound.soundFXVolume.Set(1.0f);
    GetConfig().SetSoundDir(oldSoundDir_.c_str());
    EngineCore::SetVisGroupMask(0xFFFFFFFFu, 1);
    GetRandom().SetSource(nullptr);
    DeviceTest::TearDown();
  }
  void WriteAmbient(const std::string& name, const std::vector<uint8_t>& bytes) { Write("Ambient/" + name, bytes); }

  Instance* Add(const Emitter& e) {
    Instance* i = nullptr;
    EXPECT_EQ(scene_.CreateInstance(&i, e.name, nullptr, 0), 0);
    i->SetPosition(e.position.x, e.position.y, e.position.z);
    if (e.special2 != 0) i->SetSpecial(e.special2, instance_flags::kSpecial2);
    if (e.special1 != 0) i->SetSpecial(e.special1, instance_flags::kSpecial1);
    i->SetVisibilityGroups(e.groups);
    scene_.AddInstance(i);
    return i;
  }
  // One object of a kind at `position`, loaded.
  AmbientSound* One(AmbientKind kind, Vec3f position = {0, 0, 0}, uint32_t groups = 0) {
    Add({"EMITTER", static_cast<uint32_t>(kind), position, 0, groups});
    set_.LoadFromScene(&scene_, &device_);
    EXPECT_EQ(set_.Objects().size(), 1u);
    return set_.Objects().empty() ? nullptr : set_.Objects()[0].get();
  }
  // Frames of the game: the set's update, the device's, and the audio they make.
  void Run(double seconds, const View* view = nullptr, const std::function<void()>& eachFrame = nullptr) {
    const int frames = static_cast<int>(std::lround(seconds / kFrame));
    for (int f = 0; f < frames; ++f) {
      set_.Update(kFrame, view);
      device_.Update();
      Render(static_cast<size_t>(11025 * kFrame));
      if (eachFrame) eachFrame();
    }
  }

  std::unique_ptr<audio_test::FixedRandomClock> clock_;
  std::string oldSoundDir_;
  Scene scene_;
  AmbientSet set_;
};

TEST_F(AmbientTest, SceneInstancesBecomeObjectsByTheirSecondSpecialValue) {
  const std::vector<Emitter> emitters = {
      {"CROWDA", 1, {-50.0f, 7.0f, -189.0f}},
      {"PLAIN", 0, {1.0f, 2.0f, 3.0f}},
      {"HORNS", 2, {0.0f, 10.0f, -189.0f}},
      {"ODD", 7, {4.0f, 5.0f, 6.0f}},
      {"SLOT001", 0, {7.0f, 0.5f, 8.0f}, 1},  // a car root's slot id in SPECIAL1
      {"PITZONE", 5, {0.0f, 0.0f, -100.0f}},
      {"SPEAKER", 6, {12.0f, 9.0f, -140.0f}},
  };
  for (const Emitter& e : emitters) Add(e);
  set_.LoadFromScene(&scene_, &device_);

  struct Expected {
    AmbientKind kind;
    float interval;
    const char* owner;
  };
  const Expected expected[] = {{AmbientKind::kCrowdFans, 1.0f, "CROWDA"},
                               {AmbientKind::kAirHorns, 1.0f, "HORNS"},
                               {AmbientKind::kEnvironmentZone, 0.05f, "PITZONE"},
                               {AmbientKind::kAnnouncer, 5.0f, "SPEAKER"}};
  ASSERT_EQ(set_.Objects().size(), std::size(expected));
  for (size_t n = 0; n < std::size(expected); ++n) {
    const AmbientSound& o = *set_.Objects()[n];
    SCOPED_TRACE(expected[n].owner);
    EXPECT_EQ(o.Kind(), expected[n].kind);
    EXPECT_FLOAT_EQ(o.Interval(), expected[n].interval);
    ASSERT_NE(o.Owner(), nullptr);
    EXPECT_EQ(o.Owner()->Name(), expected[n].owner);
    // The instance's world position as it stands, y up.
    EXPECT_EQ(o.Position().x, o.Owner()->Position().x);
    EXPECT_EQ(o.Position().y, o.Owner()->Position().y);
    EXPECT_EQ(o.Position().z, o.Owner()->Position().z);
    EXPECT_GE(o.Countdown(), o.Interval());
    EXPECT_LE(o.Countdown(), o.Interval() + 1.5);
  }
  const auto* horns = static_cast<const AirHorns*>(set_.Objects()[1].get());
  for (int h = 0; h < AirHorns::kHorns; ++h) {
    ASSERT_NE(horns->Sample(h), nullptr);
    // "Airhorn Range" 75, "Airhorn Ambient" 2.5, "Airhorn Shape" 0.75.
    EXPECT_FLOAT_EQ(horns->Sample(h)->attenuationScale, 1.0f / 75.0f);
    EXPECT_FLOAT_EQ(horns->Sample(h)->attenuationOffset, 1.0f - 2.5f / 75.0f);
    EXPECT_FLOAT_EQ(horns->Sample(h)->attenuationShape, 0.75f);
    EXPECT_EQ(horns->Sample(h)->mode, 0);
    EXPECT_EQ(horns->Sample(h)->flags, 0x01);
  }
  const auto* speaker = static_cast<const Announcer*>(set_.Objects()[3].get());
  EXPECT_FLOAT_EQ(speaker->Sample()->attenuationScale, 1.0f / 50.0f);  // "Public Address Range"
  EXPECT_EQ(speaker->Sample()->mode, kSampleLoop);
  EXPECT_EQ(speaker->Sample()->flags, 0x11);
}

TEST_F(AmbientTest, AMissingFileDropsOnlyTheObjectThatNeedsIt) {
  struct Case {
    const char* missing;
    std::vector<AmbientKind> kinds;
    int emptyHorn;  // -1: every horn loaded
  };
  const Case cases[] = {
      {"fans_normal_1.wav", {AmbientKind::kAirHorns, AmbientKind::kAnnouncer}, -1},
      {"announcer_1.wav", {AmbientKind::kCrowdFans, AmbientKind::kAirHorns}, -1},
      {"air_horns_2.wav", {AmbientKind::kCrowdFans, AmbientKind::kAirHorns, AmbientKind::kAnnouncer}, 1},
  };
  Add({"CROWD", 1, {0, 0, 0}});
  Add({"HORNS", 2, {0, 0, 0}});
  Add({"SPEAKER", 6, {0, 0, 0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    const std::string path = folder_ / (std::string("Ambient/") + c.missing);
    std::filesystem::rename(path, path + ".away");
    set_.Clear();
    set_.LoadFromScene(&scene_, &device_);
    std::filesystem::rename(path + ".away", path);
    ASSERT_EQ(set_.Objects().size(), c.kinds.size());
    for (size_t n = 0; n < c.kinds.size(); ++n) {
      EXPECT_EQ(set_.Objects()[n]->Kind(), c.kinds[n]);
      if (c.kinds[n] != AmbientKind::kAirHorns) continue;
      const auto* horns = static_cast<const AirHorns*>(set_.Objects()[n].get());
      for (int h = 0; h < AirHorns::kHorns; ++h) EXPECT_EQ(horns->Sample(h) == nullptr, h == c.emptyHorn) << h;
    }
  }
}

TEST_F(AmbientTest, WithoutEmittersOrDeviceNothingIsMadeAndUpdateDoesNothing) {
  Add({"PLAIN", 0, {0, 0, 0}});
  Add({"SLOT001", 0, {0, 0, 0}, 1});
  set_.LoadFromScene(&scene_, &device_);
  EXPECT_TRUE(set_.Objects().empty());
  device_.SetEnvironment(1, 0.5f, 0.25f);
  set_.Update(1.0, nullptr);
  EXPECT_EQ(set_.Level(), 0.0f);
  EXPECT_EQ(set_.Timer(), 0.0);
  EXPECT_EQ(device_.Environment()[0], 0.25f);  // untouched

  Add({"ZONE", 5, {0, 0, 0}});
  set_.LoadFromScene(&scene_, nullptr);
  set_.LoadFromScene(nullptr, &device_);
  EXPECT_TRUE(set_.Objects().empty());
}

TEST_F(AmbientTest, LevelStepsUpEveryFourTenthsOfASecondAndHoldsAtFull) {
  One(AmbientKind::kEnvironmentZone, {1000, 0, 0});
  EXPECT_EQ(set_.Level(), 0.0f);
  // (time after the start, level): the first step comes with the first frame, then one
  // every 0.4 s; 20 steps make 1.0.
  // Step k comes at 0.05 + 0.4 (k - 1) s; the times below keep clear of those instants.
  const std::pair<double, float> table[] = {{0.05, 0.05f}, {0.30, 0.05f}, {0.50, 0.10f}, {0.90, 0.15f},
                                            {4.10, 0.55f}, {7.55, 0.95f}, {7.75, 1.00f}, {8.00, 1.00f},
                                            {30.0, 1.00f}};
  double t = 0.0;
  for (const auto& [time, level] : table) {
    while (t < time - 1e-9) {
      set_.Update(kFrame, nullptr);
      t += kFrame;
    }
    EXPECT_NEAR(set_.Level(), level, 1e-5) << "at " << time << " s";
  }
  EXPECT_EQ(set_.Level(), 1.0f);  // exactly full, not a hair short

  // A new session start: the timer starts again, the level stays.
  set_.ResetTimer();
  EXPECT_EQ(set_.Timer(), 0.0);
  EXPECT_EQ(set_.Level(), 1.0f);
  // From above, it falls back to full.
  set_.SetLevel(1.12f);
  set_.Update(kFrame, nullptr);
  EXPECT_NEAR(set_.Level(), 1.07f, 1e-5);
  Run(1.0);
  EXPECT_EQ(set_.Level(), 1.0f);

  // The next session loads the scene's sounds again: its crowd starts from silence, and
  // its first step comes with its first frame.
  set_.Clear();
  set_.LoadFromScene(&scene_, &device_);
  EXPECT_EQ(set_.Level(), 0.0f);
  EXPECT_EQ(set_.Timer(), 0.0);
  set_.Update(kFrame, nullptr);
  EXPECT_NEAR(set_.Level(), 0.05f, 1e-6);
}

TEST_F(AmbientTest, CrowdVolumeFollowsTheLevelAndStaysQuietOutsideTheSession) {
  GetPlayerFile().sound.soundFXVolume.Set(0.8f);
  auto* crowd = static_cast<CrowdFans*>(One(AmbientKind::kCrowdFans, {0, 0, 5}));
  ASSERT_NE(crowd, nullptr);
  EXPECT_EQ(crowd->Sample(0)->mode, kSampleLoop);
  EXPECT_EQ(crowd->Sample(0)->flags, 0x11);
  EXPECT_EQ(crowd->Sample(1), nullptr);
  EXPECT_FLOAT_EQ(crowd->Sample(0)->attenuationScale, 1.0f / 75.0f);  // "Crowd Range"
  struct Case {
    int32_t phase;
    float level;
    bool heard;
  };
  const Case cases[] = {{5, 0.0f, false}, {5, 0.05f, true}, {5, 1.0f, true},
                        {0, 1.0f, false}, {8, 1.0f, false}, {7, 0.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " level " << c.level);
    crowd->Sample(0)->Release();
    GetGame().SetSessionPhase(c.phase);
    set_.SetLevel(c.level);
    crowd->Trigger();
    EXPECT_EQ(crowd->Sample(0)->Voice() != nullptr, c.heard);
    if (c.heard) {
      EXPECT_FLOAT_EQ(crowd->Sample(0)->Volume(), c.level * 0.8f);
    }
  }
  // A loop already playing takes the new volume and keeps its voice.
  GetGame().SetSessionPhase(5);
  set_.SetLevel(0.5f);
  crowd->Trigger();
  SoundVoice* voice = crowd->Sample(0)->Voice();
  ASSERT_NE(voice, nullptr);
  Render(512);
  set_.SetLevel(0.75f);
  crowd->Trigger();
  EXPECT_EQ(crowd->Sample(0)->Voice(), voice);
  EXPECT_FLOAT_EQ(crowd->Sample(0)->Volume(), 0.6f);
}

TEST_F(AmbientTest, HornsSoundAboutOnceInSevenSecondsAndNeverTogether) {
  auto* horns = static_cast<AirHorns*>(One(AmbientKind::kAirHorns, {0, 0, 5}));
  ASSERT_NE(horns, nullptr);
  set_.SetLevel(1.0f);
  int starts = 0;
  bool wasPlaying = false;
  int most = 0;
  Run(600.0, nullptr, [&] {
    int playing = 0;
    for (int h = 0; h < AirHorns::kHorns; ++h) playing += horns->Sample(h)->Status() != kSampleStopped ? 1 : 0;
    most = std::max(most, playing);
    if (playing > 0 && !wasPlaying) ++starts;
    wasPlaying = playing > 0;
  });
  EXPECT_EQ(most, 1);
  // Each second one draw from the shared table decides; the chance is the table's share of
  // values below 0.15, which for this seed is 0.15 within a percent.
  int below = 0;
  for (int i = 0; i < Random::kTableSize; ++i) below += GetRandom().GetUniform(i) < 0.15f ? 1 : 0;
  const double share = static_cast<double>(below) / Random::kTableSize;
  EXPECT_NEAR(share, 0.15, 0.01);
  EXPECT_NEAR(starts / 600.0, share, 0.03);

  // Before the session and after the chequered flag they stay quiet.
  for (const int32_t phase : {0, 8}) {
    GetGame().SetSessionPhase(phase);
    bool any = false;
    Run(100.0, nullptr, [&] { any = any || horns->AnyPlaying(); });
    EXPECT_FALSE(any) << "phase " << phase;
  }
  // At level 0 the chance is 0.
  GetGame().SetSessionPhase(5);
  set_.SetLevel(0.0f);
  for (int n = 0; n < 500; ++n) horns->Trigger();
  EXPECT_FALSE(horns->AnyPlaying());
}

TEST_F(AmbientTest, AnnouncerSpeaksExceptAfterTheFlagOrInASilentSession) {
  auto* speaker = static_cast<Announcer*>(One(AmbientKind::kAnnouncer, {0, 0, 5}));
  ASSERT_NE(speaker, nullptr);
  GetPlayerFile().sound.soundFXVolume.Set(0.6f);
  struct Case {
    int32_t phase;
    int32_t kind;
    bool heard;
  };
  const Case cases[] = {{5, 0, true}, {0, 0, true}, {7, 1, true}, {8, 0, false}, {5, 2, false}, {8, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " kind " << c.kind);
    speaker->Sample()->Release();
    GetGame().SetSessionPhase(c.phase);
    GetGame().SetSessionKind(c.kind);
    bool heard = false;
    Run(7.0, nullptr, [&] { heard = heard || speaker->Sample()->Status() == kSampleLooping; });
    EXPECT_EQ(heard, c.heard);
    if (c.heard) {
      EXPECT_FLOAT_EQ(speaker->Sample()->Volume(), 0.6f);  // not scaled by the level
    }
  }
}

TEST_F(AmbientTest, ZoneSwitchesTheEnvironmentOnOnlyNearTheListener) {
  One(AmbientKind::kEnvironmentZone, {100.0f, 2.0f, 50.0f});
  struct Case {
    Vec3f listener;
    bool on;
  };
  const Case cases[] = {{{100.0f, 2.0f, 50.0f}, true},
                        {{109.9f, 2.0f, 50.0f}, true},
                        {{100.0f, 2.0f, 60.1f}, false},
                        {{100.0f, 12.0f, 50.0f}, false}};  // exactly 10 m is outside
  for (const Case& c : cases) {
    device_.SetListener(c.listener, Vec3f{0, 0, 0});
    // Frames of 10 ms: the zone's countdown of 0.05 s comes round on every fifth.
    int on = 0, frames = 0;
    for (int f = 0; f < 400; ++f) {
      set_.Update(0.01, nullptr);
      // The device keeps (time, its step, level).
      const float* e = device_.Environment();
      if (e[0] != 0.0f) {
        ++on;
        EXPECT_FLOAT_EQ(e[0], 0.35f);
        EXPECT_FLOAT_EQ(e[2], 1.0f);
      }
      ++frames;
    }
    // Switched off at every update, on again only in the frames that trigger.
    if (c.on) {
      EXPECT_GE(on, 30) << c.listener.x;
      EXPECT_LE(on, frames / 5 + 1) << c.listener.x;
    } else {
      EXPECT_EQ(on, 0) << c.listener.z;
    }
  }
}

TEST_F(AmbientTest, AHiddenOwnerNeverTriggersWhileItsCountdownRuns) {
  View* view = nullptr;
  ASSERT_EQ(scene_.CreateView(&view, "MAINVIEW"), 0);
  scene_.AddView(view);
  struct Case {
    uint32_t groups;     // the instance's
    uint32_t viewWord;   // the main view's
    uint32_t engineOff;  // bits cleared from the engine's mask
    bool shown;
  };
  const Case cases[] = {{0, 0, 0xFFFFFFFFu, true},  {0x4, 0x4, 0, true},  {0x6, 0x7, 0, true},
                        {0x4, 0x3, 0, false},        {0x4, 0x4, 0x4, false}, {0x6, 0x4, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "groups " << c.groups << " view " << c.viewWord << " off " << c.engineOff);
    set_.Clear();
    if (scene_.GetInstance(0) != nullptr) scene_.DestroyInstance(scene_.GetInstance(0));
    One(AmbientKind::kAnnouncer, {0, 0, 5}, c.groups);
    auto* speaker = static_cast<Announcer*>(set_.Objects()[0].get());
    view->SetGroupWord(c.viewWord);
    EngineCore::SetVisGroupMask(0xFFFFFFFFu, 1);
    EngineCore::SetVisGroupMask(c.engineOff, 0);
    bool heard = false;
    double lowest = 1e9, highest = 0.0;
    Run(12.0, view, [&] {
      heard = heard || speaker->Sample()->Voice() != nullptr;
      lowest = std::min(lowest, speaker->Countdown());
      highest = std::max(highest, speaker->Countdown());
    });
    EXPECT_EQ(heard, c.shown);
    // The countdown came round at least once either way.
    EXPECT_LE(lowest, kFrame + 1e-9);
    EXPECT_GE(highest, 5.0 - kFrame - 1e-9);
  }
}

}  // namespace
