// The screens' picture kinds: the weather pictures' choice of picture and when they rebuild,
// the control-test bars' span and their following a controller, and creation by name.
#include "frontend/screens/app_pictures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "platform/input/input_layer.h"
#include "player/plrfile.h"
#include "presentation/weather.h"
#include "shell/controls.h"
#include "shell/hwinput.h"
#include "shell/input_devices.h"
#include "shell/input_elements.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/image_writer.h"

namespace {

// The four weather pictures in the installation; the profile's game mode and weather
// settings and the weather's state come back afterwards.
class WeatherPictureTest : public WidgetFixture {
 protected:
  // The four files share one plain 32 x 24 picture, so a test tells them apart by the requested
  // file name and not by pixels. The current values are saved before mode 2 is set, because the
  // profile and the weather are shared by the whole process.
  void SetUp() override {
    for (const char* name : {"WeatherSun.bmp", "WeatherPartSun.bmp", "WeatherRain.bmp", "WeatherMonsoon.bmp"})
      fe_.Put(name, WriteBmp(ArgbPicture(32, 24, 0xFF3366AA), 24));
    manager_ = &fe_.MakeManager<TestScreenManager>();
    PlayerFile& p = GetPlayerFile();
    savedMode_ = p.game.settingsType.Get();
    for (int m = 0; m < PlayerFileKeys::kGameModes; ++m) savedWeather_[m] = p.raceConditions.weather[m].Get();
    savedState_ = GetWeather().GetState();
    // Mode 2 is also the weather block that SetSetting writes. The two must agree, or the pictures
    // would read the setting of another mode.
    p.game.settingsType.Set(2);
  }
  // The shared values go back first and the base fixture is torn down last. The weather of each
  // game mode is restored, although SetSetting touches only block 2.
  void TearDown() override {
    PlayerFile& p = GetPlayerFile();
    p.game.settingsType.Set(savedMode_);
    for (int m = 0; m < PlayerFileKeys::kGameModes; ++m) p.raceConditions.weather[m].Set(savedWeather_[m]);
    GetWeather().SetState(savedState_);
    WidgetFixture::TearDown();
  }
  static void SetSetting(int weather) { GetPlayerFile().raceConditions.weather[2].Set(weather); }
  // The weather system's report: cloud and rain of its state (no forecast is loaded).
  static void SetSky(float cloud, float rain) {
    // Starts from the present state, so fields other than cloud and rain keep their values.
    WeatherState state = GetWeather().GetState();
    state.cloud = cloud;
    state.rain = rain;
    GetWeather().SetState(state);
  }
  // The picture takes its kind from the setting in force here, so a test calls SetSetting first.
  // The manager has to be set before Refresh, which asks it for the picture file.
  std::unique_ptr<WeatherPicture> Make(WeatherPicture::Kind kind) {
    auto picture = std::make_unique<WeatherPicture>(7, kind);
    picture->SetManager(manager_);
    return picture;
  }

