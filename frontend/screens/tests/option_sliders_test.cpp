// The option sliders: their texts, the keys a drag writes (with the joystick locks, the
// shared all-axes values and the sibling records), the presets a move turns to "Custom", and
// the garage's basic sliders.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "audio/audio_device.h"
#include "audio/audio_stream.h"
#include "audio/sound.h"
#include "audio/speech_player.h"
#include "frontend/screens/option_sliders.h"
#include "frontend/screens/tests/option_spin_box_fixture.h"
#include "platform/audio/audio_layer.h"
#include "shell/config.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_setup.h"

namespace {

// Every slider in the tests: a 200 x 40 gizmo at (100, 100) whose thumb travels 100 pixels
// from X 100, so the pointer at X 100 + 100 t puts the thumb at the fraction t of the range.
constexpr int kLeft = 100;
constexpr int kTravel = 100;
// Half-way down the rectangle that Make gives a slider (100 to 140), so a press at this height
// falls inside it.
constexpr int kBandY = 120;

// Fixture for sliders driven by hand: Make builds one with a known geometry, Drag plays a mouse
// gesture on it, and the tests then read the profile or the shared values. The slider screen
// values and the vehicle setup are reached through global accessors, so they are copied before a
// test and put back after it.
class OptionSliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = &fe_.MakeManager<TestScreenManager>();
    savedShared_ = GetSliderScreenValues();
    savedSetup_ = std::make_unique<VehicleSetup>(GetVehicleSetup());
  }
  // The sliders go first, so none is still alive when the shared values and the setup change back
  // underneath it.
  void TearDown() override {
    sliders_.clear();
    GetSliderScreenValues() = savedShared_;
    GetVehicleSetup() = *savedSetup_;
  }

  // Builds a slider by type name, places it and binds it. The fixture owns it through a pointer,
  // so the returned reference stays valid until TearDown even when later calls make the vector
  // grow. Tests that check the starting caption set the profile value before calling this.
  OptionSlider& Make(const char* typeName) {
    Slider* made = CreateOptionSlider(typeName);
    EXPECT_NE(made, nullptr) << typeName;
    auto* slider = static_cast<OptionSlider*>(made);
    sliders_.emplace_back(slider);
    slider->SetManager(manager_);
    // The vertical pair comes first: 100 to 140 down, then 100 to 300 across.
    slider->SetRect(100, 140, kLeft, kLeft + 200);
    // The list is emptied so that the two entries added here are its whole content, with the
    // thumb's travel running from 0 to kTravel.
    slider->Positions().Clear();
    slider->Positions().Append(0, 10);
    slider->Positions().Append(uint16_t(kTravel), 30);
    slider->Bind();
    return *slider;
  }

  // Presses on the thumb's place for `from`, drags to the place of value `to` and releases,
  // as the player does.
  void Drag(OptionSlider& s, double to) {
    // The value becomes a fraction of the slider's own range. For a range of 70 to 120, a target
    // of 80 gives 10 / 50 = 0.2, which is pixel 100 + 20 = 120.
    const double place = (to - s.GetMinimum()) / (double(s.GetMaximum()) - double(s.GetMinimum()));
    manager_->SetMousePosition(kLeft + s.GetThumbOffset(), kBandY);
    s.OnMouseDown();
    // The pointer sits on whole pixels, so a drag reaches the range in steps of one hundredth. A
    // target between two steps lands on the nearer one, and a test that expects an exact value has
    // to pick one that lies on a step.
    manager_->SetMousePosition(kLeft + static_cast<int>(std::lround(place * kTravel)), kBandY);
    s.OnMouseDrag();
    s.OnMouseUp();
  }

  PlayerFile& Profile() { return *scope_.profile; }

  HeadlessFrontEnd fe_;
  OptionProfileScope scope_;
  // Comes from fe_ in SetUp and is not deleted here.
  TestScreenManager* manager_ = nullptr;
  SliderScreenValues savedShared_;
  std::unique_ptr<VehicleSetup> savedSetup_;
  std::vector<std::unique_ptr<OptionSlider>> sliders_;
};

