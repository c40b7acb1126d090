// The cockpit instruments on a recording context: what Load finds and loads, the shift and
// warning lights, the read-out, the timing LCD by session type, the freeze for networked
// cars and replays, the render-target passes and the LCD face.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "presentation/cockpit.h"
#include "presentation/cockpit_context.h"

namespace {

// Runs CockpitInstruments against a fake context that holds plain data instead of a game: a test
// sets the car state and display values, calls Load and then Update, and reads back what was drawn
// and which lights were switched. Texture and light ids are positions in the fake's name lists, so
// the order of those lists decides the numbers the tests expect. BeginTarget notes the current
// target and later draws are filed under it, which lets the helpers sort texts by pass. The
// records grow from call to call, so a test that looks at a later frame alone calls ClearFrame
// before Update.
struct Drawn {
  int target;
  std::string font;
  std::string text;
  float x, y;
  int align;
};

class RecordingCockpit : public CockpitContext {
 public:
  // Scene textures are ids 0.., the needle 100, render targets 200 + the face; lights by name.
  bool SceneLoaded() override { return scene; }
  int FindSceneTexture(const char* name) override {
    for (size_t i = 0; i < textures.size(); ++i) {
      if (textures[i] == name) return static_cast<int>(i);
    }
    return -1;
  }
  // The id is the place in `lightNames`, which SetLight and SetInstanceFrame use to get back to
  // the name; -1 marks a light this cockpit lacks.
  int FindLight(const char* name) override {
    for (size_t i = 0; i < lightNames.size(); ++i) {
      if (lightNames[i] == name) return static_cast<int>(i);
    }
    return -1;
  }
  int LoadNeedle(const char*) override {
    ++needleLoads;
    return 100;
  }
  // The name is noted even when the load is made to fail, so `fontLoads` holds attempts, not
  // successes.
  bool LoadFont(const char* name) override {
    fontLoads.push_back(name);
    return fontsLoad;
  }
  // Adding the face's id keeps targets apart from scene textures: face 6 gives target 206.
  int CreateRenderTarget(int face) override { return targetsFail ? -1 : 200 + face; }
  // The needle (id 100) is 16 x 64 and everything else 128 x 64, so a gauge centred by the wrong
  // picture would show: half the gauge picture is (64, 32), half the needle (8, 32).
  void TextureSize(int texture, int* w, int* h) override {
    *w = texture == 100 ? 16 : 128;
    *h = texture == 100 ? 64 : 64;
  }
  void ReleaseResources() override { ++releases; }
  void CarState(CockpitCarState* out) override { *out = car; }
  void ViewedCarValues(DisplayCarValues* out) override { *out = values; }
  std::string Translate(const char* key) override { return key; }
  // The light must be an id that FindLight gave out, as -1 would index outside `lightNames`. The
  // map keeps a light's last state until it is switched again.
  void SetLight(int light, bool on) override { lit[lightNames[static_cast<size_t>(light)]] = on; }
  void SetInstanceFrame(int light, int frame) override {
    frames.push_back({lightNames[static_cast<size_t>(light)], frame});
  }
  // Succeeds for any texture. The target stays current until EndTarget sets it back to -1, so a
  // draw made outside a pass is filed under -1 and TextsIn does not list it for a real target.
  bool BeginTarget(int texture) override {
    target = texture;
    passes.push_back(texture);
    return true;
  }
  void EndTarget() override { target = -1; }
  void ClearTarget() override { clears.push_back(target); }
  void DrawPicture(int source, float, float, float w, float h) override {
    pictures.push_back({target, source});
    lastPictureSize = {w, h};
  }
  void DrawNeedle(int source, const float corners[4][2]) override {
    needles.push_back({target, source});
    lastNeedle[0] = corners[0][0];
    lastNeedle[1] = corners[0][1];
  }
  void DrawText(const char* font, const char* text, float x, float y, uint32_t, int align) override {
    drawn.push_back({target, font, text, x, y, align});
  }

  // Empties the records of drawing but leaves `lit`, `frames` and the load records alone, so a
  // light can be followed over several frames.
  void ClearFrame() {
    passes.clear();
    clears.clear();
    pictures.clear();
    needles.clear();
    drawn.clear();
  }
  std::vector<std::string> TextsIn(int texture) const {
    std::vector<std::string> out;
    for (const Drawn& d : drawn) {
      if (d.target == texture) out.push_back(d.text);
    }
    return out;
  }
  // The LCD's lines: "label value" pairs in order (right-aligned labels, then values).
  std::vector<std::string> LcdLines() const {
    std::vector<std::string> lines;
    for (const Drawn& d : drawn) {
      if (d.font != CockpitInstruments::kFontLcd) continue;
      // A right-aligned text at exactly the label column opens a line, and what follows is joined
      // to it: "BO:" and then a left-aligned "-00:01.500" give "BO: -00:01.500". LCD text drawn
      // before the first label is dropped.
      if (d.align == 1 && d.x == CockpitInstruments::kLcdLabelX) {
        lines.push_back(d.text);
      } else if (!lines.empty()) {
        lines.back() += (d.align == 1 ? " @" : " ") + d.text;
      }
    }
    return lines;
  }

