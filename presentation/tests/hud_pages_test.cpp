// HUD pages on a recording context: the page switch by priority and delay, pages that
// finish, the running order's groups and gaps, the driving HUD's switches and key, the
// car icons, and the gauges' needle angles and conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "presentation/cockpit_gauge.h"
#include "presentation/hud_context.h"
#include "presentation/hud_elements.h"
#include "presentation/hud_pages.h"

namespace {

// ---------------------------------------------------------------- gauges

struct RecordingTarget : GaugeTarget {
  // Counts of draw calls let a test tell that a gauge was drawn once, or not at all.
  int dials = 0, needles = 0;
  void DrawDial(const CockpitGauge&) override { ++dials; }
  void DrawNeedle(const CockpitGauge&) override { ++needles; }
};

// Runs one reading through UpdateGauge on a dial with the scale's own end angles. UpdateGauge
// leaves the value and range in the gauge, so GaugeNeedleAngle can then give the angle without the
// readings.
float Angle(int index, const GaugeReadings& readings) {
  CockpitGauge gauge;
  gauge.startAngle = kGaugeScales[index].startAngle;
  gauge.endAngle = kGaugeScales[index].endAngle;
  RecordingTarget target;
  UpdateGauge(index, &gauge, &target, readings);
  EXPECT_EQ(target.dials, 1);
  EXPECT_EQ(target.needles, 1);
  return GaugeNeedleAngle(gauge);
}

// Direction 0 turns the needle through falling angles, direction 1 through rising ones, and the
// end angle is taken a full turn further where needed. From 210 to 330, half way is 210 - 240 / 2
// = 90 falling but 210 + 120 / 2 = 270 rising. From 298 to 81 rising, the sweep is 81 + 360 - 298
// = 143, so the full angle is 441 and is not wrapped back below 360.
TEST(CockpitGauge, NeedleAnglesForBothDirections) {
  struct Case {
    float start, end;
    int direction;
    float fraction, angle;
  };
  const Case cases[] = {
      {298, 81, 0, 0.0f, 298}, {298, 81, 0, 0.5f, 189.5f}, {298, 81, 0, 1.0f, 81},
      {210, 330, 0, 0.0f, 210}, {210, 330, 0, 0.5f, 90},    {210, 330, 0, 1.0f, -30},
      {210, 330, 1, 0.0f, 210}, {210, 330, 1, 0.5f, 270},   {210, 330, 1, 1.0f, 330},
      {298, 81, 1, 1.0f, 298 + 143},
  };
  for (const Case& c : cases) {
    CockpitGauge g;
    g.startAngle = c.start;
    g.endAngle = c.end;
    g.direction = c.direction;
    g.value = c.fraction * 100.0f;
    g.range = 100.0f;
    EXPECT_FLOAT_EQ(GaugeNeedleAngle(g), c.angle) << c.start << "-" << c.end << " dir " << c.direction << " at "
                                                  << c.fraction;
  }
}

TEST(CockpitGauge, ValuesAreConvertedAndClampedToTheDial) {
  // The tight tolerance fixes the Kelvin offset at 273.16: (373.16 - 273.16) * 1.8 + 32 = 212,
  // while 273.15 would give 212.018 and fail.
  EXPECT_NEAR(FahrenheitFromKelvin(373.16f), 212.0f, 1e-3f);
  EXPECT_NEAR(PsiFromKpa(300.0f), 43.5f, 0.02f);
  GaugeReadings r;
  // Engine speed is in radians per second, and 9.5493 is 60 / (2 pi), so this is 12000 rpm.
  r.engineSpeed = 12000.0f / 9.549296585513721f;
  EXPECT_FLOAT_EQ(Angle(kGaugeTachometer, r), 81.0f);  // pinned at the end
  // Minus 5 psi written in kPa, about -34.5, which lies below the start of the dial.
  r.oilKpa = -5.0f / 0.14503774f;
  EXPECT_FLOAT_EQ(Angle(kGaugeOilPressure, r), 210.0f);  // pinned at the start

  // The needle turns about the centre: its corners keep their distance from it.
  CockpitGauge g;
  g.startAngle = 298;
  g.endAngle = 81;
  g.centreX = 64;
  g.centreY = 64;
  g.needleWidth = 8;
  g.needleHeight = 100;
  g.range = 1;
  // The needle is a rectangle centred on the pivot, so each corner stays at hypot(8 / 2, 100 / 2),
  // about 50.16, from (64, 64) whatever the angle.
  ComputeNeedleCorners(&g);
  for (const auto& corner : g.corners) {
    EXPECT_NEAR(std::hypot(corner[0] - 64.0f, corner[1] - 64.0f), std::hypot(4.0f, 50.0f), 1e-3f);
  }
  RecordingTarget target;
  // Index 5 draws no dial. The null target of the next call leaves nothing to count, so that call
  // passes by returning.
  UpdateGauge(5, &g, &target, r);
  UpdateGauge(0, &g, nullptr, r);
  EXPECT_EQ(target.dials, 0);
}

// ---------------------------------------------------------------- the pages

struct RecordingHud : HudContext {
  int mode = 3;
  bool broadcast = true, hud = true, attract = false, network = false, busy = false;
  float fader = 0.0f, bar = 0.0f, dt = 0.125f;  // exact in binary: timers end on known frames
  double clock = 0.0;
  int session = 7;
  bool drivable = true, swingman = false, cockpit = false;
  std::vector<int> keys;
  std::vector<std::string> removed, added;
  std::vector<HudCar> cars;  // by place
  int viewed = 0;
  bool drivenHere = true;
  // Starts at a value other than 3, because a car driven here that comes to state 3 brings up the
  // pit stop timer and would disturb the other tests.
  int pitState = 4;
  DisplayCarValues values;
  std::vector<std::string> texts;
  std::vector<std::string> images;
  int iconLoads = 0;
  int panels = 0;