TEST(OptionSliderText, EachKindFormatsItsValue) {
  struct Case {
    const char* what;
    SliderText text;
    double value;
    float minimum, maximum;
    const char* expected;
  } cases[] = {
      {"range at its minimum", SliderText::kRange, 0.0, 0.0f, 0.2f, "0%"},
      {"range at its maximum", SliderText::kRange, 0.2f, 0.0f, 0.2f, "100%"},
      {"range rounds to the nearest", SliderText::kRange, 0.1234, 0.0f, 1.0f, "12%"},
      {"strength at -0.5 (halves away from zero)", SliderText::kFraction, -0.5, -1.0f, 1.0f, "-50%"},
      {"strength at 0.5", SliderText::kFraction, 0.5, -1.0f, 1.0f, "50%"},
      {"strength at -0.505", SliderText::kFraction, -0.505, -1.0f, 1.0f, "-51%"},
      {"force feedback truncates", SliderText::kForceFeedback, 1.0, 0.0f, 3.5f, "28%"},
      {"force feedback over 0..0.2", SliderText::kForceFeedback, 0.1f, 0.0f, 0.2f, "50%"},
      {"force feedback over an empty range", SliderText::kForceFeedback, 1.0, 1.0f, 1.0f, "0%"},
      {"computer-driver strength", SliderText::kWhole, 95, 70.0f, 120.0f, "95%"},
      {"aggression at its middle", SliderText::kRangeFraction, 0.9f, 0.8f, 1.0f, "50%"},
      {"garage slider", SliderText::kNone, 0.5, 0.0f, 1.0f, ""},
  };
  for (const Case& c : cases) {
    // Starts out non-empty so that the garage case, which expects an empty text, fails if the
    // function leaves the buffer untouched.
    char text[32] = "x";
    FormatSliderText(c.text, c.value, c.minimum, c.maximum, text, sizeof text);
    EXPECT_STREQ(text, c.expected) << c.what;
  }
}

TEST_F(OptionSliderTest, TheTextShowsTheProfileValueInCaptionTwo) {
  Profile().game.aiDriverStrength.Set(95);
  OptionSlider& strength = Make("APP_Slider_GameOpt_AIDriverStrength");
  EXPECT_TRUE(strength.IsIntegerMode());
  EXPECT_EQ(strength.GetCaptionText(2), "95%");
  Profile().controls.strength.Set(-0.5f);
  EXPECT_EQ(Make("APP_Slider_ForceFeedBackStrength").GetCaptionText(2), "-50%");
  EXPECT_EQ(Make("APP_Slider_Garage_BasicBalance").GetCaptionText(2), "");
}

// The computer-driver strength runs from 70 to 120: its text is the value itself, so 80 %
// stands a fifth of the way along the groove. Wherever the thumb is dragged, the profile
// holds the value of that place and the text shows it.
TEST_F(OptionSliderTest, TheStrengthsTextIsTheValueAtItsThumb) {
  // Place and value are tied by 70 + place * 50, so 0.6 gives 100. The last row follows the one at
  // 1.0, which makes the same slider travel backwards as well.
  struct Case {
    double place;  // of the groove, 0..1
    int32_t value;
    const char* text;
  } cases[] = {{0.0, 70, "70%"}, {0.2, 80, "80%"}, {0.5, 95, "95%"}, {1.0, 120, "120%"}, {0.6, 100, "100%"}};
  OptionSlider& strength = Make("APP_Slider_GameOpt_AIDriverStrength");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Drag(strength, 70.0 + c.place * 50.0);
    // A frame runs between the drag and the reading of the caption and the thumb.
    strength.OnFrame();
    EXPECT_EQ(Profile().game.aiDriverStrength.Get(), c.value);
    EXPECT_EQ(strength.GetCaptionText(2), c.text);
    EXPECT_EQ(strength.GetThumbOffset(), static_cast<int32_t>(std::lround(c.place * kTravel)));
  }
}