  bool scene = true;
  bool fontsLoad = true;
  bool targetsFail = false;
  // The order matters: the gauge pictures come first, and their ids 0 to 4 are the targets of the
  // gauge passes; the read-out is 5 and the two LCD faces are 6 and 7.
  std::vector<std::string> textures = {"TACH_COCKPIT.TGA", "WATERTEMP_COCKPIT.TGA", "OILTEMP_COCKPIT.TGA",
                                       "OILPRESS_COCKPIT.TGA", "FUEL_COCKPIT.TGA", "READOUT.BMP",
                                       "LCD00.BMP", "LCD01.BMP"};
  // In the order of CockpitInstruments' own light numbers: the load test expects GetLight(l) to be
  // l for each of them.
  std::vector<std::string> lightNames = {"LED165", "LED170", "LED175", "LED182", "LCD",  "LEDSL",
                                         "LEDPSY", "LEDPSR", "LEDLF",  "LEDFR",  "LEDFY", "LEDFB"};
  int needleLoads = 0;
  std::vector<std::string> fontLoads;
  int releases = 0;
  CockpitCarState car;
  DisplayCarValues values;
  std::map<std::string, bool> lit;
  std::vector<std::pair<std::string, int>> frames;
  int target = -1;
  std::vector<int> passes, clears;
  std::vector<std::pair<int, int>> pictures, needles;
  std::pair<float, float> lastPictureSize{0.0f, 0.0f};
  float lastNeedle[2] = {};
  std::vector<Drawn> drawn;
};

// The place of READOUT.BMP in `textures`, and below it 200 plus the place of LCD00.BMP; reordering
// that list changes both.
constexpr int kReadout = 5;
constexpr int kLcdTarget = 206;

// The page source is a plain function with no state of its own, so the page lives at file scope.
// SetUp puts it back to 0 because a test may leave another page behind.
int lcdPage = 0;
int LcdPage() { return lcdPage; }

// `ctx` stands before `instruments`, so it is built first and destroyed last and outlives the
// instruments that use it. SetUp gives a present car with enough fuel to keep the low-fuel light
// dark.
struct CockpitTest : ::testing::Test {
  RecordingCockpit ctx;
  CockpitInstruments instruments;
  void SetUp() override {
    lcdPage = 0;
    instruments.SetContext(&ctx);
    instruments.SetLcdPageSource(&LcdPage);
    ctx.car.present = true;
    ctx.car.revLimit = 10000.0f;
    ctx.car.fuel = 50.0f;
    ctx.values.present = true;
  }
  void TearDown() override { instruments.Release(); }
};

TEST_F(CockpitTest, LoadBuildsTheGaugesAndFindsEverythingOnce) {
  EXPECT_EQ(instruments.Load(), 0);
  EXPECT_TRUE(instruments.IsLoaded());
  EXPECT_EQ(ctx.fontLoads, (std::vector<std::string>{"FONTREAD", "FONTLCD", "FONTAIDS"}));
  for (int l = 0; l < CockpitInstruments::kLightCount; ++l) EXPECT_EQ(instruments.GetLight(l), l);
  const CockpitGauge& tach = instruments.GetGauge(kGaugeTachometer);
  EXPECT_FLOAT_EQ(tach.centreX, 64.0f);
  EXPECT_FLOAT_EQ(tach.centreY, 32.0f);
  EXPECT_FLOAT_EQ(tach.needleWidth, 16.0f);
  EXPECT_FLOAT_EQ(tach.needleHeight, 64.0f);
  EXPECT_FLOAT_EQ(tach.startAngle, 298.0f);
  EXPECT_EQ(tach.direction, 0);
  const CockpitGauge& oil = instruments.GetGauge(kGaugeOilPressure);
  // Half the needle picture's height of 64, where the tachometer takes all of it.
  EXPECT_FLOAT_EQ(oil.needleHeight, 32.0f);
  EXPECT_FLOAT_EQ(oil.range, 103.0f);

  // A second Load does nothing.
  const auto fonts = ctx.fontLoads.size();
  // Here 1 means there was nothing to do. A failed load returns 1 too, so it is the unchanged font
  // count that shows no work was repeated.
  EXPECT_EQ(instruments.Load(), 1);
  EXPECT_EQ(ctx.fontLoads.size(), fonts);

  instruments.Release();
  EXPECT_FALSE(instruments.IsLoaded());
  EXPECT_EQ(ctx.releases, 1);
  EXPECT_EQ(instruments.GetLight(CockpitInstruments::kLed165), -1);
}

// A failed part is reported by the return value but does not stop the load: Update still draws the
// five needles and leaves out just what depends on the part.
TEST_F(CockpitTest, FailedFontsOrTargetsReturnOneAndTheGaugesStillMove) {
  ctx.fontsLoad = false;
  EXPECT_EQ(instruments.Load(), 1);
  ctx.car.gauges.engineSpeed = 500.0f;
  instruments.Update();
  EXPECT_EQ(ctx.needles.size(), 5u);
  EXPECT_TRUE(ctx.TextsIn(kReadout).empty());  // no read-out font: no read-out
  // A repeated Load also returns 1, so the instruments are released first; the next 1 then speaks
  // of the targets alone.
  instruments.Release();

  ctx.fontsLoad = true;
  ctx.targetsFail = true;
  EXPECT_EQ(instruments.Load(), 1);

  // Without a scene: nothing found, nothing drawn, the fonts still loaded.
  instruments.Release();
  ctx.targetsFail = false;
  ctx.scene = false;
  EXPECT_EQ(instruments.Load(), 0);
  // The fake would still find "LCD" in its list, so -1 shows that no light is looked up while no
  // scene is loaded.
  EXPECT_EQ(instruments.GetLight(CockpitInstruments::kLightLcd), -1);
  ctx.ClearFrame();
  instruments.Update();
  EXPECT_TRUE(ctx.passes.empty());
}

TEST_F(CockpitTest, ShiftLightsByShareOfTheRevLimit) {
  ASSERT_EQ(instruments.Load(), 0);
  struct Case {
    float share;
    int lit;
  };
  // The lights come on from LED165 upwards and stay on: a share of 0.93 is 9300 rpm of 10000 and
  // lights LED165 and LED170. The pair 0.899 and 0.9 pins the first step from below and at the
  // limit; past the rev limit all four stay lit.
  const Case cases[] = {{0.5f, 0}, {0.899f, 0}, {0.9f, 1}, {0.93f, 2}, {0.96f, 3}, {0.977f, 4}, {1.1f, 4}};
  const char* leds[4] = {"LED165", "LED170", "LED175", "LED182"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.share);
    ctx.car.rpm = c.share * ctx.car.revLimit;
    instruments.Update();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ctx.lit[leds[i]], i < c.lit) << leds[i];
  }
  // A cockpit without shift lights has none switched.
  instruments.Release();
  // Changed between Release and Load, because ids are looked up at load time. A missing light is
  // no failure: Load still returns 0.
  ctx.lightNames = {"LCD", "LEDSL"};
  ctx.lit.clear();
  ASSERT_EQ(instruments.Load(), 0);
  instruments.Update();
  // `count` is used because operator[] would add a false entry, and a light never touched would
  // look like one switched off.
  EXPECT_EQ(ctx.lit.count("LED165"), 0u);
}