  int savedMode_ = 0;
  int savedWeather_[PlayerFileKeys::kGameModes] = {};
  WeatherState savedState_;
};

TEST_F(WeatherPictureTest, TheSettingChoosesThePictureAndZeroOrOneAskTheWeather) {
  SetSky(1.0f, 0.9f);  // the weather system reports a monsoon
  struct Case {
    int setting;
    std::string file;
  };
  // Settings 2 to 5 name a picture directly: 2 gives the sun even under the monsoon sky set above.
  // Only 0 and 1 take the sky's answer.
  const Case cases[] = {{0, "WeatherMonsoon.bmp"}, {1, "WeatherMonsoon.bmp"}, {2, "WeatherSun.bmp"},
                        {3, "WeatherPartSun.bmp"}, {4, "WeatherRain.bmp"}, {5, "WeatherMonsoon.bmp"}};
  for (WeatherPicture::Kind kind : {WeatherPicture::kCurrent, WeatherPicture::kForecast}) {
    for (const Case& c : cases) {
      SetSetting(c.setting);
      std::unique_ptr<WeatherPicture> picture = Make(kind);
      EXPECT_EQ(picture->GetWeatherKind(), c.setting);  // bound when made
      EXPECT_EQ(picture->GetSecondValue(), WeatherPicture::kSecondValue);
      // Making the picture binds the kind but loads nothing; the surface appears with the first
      // Refresh.
      EXPECT_EQ(picture->GetSurfaceAnim(), nullptr);
      picture->Refresh();
      EXPECT_EQ(picture->RequestedFile(), c.file) << kind << " setting " << c.setting;
      ASSERT_NE(picture->GetSurfaceAnim(), nullptr) << c.setting;
      EXPECT_EQ(picture->GetPictureFrame()->right, 32);
      EXPECT_EQ(picture->GetPictureFrame()->bottom, 24);
    }
  }
  // Settings 0 and 1 follow the weather.
  SetSetting(0);
  // The same setting 0 gave the monsoon above. With a clear sky it gives the sun, so the earlier
  // result came from the weather and not from a fixed default.
  SetSky(0.0f, 0.0f);
  std::unique_ptr<WeatherPicture> picture = Make(WeatherPicture::kCurrent);
  picture->Refresh();
  EXPECT_EQ(picture->RequestedFile(), "WeatherSun.bmp");
  // Kinds outside 2-5 have no picture: the manager is asked for the empty name and nothing
  // is attached.
  for (int kind : {-1, 0, 1, 6}) EXPECT_STREQ(WeatherPicture::FileFor(kind), "") << kind;
}

TEST_F(WeatherPictureTest, TheForecastRebuildsOnlyWhenItsKindChanges) {
  SetSetting(4);
  std::unique_ptr<WeatherPicture> forecast = Make(WeatherPicture::kForecast);
  std::unique_ptr<WeatherPicture> current = Make(WeatherPicture::kCurrent);
  // The setting stays at 4 throughout. The forecast rebuilds on the first pass only, while the
  // current weather rebuilds on each of the three.
  for (int i = 0; i < 3; ++i) {
    forecast->Refresh();
    current->Refresh();
  }
  EXPECT_EQ(forecast->RebuildCount(), 1);
  EXPECT_EQ(current->RebuildCount(), 3);
  // The change from 4 to 5 costs one rebuild at the next Refresh, and the second Refresh finds the
  // kind unchanged: 1 + 1 = 2.
  SetSetting(5);
  forecast->Refresh();
  forecast->Refresh();
  EXPECT_EQ(forecast->RebuildCount(), 2);
  EXPECT_EQ(forecast->RequestedFile(), "WeatherMonsoon.bmp");
}

TEST(ControlTestBar, SteeringGrowsFromTheCentreAndPedalsFromTheLeft) {
  struct Case {
    ControlTestBar::Control control;
    float value;
    int x0, x1;
  };
  // All spans lie in 100 to 200. Steering has its centre at 150 and 50 to either side, so -0.5
  // gives 150 - 25 = 125 as the left end, and x0 stays the smaller end for negative values. Pedals
  // use the full width, so 0.25 ends at 100 + 25 = 125. Values out of range are clamped: -3 acts
  // as -1 and 2 as 1.
  const Case cases[] = {
      {ControlTestBar::kSteering, 0.0f, 150, 150},  {ControlTestBar::kSteering, 1.0f, 150, 200},
      {ControlTestBar::kSteering, -0.5f, 125, 150}, {ControlTestBar::kSteering, -3.0f, 100, 150},
      {ControlTestBar::kThrottle, 0.0f, 100, 100},  {ControlTestBar::kThrottle, 0.25f, 100, 125},
      {ControlTestBar::kBrake, 1.0f, 100, 200},     {ControlTestBar::kClutch, 2.0f, 100, 200},
  };
  for (const Case& c : cases) {
    // -1 lies outside every expected span, so an end that BarSpan left unwritten would fail the
    // checks.
    int x0 = -1, x1 = -1;
    ControlTestBar::BarSpan(c.control, c.value, 100, 200, &x0, &x1);
    EXPECT_EQ(x0, c.x0) << c.control << " " << c.value;
    EXPECT_EQ(x1, c.x1) << c.control << " " << c.value;
  }
}

// The throttle's bar on the controls page follows a controller bound as the race harness binds
// its own (axis 1's positive half the throttle).
class ControlTestBarFrontEnd : public WidgetFixture {
 protected:
  // The joystick is attached and the binding set here, before the test body calls Setup and Init
  // on the input. Both values of the old binding are kept, since TearDown writes them back as a
  // pair.
  void SetUp() override {
    fe_.Put("bar.tga", WriteTga(ArgbPicture(200, 20, 0xFF20C040), 32, false));
    manager_ = &fe_.MakeManager<TestScreenManager>();
    set_ = std::make_unique<AttributeSet>(manager_);
    for (int i = 0; i < 3; ++i) set_->Frames().AddFrame(0, 20, 0, 200, "bar.tga", false, false, nullptr);
    layer_ = AddLayerWithPages(*manager_, "MAIN", {"CONTROLS"});
    manager_->GoToPage("CONTROLS", false);
    savedExit_ = GetFrontEndExitCode();
    SetFrontEndExitCode(kFrontEndExitRunning);
    PlayerFile::Controls& controls = GetPlayerFile().controls;
    savedBinding_[0] = controls.bindings[kControlAccelerate].GetFirst();
    savedBinding_[1] = controls.bindings[kControlAccelerate].GetSecond();
    joystick_ = input::AttachVirtualJoystick(4, 0, 0);
    controls.bindings[kControlAccelerate].Set(kBindingDigital, JoystickAxisElementId(0, 1, true));
  }
  // The input is shut down before its joystick is detached, and the old binding is back before
  // Init starts the input again. The null check matters because TearDown also runs when the attach
  // failed and the test stopped at its first assertion.
  void TearDown() override {
    HWInput& input = GetHWInput();
    input.Post();
    if (joystick_ != nullptr) input::DetachVirtualJoystick(joystick_);
    GetPlayerFile().controls.bindings[kControlAccelerate].Set(savedBinding_[0], savedBinding_[1]);
    input.Init();
    SetFrontEndExitCode(savedExit_);
    WidgetFixture::TearDown();
  }
  input::VirtualJoystick* joystick_ = nullptr;
  int32_t savedBinding_[2] = {};
  int savedExit_ = kFrontEndExitUnset;
};

TEST_F(ControlTestBarFrontEnd, TheThrottleBarFollowsTheControllersThrottleAxis) {
  ASSERT_NE(joystick_, nullptr);
  HWInput& input = GetHWInput();
  ASSERT_EQ(input.Setup(), 0);
  input.Init();
  std::unique_ptr<Gizmo> made(CreateAppPicture("APP_Picture_TestThrottle", 0));
  // After release the test no longer owns the bar; the raw pointer is handed to the manager's
  // layer below and must not be deleted here.
  auto* bar = dynamic_cast<ControlTestBar*>(made.release());
  ASSERT_NE(bar, nullptr);
  bar->SetRect(100, 120, 100, 300);
  bar->SetAttributeSet(set_.get());
  manager_->AddLayerGizmo(bar, layer_);
  bar->FinishLoad();
  // The controls page reads the controllers each frame.
  fe_.SetFrame([this, &input] {
    // The input is read first, so that the bar is updated and drawn from this frame's axis
    // position.
    input.Update();
    manager_->Update();
    manager_->Draw(true);
  });
  // Axis positions are signed 16-bit: 16384 of 32767 is about 0.5. Only the positive half is
  // bound, so -20000 leaves the throttle at 0.
  const std::pair<int16_t, float> positions[] = {{0, 0.0f}, {16384, 0.5f}, {32767, 1.0f}, {-20000, 0.0f}};
  for (const auto& [axis, value] : positions) {
    ASSERT_TRUE(input::SetVirtualAxis(joystick_, 1, axis));
    fe_.Step(2);
    // The axis keeps its dead zone and sensitivity curve: near, not equal.
    EXPECT_NEAR(bar->Value(), value, 0.05f) << axis;
  }
}

TEST(AppPictureFactory, MakesTheKindsBuiltHereAndNothingElse) {
  struct Case {
    const char* name;
    bool made;
  };
  // The lower-case entry shows that names match in any case. Unknown and empty names give null, as
  // do names of pictures this factory does not build.
  const Case cases[] = {{"APP_Picture_WeatherDisplay", true},       {"app_picture_weatherforecastdisplay", true},
                        {"APP_Picture_TestThrottle", true},         {"APP_Picture_TrackDependent", true},
                        {"APP_Animation_Credits", true},            {"APP_Picture_ExitGameConfirm", false},
                        {"APP_Picture_ColorSelect", false},         {"APP_Unique_Picture_ReplayDisplay", false},
                        {"Generic_Static_Picture", false},          {"", false}};
  for (const Case& c : cases) {
    std::unique_ptr<Gizmo> made(CreateAppPicture(c.name, 3));
    EXPECT_EQ(made != nullptr, c.made) << c.name;
  }
  // A null name is valid input and gives null, like an unknown one.
  EXPECT_EQ(CreateAppPicture(nullptr, 0), nullptr);
}

}  // namespace