// The blocks share one profile and run in order, so each sets the values it depends on. Presets
// start at a non-zero choice, because 0 is "Custom" and the change to it would otherwise not show.
TEST_F(OptionSliderTest, DragsWriteTheirKeysAndTheirSiblings) {
  PlayerFileKeys::Controls& c = Profile().controls;
  PlayerFileKeys::Game& g = Profile().game;
  {
    SCOPED_TRACE("strength at -0.5: the gain is its size, the two signed keys turn negative");
    // Both sizes are taken before the drag overwrites the keys, and without their sign. The
    // expected values below are clamped because a key's own bounds may stop short of the negated
    // size.
    const float inputMax = std::fabs(c.steerForceInputMax.Get());
    const float pull = std::fabs(c.rumbleStripPullFactor.Get());
    Drag(Make("APP_Slider_ForceFeedBackStrength"), -0.5);
    EXPECT_FLOAT_EQ(c.strength.Get(), -0.5f);
    EXPECT_FLOAT_EQ(c.gain.Get(), 0.5f);
    EXPECT_FLOAT_EQ(c.steerForceInputMax.Get(), c.steerForceInputMax.Clamp(-inputMax));
    EXPECT_FLOAT_EQ(c.rumbleStripPullFactor.Get(), c.rumbleStripPullFactor.Clamp(-pull));
  }
  {
    SCOPED_TRACE("sensitivity lock off: only X");
    // A known value in all eight axes makes a stray write to one of the other seven visible.
    for (int a = 0; a < 8; ++a) c.axisSensitivity[0][a].Set(0.3f);
    Drag(Make("APP_Slider_GameOpt_JoystickSensXAxis"), 0.8);
    EXPECT_FLOAT_EQ(c.axisSensitivity[0][0].Get(), 0.8f);
    for (int a = 1; a < 8; ++a) EXPECT_FLOAT_EQ(c.axisSensitivity[0][a].Get(), 0.3f) << a;
  }
  {
    SCOPED_TRACE("sensitivity lock on: all eight of joystick 1, none of joystick 2");
    for (int a = 0; a < 8; ++a) c.axisSensitivity[1][a].Set(0.3f);
    // Nothing in this test clears the lock again, so the block for the unlocked case has to come
    // before this one.
    GetOptionScreenValues().joystickLock[0][0] = 1;
    Drag(Make("APP_Slider_GameOpt_JoystickSensYAxis"), 0.6);
    for (int a = 0; a < 8; ++a) EXPECT_FLOAT_EQ(c.axisSensitivity[0][a].Get(), 0.6f) << a;
    for (int a = 0; a < 8; ++a) EXPECT_FLOAT_EQ(c.axisSensitivity[1][a].Get(), 0.3f) << a;
  }
  {
    SCOPED_TRACE("a per-axis dead zone past its key's bound stores the bound");
    // The slider can be dragged to 0.9, but the key ends at 0.5, and that is what must be stored.
    // RZ is axis index 5, and the second joystick is index 1.
    Drag(Make("APP_Slider_GameOpt_Joystick2DeadRZAxis"), 0.9);
    EXPECT_FLOAT_EQ(c.axisDeadZone[1][5].Get(), c.axisDeadZone[1][5].GetMax());
    EXPECT_FLOAT_EQ(c.axisDeadZone[1][5].GetMax(), 0.5f);
  }
  {
    SCOPED_TRACE("the all-axes dead zone writes every dead zone of its joystick");
    OptionSlider& all = Make("APP_Slider_GameOpt_JoystickDeadAllAxis");
    Drag(all, 0.4);
    all.OnFrame();
    for (int a = 0; a < 8; ++a) EXPECT_FLOAT_EQ(c.axisDeadZone[0][a].Get(), 0.4f) << a;
    // The first index is the joystick; the second is 1 here for the dead zone.
    EXPECT_FLOAT_EQ(GetSliderScreenValues().allAxes[0][1], 0.4f);
    EXPECT_EQ(all.GetCaptionText(2), "40%");
  }
  {
    SCOPED_TRACE("quick-race length: four blocks, each within its range; Basic Rules to Custom");
    g.basicRules.Set(2);
    g.settingsType.Set(kBlockQuickRace);
    Drag(Make("APP_Slider_GameOpt_RaceLength"), 0.2);
    // The expected length is clamped block by block, since the blocks need not share the same
    // bounds.
    for (int block : {kBlockQuickRace, kBlockCurrent, kBlockPractice, kBlockGrandPrix}) {
      EXPECT_NEAR(g.raceLength[block].Get(), g.raceLength[block].Clamp(0.2f), 1e-6) << block;
    }
    EXPECT_EQ(g.basicRules.Get(), 0);
  }
  {
    SCOPED_TRACE("championship length: its block and Championship Basic Rules");
    g.championshipBasicRules.Set(1);
    g.settingsType.Set(kBlockChampionship);
    // Remembered to prove that a championship drag leaves the career block alone.
    const float career = g.raceLength[kBlockCareer].Get();
    // 0.515 lies on the thumb's middle pixel of 0.03 .. 1.
    Drag(Make("APP_Slider_GameOpt_CH_RaceLength"), 0.515);
    // The place is (0.515 - 0.03) / 0.97 = 0.5, exactly pixel 50, so no rounding separates the
    // stored value from the target.
    EXPECT_NEAR(g.raceLength[kBlockChampionship].Get(), 0.515f, 1e-6);
    EXPECT_FLOAT_EQ(g.raceLength[kBlockCareer].Get(), career);
    EXPECT_EQ(g.championshipBasicRules.Get(), 0);
  }
  {
    SCOPED_TRACE("aggression into AI Realism, Difficulty to Custom");
    g.difficulty.Set(3);
    Drag(Make("APP_Slider_GameOpt_AIDriverAggression"), 0.9);
    EXPECT_NEAR(g.aiRealism.Get(), g.aiRealism.Clamp(0.9f), 1e-6);
    EXPECT_EQ(g.difficulty.Get(), 0);
  }
  {
    SCOPED_TRACE("volumes: Basic Audio to Custom");
    for (const char* name : {"APP_Slider_Sound_AnnouncerVolume", "APP_Slider_Sound_EngineVolume",
                             "APP_Slider_Sound_MusicVolume", "APP_Slider_Sound_SoundFXVolume"}) {
      // Set again in every round, because the previous drag has already turned it to 0.
      g.basicAudio.Set(2);
      Drag(Make(name), 0.3);
      EXPECT_EQ(g.basicAudio.Get(), 0) << name;
    }
    EXPECT_FLOAT_EQ(Profile().sound.musicVolume.Get(), 0.3f);
    EXPECT_FLOAT_EQ(Profile().sound.announcerVolume.Get(), 0.3f);
  }
}