TEST_F(CockpitTest, WarningLightsTable) {
  ASSERT_EQ(instruments.Load(), 0);
  struct Case {
    const char* name;
    void (*set)(CockpitCarState&);
    std::set<std::string> on;
  };
  // The limiter and low-fuel lights blink by the fraction of the clock, lit below one half: 12.25
  // is lit and 12.75 dark. The fuel limit itself, 0.05, does not light the lamp, and a higher fuel
  // factor raises the limit, so 0.2 lights it at factor 0.2.
  const Case cases[] = {
      {"nothing", [](CockpitCarState&) {}, {}},
      {"limiter, first half second", [](CockpitCarState& c) { c.limiterOn = true, c.clock = 12.25; }, {"LEDSL"}},
      {"limiter, second half second", [](CockpitCarState& c) { c.limiterOn = true, c.clock = 12.75; }, {}},
      {"pit state 1", [](CockpitCarState& c) { c.pitState = 1; }, {"LEDPSY"}},
      {"pit state 2", [](CockpitCarState& c) { c.pitState = 2; }, {"LEDPSY"}},
      {"pit state 3, in the stall", [](CockpitCarState& c) { c.pitState = 3; }, {"LEDPSY", "LEDPSR"}},
      {"pit state 4", [](CockpitCarState& c) { c.pitState = 4; }, {}},
      {"low fuel, first half", [](CockpitCarState& c) { c.fuel = 0.04f, c.clock = 3.1; }, {"LEDLF"}},
      {"low fuel, second half", [](CockpitCarState& c) { c.fuel = 0.04f, c.clock = 3.6; }, {}},
      {"fuel at the limit", [](CockpitCarState& c) { c.fuel = 0.05f; }, {}},
      {"low fuel with a small multiplier", [](CockpitCarState& c) { c.fuel = 0.0f, c.fuelMult = 0.5f; }, {}},
      {"low fuel by the fuel factor", [](CockpitCarState& c) { c.fuel = 0.2f, c.fuelFactor = 0.2f; }, {"LEDLF"}},
      {"penalty", [](CockpitCarState& c) { c.penaltyPending = true; }, {"LEDFR"}},
      {"caution", [](CockpitCarState& c) { c.cautionOut = true; }, {"LEDFY"}},
      {"blue flag", [](CockpitCarState& c) { c.blueFlag = true; }, {"LEDFB"}},
  };
  const char* warnings[] = {"LEDSL", "LEDPSY", "LEDPSR", "LEDLF", "LEDFR", "LEDFY", "LEDFB"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case, so that a flag set by one case cannot light a lamp in the next.
    CockpitCarState state;
    state.present = true;
    state.revLimit = 10000.0f;
    state.fuel = 50.0f;
    c.set(state);
    ctx.car = state;
    instruments.Update();
    // Checks the whole set, so a light that should be dark fails the case just as a missing one
    // does.
    for (const char* light : warnings) EXPECT_EQ(ctx.lit[light], c.on.count(light) == 1) << light;
  }
}