  int ScreenWidth() override { return 1280; }
  int ScreenHeight() override { return 1024; }
  float FrameTime() override { return dt; }
  double SessionClock() override { return clock; }
  int SessionType() override { return session; }
  int GameMode() override { return mode; }
  bool BroadcastOverlay() override { return broadcast; }
  bool HudOn() override { return hud; }
  // Writes the flag that HudOn() reads, so a key press in one frame still holds in the next.
  void SetHudOn(bool on) override { hud = on; }
  bool AttractReplayRunning() override { return attract; }
  bool NetworkGame() override { return network; }
  float FaderValue() override { return fader; }
  float BarFraction() override { return bar; }
  bool CameraDrivable() override { return drivable; }
  bool CameraSwingman() override { return swingman; }
  bool CameraCockpit() override { return cockpit; }
  bool KeyboardBusy() override { return busy; }
  bool KeyPressed(int scanCode) override {
    for (int k : keys) {
      if (k == scanCode) return true;
    }
    return false;
  }
  void RemoveMessageStartingWith(const char* text) override { removed.push_back(text); }
  void AddMessage(const char* text, int) override { added.push_back(text); }
  int CarCount() override { return static_cast<int>(cars.size()); }
  HudCar CarByIndex(int index) override { return CarAtPlace(index); }
  HudCar CarAtPlace(int index) override {
    // An index outside the field gives a default HudCar, so a page may ask for rows past the last
    // car.
    return index >= 0 && index < CarCount() ? cars[static_cast<size_t>(index)] : HudCar();
  }
  HudCar ViewedCar() override { return CarAtPlace(viewed); }
  bool ViewedCarDrivenHere() override { return drivenHere; }
  int ViewedPitState() override { return pitState; }
  void ViewedCarValues(DisplayCarValues* out) override { *out = values; }
  void ViewedGauges(GaugeReadings* out, float* revLimit, float* speed) override {
    *out = GaugeReadings();
    *revLimit = 8000.0f;
    *speed = 40.0f;
  }
  bool CautionOut() override { return false; }
  bool BlueFlag() override { return false; }
  std::string EventName() override { return "Demo 150"; }
  std::string TrackName() override { return "Demo Oval"; }
  std::string LocationText() override { return "Somewhere"; }
  std::string VenueName() override { return "Demo Speedway"; }
  void DrawText(int, const char* text, float, float, uint32_t, float, float) override { texts.push_back(text); }
  // Fixed sizes, 10 per character and 20 high whatever the font or scale, keep the layout
  // independent of real fonts: "POS" is 30 wide.
  void MeasureText(int, const char* text, float, float, float* w, float* h) override {
    *w = static_cast<float>(std::string(text).size()) * 10.0f;
    *h = 20.0f;
  }
  void DrawImage(const char* name, float, float, float, float, uint32_t) override { images.push_back(name); }
  void SetFontColour(int, uint32_t) override {}
  void DrawPanel(float, float, float, float, uint32_t) override { ++panels; }
  void DrawLogo(float, float, float, uint32_t) override { images.push_back("logo"); }
  // Only the dial's name is kept, so a gauge is found in images by its dial picture, such as
  // "TAC_01.tga".
  void DrawGauge(const CockpitGauge&, const char* dial, const char*, float, float) override { images.push_back(dial); }
  int LoadCarIcons() override {
    ++iconLoads;
    return CarCount();
  }
  void ReleaseCarIcons() override {}
  bool LoadFonts() override { return true; }
  void ReleaseFonts() override {}