// Only a player's move may turn a preset to "Custom". Binding a slider and running frames must
// neither rewrite the value nor count as a move.
TEST_F(OptionSliderTest, FramesAndSlidersWithoutADragResetNoPreset) {
  PlayerFileKeys::Game& g = Profile().game;
  g.difficulty.Set(3);
  g.aiDriverStrength.Set(101);
  OptionSlider& strength = Make("APP_Slider_GameOpt_AIDriverStrength");
  for (int i = 0; i < 3; ++i) strength.OnFrame();
  EXPECT_EQ(g.aiDriverStrength.Get(), 101);
  EXPECT_EQ(g.difficulty.Get(), 3);
}

TEST_F(OptionSliderTest, ABasicGarageSliderMapsOntoTheSetupsRecords) {
  using VS = VehicleSetup;
  VehicleSetup& setup = GetVehicleSetup();
  setup = VehicleSetup();
  for (int record : {VS::kFrontWing, VS::kRearWing}) {
    setup.general[record].count = 11;
    setup.general[record].baseline = 4;
    setup.general[record].index = 4;
  }
  // Full balance raises the front wing and lowers the rear one. With 11 steps the last index is
  // 10: 7 is half-way from the baseline 4 up to 10, and 2 is half-way from 4 down to 0.
  Drag(Make("APP_Slider_Garage_BasicBalance"), 1.0);
  EXPECT_FLOAT_EQ(setup.sliders[1], 1.0f);
  EXPECT_EQ(setup.general[VS::kFrontWing].index, 7);
  EXPECT_EQ(setup.general[VS::kRearWing].index, 2);
  EXPECT_TRUE(setup.modified);
}