TEST_F(CockpitTest, ReadoutAndPassesEveryFrame) {
  ASSERT_EQ(instruments.Load(), 0);
  ctx.values.gear = 3;
  ctx.values.place = 2;
  ctx.values.raceLength = 10;
  ctx.values.sessionPhase = 5;
  ctx.values.lapsCompleted = 4;
  ctx.car.speed = 44.704f;  // 100 mph, 160 km/h
  instruments.Update();
  // Seven render-target passes: the read-out, the LCD, five gauges.
  EXPECT_EQ(ctx.passes, (std::vector<int>{kReadout, kLcdTarget, 0, 1, 2, 3, 4}));
  EXPECT_EQ(ctx.clears, (std::vector<int>{kReadout}));
  const std::vector<std::string> readout = ctx.TextsIn(kReadout);
  ASSERT_EQ(readout.size(), 4u);
  EXPECT_EQ(readout[0], "3");
  EXPECT_EQ(readout[1], "100");
  // Four laps completed means the fifth is being driven.
  EXPECT_EQ(readout[3], "5/10");
  EXPECT_FLOAT_EQ(ctx.drawn[0].x, 49.0f);
  EXPECT_FLOAT_EQ(ctx.drawn[0].y, 43.0f);
  // Each gauge: its own picture as loaded, then the needle.
  EXPECT_EQ(ctx.needles.size(), 5u);
  EXPECT_EQ(ctx.needles[0], (std::pair<int, int>{0, 100}));

  struct Gear {
    int gear;
    bool kph;
    const char* gearText;
    const char* speedText;
  };
  // 44.704 m/s is 160.93 km/h and shows as 160, so the speed is cut off, not rounded.
  const Gear gears[] = {{-1, false, "R", "100"}, {0, true, "N", "160"}, {6, false, "6", "100"}};
  for (const Gear& g : gears) {
    ctx.ClearFrame();
    ctx.values.gear = g.gear;
    ctx.car.kph = g.kph;
    instruments.Update();
    const std::vector<std::string> texts = ctx.TextsIn(kReadout);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], g.gearText);
    EXPECT_EQ(texts[1], g.speedText);
  }
  ctx.ClearFrame();
  // 4.47 mph, as the last gear case left kph off; the text is padded to three digits.
  ctx.car.speed = 2.0f;
  instruments.Update();
  EXPECT_EQ(ctx.TextsIn(kReadout)[1], "004");
}