  // Matches the start of a text, so a test can leave out what follows: "PIT STOP 1.5" also accepts
  // a longer text that begins that way. A short prefix is therefore broad, which matters most
  // where a test expects false.
  bool Shows(const std::string& prefix) const {
    for (const std::string& t : texts) {
      if (t.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

// The mixed-case name shows that the pages write names in capitals, as the tests look for
// "DRIVER0". The directory and extension are there to be stripped when the icon's name is built:
// "VEHICLES\CAR2.veh" gives "CAR2icon.tga".
HudCar MakeCar(int slot, int laps, float time) {
  HudCar car;
  car.slot = slot;
  car.name = "Driver" + std::to_string(slot);
  car.vehicleFile = "VEHICLES\\CAR" + std::to_string(slot) + ".veh";
  car.lapsCompleted = laps;
  car.raceTime = time;
  return car;
}

struct HudPagesTest : ::testing::Test {
  // Declared before hud and so destroyed after it, since hud holds a pointer to this context.
  RecordingHud ctx;
  HudPages hud;
  void SetUp() override {
    // Seven cars on the same lap, one second apart in race time, so car i is i seconds behind the
    // leader. Slot, index and place order agree until a test changes them.
    for (int i = 0; i < 7; ++i) ctx.cars.push_back(MakeCar(i, 10, 100.0f + static_cast<float>(i)));
    hud.SetContext(&ctx);
    hud.Init();
    hud.Restart();
  }
  void TearDown() override { hud.Release(); }
  // Runs one HUD frame of 0.125 s. Texts and images are cleared first, so the checks see this
  // frame alone, and keys are down for this frame only. The added and removed messages pile up
  // over the whole test.
  void Frame(std::vector<int> keys = {}) {
    ctx.keys = std::move(keys);
    ctx.texts.clear();
    ctx.images.clear();
    ctx.clock += ctx.dt;
    hud.Update();
  }
};

TEST_F(HudPagesTest, RequestsSwitchByPriority) {
  // RequestPage returns 0 when it takes the page and 1 when it refuses. With true as the second
  // argument the page comes up without the switch delay.
  EXPECT_EQ(hud.RequestPage(1, true), 0);
  EXPECT_EQ(hud.RequestPage(2, true), 0);  // 50 over 49
  EXPECT_EQ(hud.GetCurrentPage(), 2);
  EXPECT_EQ(hud.RequestPage(1, true), 1);  // 49 under 50
  EXPECT_EQ(hud.RequestPage(2, true), 0);  // the page shown restarts
  EXPECT_EQ(hud.RequestPage(0, true), 0);
  for (int page : {1, 2, 4}) EXPECT_EQ(hud.RequestPage(page, true), 1) << page;  // page 0 stays
  EXPECT_EQ(hud.RequestPage(3, true), 1);                                        // no page 3
  hud.RequestPage(-1, true);
  EXPECT_EQ(hud.GetCurrentPage(), -1);

  ctx.broadcast = false;
  EXPECT_EQ(hud.RequestPage(1, true), 1);
  ctx.broadcast = true;
  ctx.attract = true;
  EXPECT_EQ(hud.RequestPage(1, true), 1);
  ctx.attract = false;

  // The quick race (mode 2) has no pages.
  ctx.mode = 2;
  // Init is run again after each change of mode so that the pages and the driving HUD variant are
  // set up for the new one.
  hud.Init();
  for (int page = 0; page < HudPages::kPages; ++page) EXPECT_EQ(hud.RequestPage(page, true), 1) << page;
  EXPECT_EQ(hud.GetDrivingHudVariant(), 0);
  ctx.mode = 6;  // driving school: no driving HUD
  hud.Init();
  EXPECT_EQ(hud.GetDrivingHudVariant(), -1);
}

TEST_F(HudPagesTest, SwitchDelayAndTheIntroductionsTimer) {
  // With false the page becomes current but waits out the switch delay: 4 frames of 0.125 s draw
  // nothing and the fifth draws.
  ASSERT_EQ(hud.RequestPage(1, false), 0);
  for (int i = 0; i < 4; ++i) {  // 0.5 s
    Frame();
    EXPECT_FALSE(ctx.Shows("Demo 150")) << "delay frame " << i;
  }
  Frame();
  EXPECT_TRUE(ctx.Shows("Demo 150"));
  EXPECT_TRUE(ctx.Shows("Demo Oval"));
  // 10 s of drawing in all, then it finishes and the next page waits 0.5 s.
  for (int i = 0; i < 78; ++i) Frame();
  // One frame above and 78 here make 79 drawn frames, or 9.875 s. The next one reaches 10 s and
  // ends the page.
  EXPECT_EQ(hud.GetCurrentPage(), 1);
  Frame();
  EXPECT_EQ(hud.GetCurrentPage(), -1);
  EXPECT_FLOAT_EQ(hud.GetSwitchDelay(), HudPages::kSwitchDelay);
}

TEST_F(HudPagesTest, PitStopTimerRisesThenHoldsForFourSeconds) {
  // A car that is not driven on this machine coming to rest asks for nothing.
  ctx.drivenHere = false;
  ctx.pitState = 3;
  Frame();
  EXPECT_EQ(hud.GetCurrentPage(), -1);
  // Leaves state 3 before the car counts as driven here, so that the later change to 3 is a fresh
  // arrival.
  ctx.pitState = 2;
  ctx.drivenHere = true;
  Frame();
  EXPECT_EQ(hud.GetCurrentPage(), -1);

  // Coming to rest in the stall asks for the timer, shown after the switch delay.
  ctx.pitState = 3;
  for (int i = 0; i < 4; ++i) {
    Frame();
    EXPECT_EQ(hud.GetCurrentPage(), 2);
    EXPECT_FALSE(ctx.Shows("PIT STOP")) << "delay frame " << i;
  }
  Frame();
  EXPECT_TRUE(ctx.Shows("PIT STOP 0.0"));
  // The first drawn frame shows 0.0, and 12 more steps of 0.125 s make 1.5.
  for (int i = 0; i < 12; ++i) Frame();
  EXPECT_TRUE(ctx.Shows("PIT STOP 1.5"));
  ctx.pitState = 4;  // the car leaves its stall: the stop's length for 4 s
  int frames = 0;
  // The frame that sees state 4 still adds its step, 1.5 + 0.125 = 1.625, shown as 1.6 and then
  // held. The 32nd frame completes 4 s and closes the page, and the limit of 100 stops the loop if
  // it never closes.
  while (hud.GetCurrentPage() == 2 && frames < 100) {
    Frame();
    if (hud.GetCurrentPage() == 2) {
      EXPECT_TRUE(ctx.Shows("PIT STOP 1.6")) << frames;
    }
    ++frames;
  }
  EXPECT_EQ(frames, 32);

  // The next stop asks again; viewing another car finishes it.
  ctx.pitState = 3;
  Frame();
  EXPECT_EQ(hud.GetCurrentPage(), 2);
  ctx.viewed = 1;
  // Five frames take the request past its 0.5 s delay. The context reports state 3 for whichever
  // car is viewed, yet the change of car must not start a new timer.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(hud.GetCurrentPage(), -1);
}

TEST_F(HudPagesTest, RunningOrderGroupsAdvanceAndEndAfterTheLastCar) {
  ctx.cars[5].lapsCompleted = 9;  // a lap down
  ctx.cars[6].lapsCompleted = 8;
  ASSERT_EQ(hud.RequestPage(4, true), 0);
  Frame();
  EXPECT_TRUE(ctx.Shows("DRIVER0"));
  EXPECT_TRUE(ctx.Shows("+1.000"));
  EXPECT_TRUE(ctx.Shows("POS -/7"));
  // With the frame above this makes 31, one short of the 32 that fill a group's 4 s. The three
  // groups start with cars 0, 3 and 6, so the page lasts 96 frames.
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_TRUE(ctx.Shows("DRIVER0"));
  Frame();  // 4 s in: the second group
  EXPECT_TRUE(ctx.Shows("DRIVER3"));
  EXPECT_TRUE(ctx.Shows("+1 LAP"));
  for (int i = 0; i < 32; ++i) Frame();
  EXPECT_TRUE(ctx.Shows("DRIVER6"));
  EXPECT_TRUE(ctx.Shows("+2 LAPS"));
  for (int i = 0; i < 31; ++i) Frame();
  EXPECT_EQ(hud.GetCurrentPage(), 4);
  Frame();
  EXPECT_EQ(hud.GetCurrentPage(), -1);  // after the group of the last car

  ctx.network = true;
  // The request itself is accepted in a network game; it is the first update that finishes the
  // page.
  ASSERT_EQ(hud.RequestPage(4, true), 0);
  Frame();
  EXPECT_EQ(hud.GetCurrentPage(), -1);  // at once in a network game

  char gap[32];
  const std::pair<std::pair<float, int>, const char*> gaps[] = {
      {{0.512f, 0}, "+0.512"}, {{62.345f, 0}, "+1:02.345"}, {{0.0f, 1}, "+1 LAP"}, {{0.0f, 2}, "+2 LAPS"}};
  // Seconds from 60 up are split into minutes, 62.345 giving 1:02.345, and a lap count above zero
  // is written in place of the time.
  for (const auto& [in, text] : gaps) {
    FormatRunningOrderGap(in.first, in.second, gap, sizeof(gap));
    EXPECT_STREQ(gap, text);
  }
}

TEST_F(HudPagesTest, GridBoardShowsFourPlacesAndAdvancesEveryTwoCalls) {
  ASSERT_EQ(hud.RequestPage(0, true), 0);
  Frame();
  for (const char* name : {"DRIVER0", "DRIVER1", "DRIVER2", "DRIVER3"}) EXPECT_TRUE(ctx.Shows(name)) << name;
  EXPECT_FALSE(ctx.Shows("DRIVER4"));
  hud.AdvancePage();
  Frame();
  EXPECT_FALSE(ctx.Shows("DRIVER4"));
  // The first call changes nothing and the second moves the board on by two places, from cars 0-3
  // to cars 2-5.
  hud.AdvancePage();
  Frame();
  for (const char* name : {"DRIVER2", "DRIVER3", "DRIVER4", "DRIVER5"}) EXPECT_TRUE(ctx.Shows(name)) << name;
  // MakeCar sets no qualifying time, so the board prints dashes for it.
  EXPECT_TRUE(ctx.Shows("--:--.---"));
  // The board's rows take the gauge cluster's band: the driving HUD waits until it is gone.
  EXPECT_FALSE(ctx.Shows("POSITION:"));
  EXPECT_EQ(std::count(ctx.images.begin(), ctx.images.end(), "TAC_01.tga"), 0);
  hud.RequestPage(-1, true);
  Frame();
  EXPECT_TRUE(ctx.Shows("POSITION:"));
}

TEST_F(HudPagesTest, DrivingHudFollowsTheKeyTheFaderAndTheCamera) {
  Frame();
  EXPECT_TRUE(ctx.Shows("POSITION:"));
  ctx.fader = 0.5f;
  Frame();
  EXPECT_FALSE(ctx.Shows("POSITION:"));
  ctx.fader = 0.0f;
  ctx.drivable = false;
  Frame();
  EXPECT_FALSE(ctx.Shows("POSITION:"));
  // The swingman camera brings the driving HUD back even though the camera still does not count as
  // drivable.
  ctx.swingman = true;
  Frame();
  EXPECT_TRUE(ctx.Shows("POSITION:"));
  EXPECT_EQ(std::count(ctx.images.begin(), ctx.images.end(), "TAC_01.tga"), 1);
  // In the cockpit the dashboard shows the gauges: the HUD keeps its read-outs only.
  ctx.swingman = false;
  ctx.drivable = ctx.cockpit = true;
  Frame();
  EXPECT_TRUE(ctx.Shows("POSITION:"));
  EXPECT_TRUE(ctx.images.empty());
  EXPECT_FALSE(ctx.Shows("N"));
  ctx.cockpit = false;

  // The switch acts in the frame of the key press. Messages starting with "HUD " are removed, so
  // an old "HUD On" does not stay beside the new "HUD Off".
  Frame({HudPages::kKeyHud});
  EXPECT_FALSE(ctx.hud);
  EXPECT_EQ(ctx.added.back(), "HUD Off");
  EXPECT_EQ(ctx.removed.back(), "HUD ");
  // A frame with the key up separates the two presses and shows that the HUD stays off.
  Frame();
  EXPECT_FALSE(ctx.Shows("POSITION:"));
  Frame({HudPages::kKeyHud});
  EXPECT_EQ(ctx.added.back(), "HUD On");
  Frame();
  EXPECT_TRUE(ctx.Shows("POSITION:"));

  // The blocks by session type.
  struct Case {
    int session;
    const char* shown;
    const char* notShown;
  };
  const Case cases[] = {{2, "SPLIT:", "TIME:"}, {6, "TIME:", "SPLIT:"}, {7, "POSITION:", "SPLIT:"}};
  for (const Case& c : cases) {
    // The blocks follow the session type in the viewed car's values; the context's own
    // SessionType() stays 7 throughout.
    ctx.values.sessionType = c.session;
    Frame();
    EXPECT_TRUE(ctx.Shows(c.shown)) << c.session;
    EXPECT_FALSE(ctx.Shows(c.notShown)) << c.session;
  }
}

TEST_F(HudPagesTest, CarIconsReloadWhenTheFieldChanges) {
  // Taken after SetUp, whose own loads must not count. An unchanged field loads nothing more, and
  // an eighth car causes exactly one reload.
  const int loads = ctx.iconLoads;
  Frame();
  EXPECT_EQ(ctx.iconLoads, loads);
  EXPECT_STREQ(hud.GetCarIcon(2), "CAR2icon.tga");
  ctx.cars.push_back(MakeCar(7, 0, 0.0f));
  Frame();
  EXPECT_EQ(ctx.iconLoads, loads + 1);
  EXPECT_STREQ(hud.GetCarIcon(7), "CAR7icon.tga");
  EXPECT_EQ(hud.GetCarIcon(8), nullptr);
}

TEST_F(HudPagesTest, BannersShowWhileTheBarsAreOut) {
  hud.SetBanner(2);  // none
  EXPECT_EQ(hud.GetBanner(), -1);
  hud.SetBanner(1);
  // The banner is chosen but the fader and the bars are still at zero, so it is not drawn.
  Frame();
  EXPECT_FALSE(ctx.Shows("DEMO MODE"));
  ctx.fader = 0.5f;
  ctx.bar = 0.05f;
  Frame();
  EXPECT_TRUE(ctx.Shows("DEMO MODE - Press 'ESC' to exit"));
  EXPECT_EQ(ctx.images.back(), "logo");
  hud.SetBanner(-1);
  Frame();
  EXPECT_FALSE(ctx.Shows("DEMO MODE"));
}

}  // namespace