// The two volumes a player hears change while the slider moves: the music stream's and the
// commentary stream's volumes follow the drag, not the next start of the sound manager.
TEST_F(OptionSliderTest, MusicAndAnnouncerVolumesReachTheirStreamsAtOnce) {
  // The recording output is chosen before the sound manager is entered, and the real device is
  // selected again only after it has exited.
  snd::SelectOutput(snd::OutputKind::kRecording);
  Config& config = GetConfig();
  const bool soundWas = config.GetSoundEnabled();
  const std::string commentaryWas = config.GetCommentaryDir();
  const int qualityWas = AudioDevice::Instance()->GetQuality();
  config.SetSoundEnabled(true);
  config.SetCommentaryDir(VORTREK_DEMO_PATH("/Audio/Commentary/"));
  // Puts the settings back in its destructor, so this also happens when an ASSERT leaves the test
  // early. The sound manager exits first, while the test's settings still hold. The braces fill
  // the members in order, so the order of declaration must match the initializer.
  struct Restore {
    ~Restore() {
      GetSound().Exit();
      AudioDevice::Instance()->SetQuality(quality);
      config.SetSoundEnabled(sound);
      config.SetCommentaryDir(commentary.c_str());
      snd::SelectOutput(snd::OutputKind::kDevice);
    }
    Config& config;
    bool sound;
    std::string commentary;
    int quality;
  } restore{config, soundWas, commentaryWas, qualityWas};

  Sound& sound = GetSound();
  ASSERT_EQ(sound.Enter(), 0);
  sound.PlayMusicFile(nullptr);
  AudioStream* music = sound.GetMusicStream();
  AudioStream* speech = GetSpeechPlayer().Stream();
  ASSERT_NE(music, nullptr);
  ASSERT_NE(speech, nullptr);

  // No frame runs between the drag and the check, so the volume has to reach the stream during the
  // mouse calls themselves.
  Drag(Make("APP_Slider_Sound_MusicVolume"), 0.3);
  EXPECT_NEAR(music->Volume(), 0.3f, 1e-6);
  Drag(Make("APP_Slider_Sound_AnnouncerVolume"), 0.7);
  EXPECT_NEAR(speech->Volume(), 0.7f, 1e-6);
  // Checked again to show that the announcer's drag did not touch the music.
  EXPECT_NEAR(music->Volume(), 0.3f, 1e-6);
}

TEST(OptionSliderRows, EverySliderNameButTheReplayPositionIsASlider) {
  int made = 0;
  for (const OptionSliderRow& row : OptionSliderRows()) {
    std::unique_ptr<Slider> s(CreateOptionSlider(row.typeName));
    ASSERT_NE(s, nullptr) << row.typeName;
    // A strict order matters because a value's place along the groove is found by dividing by the
    // difference.
    EXPECT_LT(row.minimum, row.maximum) << row.typeName;
    ++made;
  }
  // A fixed count catches rows lost or added by accident, so it has to change together with the
  // table.
  EXPECT_EQ(made, 85);
  // This name has the sliders' prefix, yet the factory must refuse it, as it must a null name.
  EXPECT_EQ(CreateOptionSlider("APP_Slider_Replay_Position"), nullptr);
  EXPECT_EQ(CreateOptionSlider(nullptr), nullptr);
}

}  // namespace