TEST_F(CockpitTest, NetworkedCarsAndReplaysFreezeTheReadoutAndLightsButNotGaugesOrLcd) {
  ASSERT_EQ(instruments.Load(), 0);
  // 0.98 of the rev limit, enough for all four shift lights. This first live frame sets the state
  // that must then stay frozen.
  ctx.car.rpm = 9800.0f;
  ctx.car.penaltyPending = true;
  instruments.Update();
  ASSERT_TRUE(ctx.lit["LED182"]);
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode == 0 ? "networked" : "replay");
    // One flag at a time, so each is shown to freeze the cockpit without the other.
    ctx.car.networked = mode == 0;
    ctx.car.replayPlayback = mode == 1;
    ctx.car.rpm = 0.0f;
    ctx.car.penaltyPending = false;
    ctx.car.gauges.engineSpeed = 300.0f;
    ctx.ClearFrame();
    instruments.Update();
    // The revs and the penalty are gone by now, so live lights would have been switched off;
    // ClearFrame does not touch `lit`.
    EXPECT_TRUE(ctx.lit["LED182"]);
    EXPECT_TRUE(ctx.lit["LEDFR"]);
    EXPECT_EQ(ctx.clears, (std::vector<int>{kReadout}));  // cleared, not written
    EXPECT_TRUE(ctx.TextsIn(kReadout).empty());
    EXPECT_EQ(ctx.needles.size(), 5u);
    EXPECT_FALSE(ctx.TextsIn(kLcdTarget).empty());
    // An engine speed of 300 rad/s is about 2865 rpm, so the tachometer followed the new state.
    EXPECT_GT(instruments.GetGauge(kGaugeTachometer).value, 2800.0f);
  }
}

TEST_F(CockpitTest, LcdLinesBySessionType) {
  ASSERT_EQ(instruments.Load(), 0);
  ctx.values.sessionPhase = 5;
  ctx.values.bestHolder = "Ann";
  ctx.values.carAhead = "Bo";
  ctx.values.gapAheadSeconds = 1.5f;
  ctx.values.carBehind = "Cy";
  ctx.values.gapBehindLaps = 1;
  ctx.values.bestLap = 60.0f;
  ctx.values.bestSector = 20.0f;
  struct Case {
    int session;
    std::vector<std::string> lines;
  };
  // Names come out in capitals and unset times as dashes. Types 0 and 5 take BEST from the sector
  // time, 20 s, and type 7 from the lap time, 60 s. A gap behind of one lap is shown in laps
  // instead of a time.
  const Case cases[] = {
      {0, {"CURRENT: --:--.---", "SECTOR 1: 00:20.000", "SPLIT: --:--.---", "BEST: 00:20.000 @ ANN"}},
      {5, {"CURRENT: --:--.---", "SECTOR 1: 00:20.000", "SPLIT: --:--.---", "BEST: 00:20.000 @ ANN"}},
      {6, {"CURRENT: --:--.---", "TIME: --:--.---"}},
      {7, {"CURRENT: --:--.---", "BO: -00:01.500", "CY:  +1 LAP", "BEST: 01:00.000 @ ANN"}},
      {8, {"CURRENT: --:--.---"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session);
    ctx.values.sessionType = c.session;
    ctx.ClearFrame();
    instruments.Update();
    EXPECT_EQ(ctx.LcdLines(), c.lines);
    // The face first, at its full size.
    ASSERT_FALSE(ctx.pictures.empty());
    EXPECT_EQ(ctx.pictures[0], (std::pair<int, int>{kLcdTarget, 6}));
  }
  // Lines 25 apart from y 5.
  ctx.values.sessionType = 7;
  ctx.ClearFrame();
  instruments.Update();
  std::vector<float> ys;
  for (const Drawn& d : ctx.drawn) {
    if (d.align == 1 && d.x == CockpitInstruments::kLcdLabelX) ys.push_back(d.y);
  }
  EXPECT_EQ(ys, (std::vector<float>{5.0f, 30.0f, 55.0f, 80.0f}));

  // Another LCD page: no LCD drawn, six passes.
  lcdPage = 1;
  ctx.ClearFrame();
  instruments.Update();
  EXPECT_EQ(ctx.passes.size(), 6u);
  EXPECT_TRUE(ctx.LcdLines().empty());
}

TEST_F(CockpitTest, LcdFaceFollowsThePage) {
  ASSERT_EQ(instruments.Load(), 0);
  // Page 2 alone has the second face; page 1 falls back to the first.
  const int pages[] = {0, 2, 1, 2, 0};
  const int faces[] = {0, 1, 0, 1, 0};
  for (int i = 0; i < 5; ++i) {
    instruments.SetLcdFace(pages[i]);
    EXPECT_EQ(instruments.GetLcdFace(), faces[i]);
    // One frame change for each call, and none made by Load before them.
    ASSERT_EQ(ctx.frames.size(), static_cast<size_t>(i + 1));
    EXPECT_EQ(ctx.frames.back(), (std::pair<std::string, int>{"LCD", faces[i]}));
  }
}

}  // namespace
