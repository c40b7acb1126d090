// The HUD's elements: the grid board, the event introduction, the pit-stop timer, the
// running order, the banners, the driving HUD and the font-colour element.
#include "presentation/hud_elements.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/util/safe_snprintf.h"
#include "presentation/cockpit_gauge.h"
#include "presentation/hud_context.h"
#include "shell/dictionary.h"

namespace {

// Draws the pages, banners and driving instruments of the HUD, each as a HudElement whose Draw
// receives the HudPages it is drawn for. Draw reads the game afresh through HudContext, so an
// element keeps little more than its own timers, counters and noted gaps. Texts given to HudText
// are placed in 1280 x 1024 units, while calls made directly on the context take pixels and are
// scaled first. A Draw that returns 1 reports that the element is over, and 0 that it goes on. The
// Make functions at the end pick the class for an index or game mode.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr int kFont0 = 0, kFont1 = 1, kFont3 = 3;
constexpr int kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2;
constexpr int kSessionRace = 7;
constexpr int kSessionWarmup = 6;
constexpr int kPitStateInStall = 3;
// Text scales (of a font, in 1280 x 1024 units) that keep the pages' texts readable at
// 640 x 480: a page's lines, and the banner's second line.
constexpr float kPageTextScale = 1.1f;
constexpr float kBannerLineScale = 0.9f;

// Goes through a fixed buffer, so a translation has room for 127 characters and the terminator.
std::string Translate(const char* key) {
  char text[128];
  GetDictionary().Translate(key, text, sizeof(text));
  return text;
}

// The cast to unsigned char is required: toupper is undefined for a negative char, which accented
// letters are where char is signed.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Narrower than the test in MakeDrivingHud: modes 1 and 2 get the driving HUD but none of these
// pages.
bool PagesExist(int mode) { return mode == 3 || mode == 4 || mode == 5 || mode == 8; }

// ---------------------------------------------------------------- page 0: grid board

class GridBoard : public HudElement {
 public:
  // The rows' band at the bottom (panel 2) and their layout in 1280 x 1024 units: two
  // columns of two rows; in a column the place right-aligned, the car's icon, its driver's
  // name and the qualifying time right-aligned at the column's end.
  static constexpr int kRowsPanel = 2;
  // With kTimeRight the times end at 24 + 592 = 616 and 664 + 592 = 1256, so the right margin of
  // 1280 equals the left one of 24.
  static constexpr float kColumnX[2] = {24.0f, 664.0f};
  static constexpr float kRowY[2] = {858.0f, 916.0f};
  // Offsets from the column's x, not screen positions. The icon covers 44 to 88, which leaves 12
  // units before the name at 100.
  static constexpr float kPlaceRight = 34.0f, kIconX = 44.0f, kIconSize = 44.0f, kNameX = 100.0f;
  static constexpr float kTimeRight = 592.0f;
  static constexpr float kRowScale = 1.1f;
  static constexpr float kLocationScale = 1.3f, kVenueScale = 1.6f;

  GridBoard() : HudElement(2, 1) {}
  void Start(HudPages&) override { rowPair_ = 0; }
  // Two steps of the counter move the board by one row pair: counter 2 or 3 gives pair 1, so
  // places 3 and 4 rise from the lower row to the upper one and 5 and 6 appear below. The result
  // is 0 at any count, so stepping past the last car does not end the page; the rows just show no
  // car.
  int Advance() override {
    ++counter;
    rowPair_ = counter / 2;
    return 0;
  }
  int Draw(HudPages& hud) override {
    HudContext& ctx = hud.Context();
    hud.HudText(ctx.LocationText().c_str(), 790.0f, 48.0f, kWhite, kAlignRight, kFont1, kLocationScale, kLocationScale);
    hud.HudText(ctx.VenueName().c_str(), 650.0f, 96.0f, kWhite, kAlignRight, kFont1, kVenueScale, kVenueScale);
    // Drawn before the cars so that the band lies behind their texts and icons.
    hud.DrawPanel(kRowsPanel);
    // Places p + 2 and p + 1 on the upper row (the grid's outside spot on the left), p + 4
    // and p + 3 below.
    const int p = 2 * rowPair_;
    // For row pair 1, p is 2: the upper row holds place 4 on the left and 3 on the right, the
    // lower row 6 and 5.
    const struct {
      int place, column, row;
    } spots[4] = {{p + 2, 0, 0}, {p + 1, 1, 0}, {p + 4, 0, 1}, {p + 3, 1, 1}};
    for (const auto& spot : spots) DrawCar(hud, spot.place, kColumnX[spot.column], kRowY[spot.row]);
    return 0;
  }
  int GetRowPair() const { return rowPair_; }

 private:
  // Takes the place counted from 1 and the row's corner in 1280 x 1024 units. An empty spot still
  // shows "--" in the place column, so the row keeps its shape.
  static void DrawCar(HudPages& hud, int place, float x, float y) {
    HudContext& ctx = hud.Context();
    // CarAtPlace counts from 0, the leader, hence the minus one.
    const HudCar car = ctx.CarAtPlace(place - 1);
    char text[64];
    if (car.slot >= 0) {
      SafeSnprintf(text, sizeof(text) - 1, "%d", place);
    } else {
      SafeSnprintf(text, sizeof(text) - 1, "--");
    }
    hud.HudText(text, x + kPlaceRight, y, kWhite, kAlignRight, kFont1, kRowScale, kRowScale);
    // Without a car the remaining fields are only defaults, and the slot could not be used to look
    // up an icon.
    if (car.slot < 0) return;
    const char* icon = hud.GetCarIcon(car.slot);
    if (icon != nullptr) {
      // DrawImage takes pixels, unlike HudText, so position and size are scaled here. Starting 8
      // units above the text, the 44-unit icon reaches from y - 8 to y + 36 and stays clear of the
      // next row, 58 units further down.
      ctx.DrawImage(icon, (x + kIconX) * hud.ScaleX(), (y - 8.0f) * hud.ScaleY(), kIconSize * hud.ScaleX(),
                    kIconSize * hud.ScaleY(), kWhite);
    }
    hud.HudText(Upper(car.name).c_str(), x + kNameX, y, kWhite, kAlignLeft, kFont1, kRowScale, kRowScale);
    // Zero and every negative time are passed on as the one value -1, so that a car without a
    // qualifying time is not given a time of zero.
    FormatLapClock(car.qualifyingTime > 0.0f ? car.qualifyingTime : -1.0f, text, sizeof(text));
    hud.HudText(text, x + kTimeRight, y, kYellow, kAlignRight, kFont1, kRowScale, kRowScale);
  }

  int rowPair_ = 0;
};

// ---------------------------------------------------------------- page 1: event introduction

class EventIntroduction : public HudElement {
 public:
  static constexpr float kTime = 10.0f;
  static constexpr int kSeparators = 16;
  static constexpr char kSeparatorGlyph = '~';  // docs/race-display.md
  static constexpr float kTitleScale = 1.4f;

  EventIntroduction() : HudElement(1, 1) {}
  // Reset here as well as in the member's initialiser, so that the same object can be started
  // again for a full ten seconds.
  void Start(HudPages&) override { timer_ = kTime; }
  int Draw(HudPages& hud) override {
    HudContext& ctx = hud.Context();
    timer_ -= ctx.FrameTime();
    // The test is made after this frame's time is taken off, so the frame that uses up the last of
    // the ten seconds draws nothing.
    if (!(timer_ > 0.0f)) return 1;
    // The event's name serves as the dictionary key, and so does the track's name below.
    hud.HudText(Translate(ctx.EventName().c_str()).c_str(), 640.0f, 50.0f, kWhite, kAlignCentre, kFont0, kTitleScale, kTitleScale);
    const std::string separators(kSeparators, kSeparatorGlyph);
    hud.HudText(separators.c_str(), 640.0f, 90.0f, kWhite, kAlignCentre, kFont3, 1.0f, 1.0f);
    hud.HudText(Translate(ctx.TrackName().c_str()).c_str(), 640.0f, 126.0f, kWhite, kAlignCentre, kFont0, kTitleScale,
                kTitleScale);
    return 0;
  }

 private:
  float timer_ = kTime;
};

// ---------------------------------------------------------------- page 2: pit-stop timer

class PitStopTimer : public HudElement {
 public:
  // Seconds for which the finished stop's time stays on the screen.
  static constexpr float kAfterStop = 4.0f;

  PitStopTimer() : HudElement(0, 1) {}
  // Remembers which car the timer was started for. A negative start or end means that the moment
  // has not come yet, so a clock reading of 0 still counts as a real time.
  void Start(HudPages& hud) override {
    car_ = hud.Context().ViewedCar().slot;
    after_ = kAfterStop;
    stopStart_ = stopEnd_ = -1.0;
  }
  // Runs through three stages: 0.0 until the car is in its stall, a running time while it stands
  // there, then the frozen time for kAfterStop seconds. A stop from clock 100.0 to 112.5 ends up
  // as "PIT STOP 12.5".
  int Draw(HudPages& hud) override {
    HudContext& ctx = hud.Context();
    // The stop times belong to car_ alone, so a change of view or of who drives ends the timer
    // instead of mixing two cars.
    if (ctx.ViewedCar().slot != car_ || !ctx.ViewedCarDrivenHere()) return 1;
    const double now = ctx.SessionClock();
    double shown = 0.0;
    // Once stopEnd_ is set this branch is closed, so a return to the stall during the last seconds
    // does not restart the count.
    if (ctx.ViewedPitState() == kPitStateInStall && stopEnd_ < 0.0) {
      // Taken only on the first frame in the stall; setting it every frame would hold the shown
      // time at zero.
      if (stopStart_ < 0.0) stopStart_ = now;
      shown = now - stopStart_;
    } else if (stopStart_ >= 0.0) {
      // The first frame out of the stall fixes the end. Later frames only run down after_, so the
      // shown time no longer changes.
      if (stopEnd_ < 0.0) stopEnd_ = now;
      after_ -= ctx.FrameTime();
      if (!(after_ > 0.0f)) return 1;
      shown = stopEnd_ - stopStart_;
    }
    const float w = static_cast<float>(ctx.ScreenWidth()), h = static_cast<float>(ctx.ScreenHeight());
    // Sized as a share of the screen: 512 x 128 at 1280 x 1024, which puts the text at (250, 165)
    // inside the image.
    ctx.DrawImage("PitstopTime.tga", 0.0f, 120.0f * hud.ScaleY(), 0.4f * w, 0.125f * h, kWhite);
    char text[48];
    SafeSnprintf(text, sizeof(text) - 1, "PIT STOP %.1f", shown);
    hud.HudText(text, 250.0f, 165.0f, kWhite, kAlignLeft, kFont0, kPageTextScale, kPageTextScale);
    return 0;
  }

 private:
  int car_ = -1;
  float after_ = kAfterStop;
  double stopStart_ = -1.0, stopEnd_ = -1.0;
};

// ---------------------------------------------------------------- page 4: running order

class RunningOrder : public HudElement {
 public:
  // The whole page's limit. With four seconds a group, groups begin at 0, 4, 8 and 12 seconds, so
  // at most four groups, or 12 cars, are seen before it runs out.
  static constexpr float kPageTime = 15.0f;
  static constexpr float kRowPeriod = 4.0f;
  static constexpr int kRows = 3;
  // Size of gaps_, which is indexed by slot. A car with a higher slot is still listed, but without
  // a time gap.
  static constexpr int kMaxCars = 64;
  static constexpr int kRowsPanel = 3;  // behind the rows, below the header's band

  RunningOrder() : HudElement(1, 1) {}
  void Start(HudPages&) override {
    pageTime_ = kPageTime;
    rowTime_ = kRowPeriod;
    group_ = 0;
    // -1 marks a gap that is not known yet. Zero would not do, since it is a valid gap and the
    // leader's own.
    std::fill(std::begin(gaps_), std::end(gaps_), -1.0f);
  }
  int Draw(HudPages& hud) override {
    HudContext& ctx = hud.Context();
    // The page gives way as soon as the letterbox bars begin to show, and it does not run in a
    // network game.
    if (ctx.FaderValue() > 0.0f || ctx.NetworkGame()) return 1;
    pageTime_ -= ctx.FrameTime();
    // Only noted here and returned at the end, so the frame in which the time runs out is still
    // drawn.
    const bool pageOver = !(pageTime_ > 0.0f);
    const int cars = ctx.CarCount();
    // Must come before the rows, which read the gaps noted here. It covers the whole field and not
    // just the visible group, so a later group's gaps are ready when its turn comes.
    NoteGaps(ctx, cars);

    rowTime_ -= ctx.FrameTime();
    if (!(rowTime_ > 0.0f)) {
      rowTime_ = kRowPeriod;
      // The flag was set by the previous frame's drawing: once the group with the last car has had
      // its four seconds, the page ends rather than starting over.
      if (lastGroupShown_) return 1;
      ++group_;
      // The last group is (cars - 1) / kRows: 10 cars give 3, whose only row is position 9. If the
      // field shrinks meanwhile, the group wraps back to the leaders.
      if (group_ > (cars - 1) / kRows) group_ = 0;
    }
    DrawHeader(hud, cars);
    hud.DrawPanel(kRowsPanel);
    lastGroupShown_ = false;
    for (int row = 0; row < kRows; ++row) {
      const int position = kRows * group_ + row;
      const HudCar car = ctx.CarAtPlace(position);
      // A place without a car ends the list, even when CarCount promises more. An empty field
      // therefore also closes after one period.
      if (car.slot < 0) {
        lastGroupShown_ = true;
        break;
      }
      DrawRow(hud, row, position, car);
      // Needed when the last car fills the third row: with 9 cars, position 8 ends group 2 and no
      // empty place follows to set the flag.
      if (position == cars - 1) lastGroupShown_ = true;
    }
    return pageOver ? 1 : 0;
  }
  int GetGroup() const { return group_; }

 private:
  // Fills in each car's gap to the leader once and then keeps it, so the figures stay steady while
  // the page is up.
  void NoteGaps(HudContext& ctx, int cars) {
    const HudCar leader = ctx.CarAtPlace(0);
    if (leader.slot < 0) return;
    for (int i = 0; i < cars; ++i) {
      const HudCar car = ctx.CarAtPlace(i);
      if (car.slot < 0 || car.slot >= kMaxCars || gaps_[car.slot] >= 0.0f) continue;
      // Both times are from the last line crossing, so they can only be compared on equal lap
      // counts. A car yet to follow the leader over the line waits for a later frame: crossings at
      // 300.0 and 301.5 give 1.5.
      if (car.lapsCompleted == leader.lapsCompleted) gaps_[car.slot] = car.raceTime - leader.raceTime;
    }
  }
  void DrawHeader(HudPages& hud, int cars) {
    HudContext& ctx = hud.Context();
    DisplayCarValues values;
    ctx.ViewedCarValues(&values);
    // The first match wins: a pending penalty hides a caution, and a caution hides the blue flag.
    // Green is what remains.
    const char* flag = values.penaltyPending ? "FlagBK.tga"
                       : ctx.CautionOut()    ? "FlagYL.tga"
                       : ctx.BlueFlag()      ? "FlagBL.tga"
                                             : "FlagGN.tga";
    ctx.DrawImage(flag, 16.0f * hud.ScaleX(), 40.0f * hud.ScaleY(), 96.0f * hud.ScaleX(), 96.0f * hud.ScaleY(), kWhite);
    ctx.DrawImage("icon.tga", 120.0f * hud.ScaleX(), 40.0f * hud.ScaleY(), 96.0f * hud.ScaleX(), 96.0f * hud.ScaleY(),
                  kWhite);
    hud.HudText(ctx.ViewedCar().name.c_str(), 240.0f, 59.0f, kWhite, kAlignLeft, kFont1, kPageTextScale, kPageTextScale);
    char lap[32], text[64];
    FormatDisplayValue(DisplayValue::kLastLapTime, values, lap, sizeof(lap));
    SafeSnprintf(text, sizeof(text) - 1, "PREV LAP %s", lap);
    hud.HudText(text, 224.0f, 93.0f, kWhite, kAlignLeft, kFont1, kPageTextScale, kPageTextScale);
    // A place of 0 or less means none has been given, shown as "POS -/20" in a field of 20.
    if (values.place > 0) {
      SafeSnprintf(text, sizeof(text) - 1, "POS %d/%d", values.place, cars);
    } else {
      SafeSnprintf(text, sizeof(text) - 1, "POS -/%d", cars);
    }
    hud.HudText(text, 208.0f, 126.0f, kWhite, kAlignLeft, kFont1, kPageTextScale, kPageTextScale);
  }
  // The position counts from 0 and is printed plus one. The caller has already checked that the
  // car has a slot, so gaps_ needs only the upper bound tested here.
  void DrawRow(HudPages& hud, int row, int position, const HudCar& car) {
    HudContext& ctx = hud.Context();
    const float y = 180.0f + 80.0f * static_cast<float>(row);  // rows of docs/race-display.md
    char text[64];
    SafeSnprintf(text, sizeof(text) - 1, "%d", position + 1);
    hud.HudText(text, 60.0f, y, kWhite, kAlignRight, kFont1, kPageTextScale, kPageTextScale);
    hud.HudText(Upper(car.name).c_str(), 80.0f, y, kWhite, kAlignLeft, kFont1, kPageTextScale, kPageTextScale);
    if (position == 0) return;
    const HudCar leader = ctx.CarAtPlace(0);
    // Lap counts are read now, whereas the gap may have been noted seconds ago. With the leader on
    // 12 laps and the car on 10, the row shows "+2 LAPS" whatever gap was stored.
    const int lapsDown = leader.lapsCompleted - car.lapsCompleted;
    const float gap = car.slot < kMaxCars ? gaps_[car.slot] : -1.0f;
    // On the leader's lap but with no gap noted, the row shows place and name only.
    if (lapsDown <= 0 && gap < 0.0f) return;
    FormatRunningOrderGap(gap, lapsDown > 0 ? lapsDown : 0, text, sizeof(text));
    hud.HudText(text, 500.0f, y, kYellow, kAlignRight, kFont1, kPageTextScale, kPageTextScale);
  }

  float pageTime_ = kPageTime;
  float rowTime_ = kRowPeriod;
  int group_ = 0;
  bool lastGroupShown_ = false;
  float gaps_[kMaxCars] = {};
};

// ---------------------------------------------------------------- banners

class Banner : public HudElement {
 public:
  // Keeps the pointer and not a copy, so the caption must outlive the banner; the factory passes
  // string literals.
  explicit Banner(const char* caption) : HudElement(0, 0), caption_(caption) {}
  bool UsesPanel() const override { return false; }
  int Draw(HudPages& hud) override {
    HudContext& ctx = hud.Context();
    const float v = ctx.FaderValue();
    // Returns 0 and not 1 while the fader is closed: the banner is merely hidden and shows again
    // when the bars come back.
    if (!(v > 0.0f)) return 0;
    // The bar's height in 1280 x 1024 units. A fraction of 0.125 gives 128, so the caption sits at
    // 78 and the second line at 28, both moving with the bar.
    const float y = 1024.0f * ctx.BarFraction();
    hud.HudText(Translate(caption_).c_str(), 1180.0f, y - 50.0f, kWhite, kAlignRight, kFont0, kPageTextScale, kPageTextScale);
    if (hud.GetBannerLine() != nullptr) {
      hud.HudText(hud.GetBannerLine(), 640.0f, y - 100.0f, kWhite, kAlignCentre, kFont0, kBannerLineScale, kBannerLineScale);
    }
    // Squaring makes the logo come in slowly and then faster. At a fader value of 0.5 it has a
    // quarter of its size and an alpha of 63; the clamp keeps the alpha within its eight bits.
    const float v2 = std::clamp(v * v, 0.0f, 1.0f);
    const uint32_t alpha = static_cast<uint32_t>(255.0f * v2);
    ctx.DrawLogo(0.0f, 0.0f, static_cast<float>(ctx.ScreenHeight()) / 3.0f * v2, alpha << 24 | 0xFFFFFFu);
    return 0;
  }

 private:
  const char* caption_;
};

// ---------------------------------------------------------------- the driving HUD

// The gauges of the cluster in 1280 x 1024 units from its corner (20, 704).
struct ClusterGauge {
  // Index into kGaugeScales, and the number handed to UpdateGauge.
  int gauge;
  const char* dial;
  float x, y;
};
constexpr float kClusterX = 20.0f, kClusterY = 704.0f;
constexpr ClusterGauge kCluster[] = {
    {kGaugeTachometer, "TAC_01.tga", 0.0f, 0.0f},
    {kGaugeFuelPressure, "FUEL_01.tga", 256.0f, 0.0f},
    {kGaugeWaterTemp, "WATERTEMP_01.tga", 256.0f, 128.0f},
    {kGaugeOilPressure, "OILPRESS_01.tga", 384.0f, 0.0f},
    {kGaugeOilTemp, "OILTEMP_01.tga", 384.0f, 128.0f},
};

// Receives the finished gauge from UpdateGauge and passes it to the context together with the
// image and corner it was made with. It keeps references and pointers only, and lives for one
// gauge of one frame.
class LayerTarget : public GaugeTarget {
 public:
  LayerTarget(HudContext& ctx, const char* dial, float x, float y) : ctx_(ctx), dial_(dial), x_(x), y_(y) {}
  // Left empty because DrawGauge, called for the needle, draws the dial as well; drawing here too
  // would paint it twice.
  void DrawDial(const CockpitGauge&) override {}
  void DrawNeedle(const CockpitGauge& gauge) override { ctx_.DrawGauge(gauge, dial_, "NEEDLE_01.tga", x_, y_); }

 private:
  HudContext& ctx_;
  const char* dial_;
  float x_, y_;
};

// One line of a read-out block: a label and its value (either may be empty).
struct ReadoutLine {
  std::string label, value;
};

class DrivingHud : public HudElement {
 public:
  // The read-outs' text scale (of the font, in 1280 x 1024 units): a 5 x 7 glyph is 2 pixels
  // a dot at 640 x 480 and grows with the window.
  static constexpr float kReadoutScale = 4.0f / 3.0f;
  static constexpr float kGearScale = 2.0f;
  // Margins in 1280 x 1024 units: the blocks' distance from the window's edges, the backing's
  // padding around the texts and the space between a label and its value.
  static constexpr float kEdge = 8.0f, kPadding = 8.0f, kLabelGap = 12.0f;
  // The backing keeps the white and yellow texts readable on sky and asphalt alike.
  static constexpr uint32_t kBacking = 0xB0000000u;

  DrivingHud() : HudElement(0, 4) {}
  bool UsesPanel() const override { return false; }
  int Draw(HudPages& hud) override {
    HudContext& ctx = hud.Context();
    DisplayCarValues car;
    ctx.ViewedCarValues(&car);
    // Comes before the cockpit test, since the timing and status blocks are wanted in every view.
    DrawBlocks(hud, car);
    // In the cockpit view the dashboard's own instruments show the gauges, gear and speed;
    // the cluster drawn over them would cover them.
    if (ctx.CameraCockpit()) return 0;
    GaugeReadings readings;
    float revLimit = 0.0f, speed = 0.0f;
    ctx.ViewedGauges(&readings, &revLimit, &speed);
    DrawGauges(hud, readings);
    const float rpm = GaugeReading(kGaugeTachometer, readings);
    // Level 3 turns the gear letter red; lower levels leave it yellow.
    const bool red = ShiftLightLevel(rpm, revLimit) == 3;
    const char gear[2] = {GearLetter(car.gear), '\0'};
    hud.HudText(gear, kClusterX + 128.0f, kClusterY + 170.0f, red ? kRed : kYellow, kAlignCentre, kFont0, kGearScale,
                kGearScale);
    char text[48];
    SafeSnprintf(text, sizeof(text) - 1, "%d %s", SpeedForDisplay(speed, false), Translate("mph").c_str());
    hud.HudText(text, kClusterX + 320.0f, kClusterY + 270.0f, kWhite, kAlignCentre, kFont0, kReadoutScale,
                kReadoutScale);
    return 0;
  }

 private:
  // Builds each gauge anew every frame, so a change of window size needs no extra handling.
  static void DrawGauges(HudPages& hud, const GaugeReadings& readings) {
    for (const ClusterGauge& g : kCluster) {
      const GaugeScale& scale = kGaugeScales[g.gauge];
      CockpitGauge gauge;
      gauge.startAngle = scale.startAngle;
      gauge.endAngle = scale.endAngle;
      // The tachometer is twice the size of the others. Its needle is 16 x 204.8 units, while
      // theirs come to 6.4 x 40.96.
      const float size = g.gauge == kGaugeTachometer ? 256.0f : 128.0f;
      const float needleScale = g.gauge == kGaugeTachometer ? 1.0f : 0.4f;
      // Half the dial's size, measured from the dial's own corner. DrawGauge doubles the centre to
      // get the size of the face, so the two must stay in step.
      gauge.centreX = size / 2.0f * hud.ScaleX();
      gauge.centreY = size / 2.0f * hud.ScaleY();
      gauge.needleWidth = 16.0f * needleScale * hud.ScaleX();
      gauge.needleHeight = size * 0.8f * needleScale * hud.ScaleY();
      LayerTarget target(hud.Context(), g.dial, (kClusterX + g.x) * hud.ScaleX(), (kClusterY + g.y) * hud.ScaleY());
      UpdateGauge(g.gauge, &gauge, &target, readings);
    }
  }
  // Formats both halves from the same car values, so a label such as the name of the car ahead
  // belongs to the gap beside it.
  static ReadoutLine Line(const DisplayCarValues& car, DisplayValue label, DisplayValue value) {
    char text[64];
    ReadoutLine line;
    FormatDisplayValue(label, car, text, sizeof(text));
    line.label = text;
    FormatDisplayValue(value, car, text, sizeof(text));
    line.value = text;
    return line;
  }
  // A block of lines at the window's left or right edge from its top: labels white and
  // right-aligned, values yellow and left-aligned after them, on a dark backing. The block
  // is measured as drawn, so it fits its texts at every window size. Returns its bottom
  // in pixels.
  static float DrawBlock(HudPages& hud, const std::vector<ReadoutLine>& lines, bool atRightEdge) {
    // A bottom of 0 leaves the maximum taken by DrawBlocks unaffected.
    if (lines.empty()) return 0.0f;
    HudContext& ctx = hud.Context();
    const float sx = kReadoutScale * hud.ScaleX(), sy = kReadoutScale * hud.ScaleY();
    float labelWidth = 0.0f, valueWidth = 0.0f, lineHeight = 0.0f;
    // First pass: the widest label and value must be known before the backing, which is drawn
    // first, can be sized.
    for (const ReadoutLine& line : lines) {
      float w = 0.0f, h = 0.0f;
      ctx.MeasureText(kFont0, line.label.c_str(), sx, sy, &w, &h);
      labelWidth = std::max(labelWidth, w);
      lineHeight = std::max(lineHeight, h);
      ctx.MeasureText(kFont0, line.value.c_str(), sx, sy, &w, &h);
      valueWidth = std::max(valueWidth, w);
      lineHeight = std::max(lineHeight, h);
    }
    const float pad = kPadding * hud.ScaleY(), gap = kLabelGap * hud.ScaleX();
    const float step = lineHeight + pad / 2.0f;
    const float width = labelWidth + gap + valueWidth + 2.0f * pad;
    // One gap fewer than there are lines, plus padding above and below. Three lines of height 20
    // with a pad of 8 step by 24 and give 72 - 4 + 16 = 84.
    const float height = step * static_cast<float>(lines.size()) - pad / 2.0f + 2.0f * pad;
    const float edge = kEdge * hud.ScaleX();
    // Placed by its right side: a block 168 wide on a 1280 window with an edge of 8 starts at
    // 1104.
    const float x0 = atRightEdge ? static_cast<float>(ctx.ScreenWidth()) - edge - width : edge;
    const float y0 = kEdge * hud.ScaleY();
    ctx.DrawPanel(x0, y0, x0 + width, y0 + height, kBacking);
    const float labelRight = x0 + pad + labelWidth, valueLeft = labelRight + gap;
    float y = y0 + pad;
    for (const ReadoutLine& line : lines) {
      float w = 0.0f, h = 0.0f;
      // Measured again because each label's own width is needed to end it at labelRight.
      ctx.MeasureText(kFont0, line.label.c_str(), sx, sy, &w, &h);
      if (!line.label.empty()) ctx.DrawText(kFont0, line.label.c_str(), labelRight - w, y, kWhite, sx, sy);
      if (!line.value.empty()) ctx.DrawText(kFont0, line.value.c_str(), valueLeft, y, kYellow, sx, sy);
      y += step;
    }
    return y0 + height;
  }
  // Chooses the lines by session type. A type above 7 gets no timing block, only the status block.
  static void DrawBlocks(HudPages& hud, const DisplayCarValues& car) {
    using V = DisplayValue;
    // The timing block at the right edge, by session.
    std::vector<ReadoutLine> timing;
    if (car.sessionType <= 5) {
      timing.push_back(Line(car, V::kPositionLabel, V::kPosition));
      timing.push_back(Line(car, V::kBestLapLabel, V::kBestLapTime));
      timing.push_back(Line(car, V::kSectorLabel, V::kSectorBest));
      char holder[64];
      FormatDisplayValue(V::kLeaderName, car, holder, sizeof(holder));
      // The leader's name stands in the value column without a label, under the best sector.
      timing.push_back({"", holder});
    } else if (car.sessionType == kSessionWarmup) {
      timing.push_back(Line(car, V::kTimeLabel, V::kSessionTimeLeft));
    } else if (car.sessionType == kSessionRace) {
      timing.push_back(Line(car, V::kPositionLabel, V::kPosition));
      timing.push_back(Line(car, V::kCarAhead, V::kGapAhead));
      timing.push_back(Line(car, V::kCarBehind, V::kGapBehind));
    }
    // The status block at the left edge.
    std::vector<ReadoutLine> status;
    status.push_back(Line(car, V::kLapLabel, V::kLap));
    status.push_back(Line(car, V::kCurrentLapLabel, V::kCurrentLapTime));
    if (car.sessionType <= 5) status.push_back(Line(car, V::kSplitLabel, V::kSplit));
    status.push_back(Line(car, V::kFuelLabel, V::kFuel));
    if (car.sessionType == kSessionWarmup) status.push_back(Line(car, V::kTimeLabel, V::kSessionTimeLeft));
    const float bottom = std::max(DrawBlock(hud, timing, true), DrawBlock(hud, status, false));
    // Only ever raises the stored bottom, so a lower overlay that has already reported its own is
    // not overwritten.
    hud.SetTopOverlayBottom(std::max(hud.GetTopOverlayBottom(), bottom));
  }
};

// ---------------------------------------------------------------- font colour

class FontColour : public HudElement {
 public:
  FontColour() : HudElement(4, 0) {}
  bool UsesPanel() const override { return false; }
  // Draws nothing itself; it sets the colour on font 0, which is shared with whatever else uses
  // that font.
  int Draw(HudPages& hud) override {
    hud.Context().SetFontColour(0, 0xFFFF00u);
    return 0;
  }
};

}  // namespace

// The mode is tested before the index, so every page is null outside the modes of PagesExist.
// Index 3 has no page here and falls to the default.
std::unique_ptr<HudElement> MakeHudPage(int index, int gameMode) {
  if (!PagesExist(gameMode)) return nullptr;
  switch (index) {
    case 0:
      return std::make_unique<GridBoard>();
    case 1:
      return std::make_unique<EventIntroduction>();
    case 2:
      return std::make_unique<PitStopTimer>();
    case 4:
      return std::make_unique<RunningOrder>();
    default:
      return nullptr;
  }
}

// Takes no game mode: the banners exist in all of them.
std::unique_ptr<HudElement> MakeHudBanner(int index) {
  switch (index) {
    case 0:
      return std::make_unique<Banner>("INSTANT REPLAY");
    case 1:
      return std::make_unique<Banner>("DEMO MODE - Press 'ESC' to exit");
    default:
      return nullptr;
  }
}

// Variant 0 is the only one built; any other gives null whatever the mode.
std::unique_ptr<HudElement> MakeDrivingHud(int variant, int gameMode) {
  const bool modeHasHud = (gameMode >= 1 && gameMode <= 5) || gameMode == 8;
  return variant == 0 && modeHasHud ? std::make_unique<DrivingHud>() : nullptr;
}

std::unique_ptr<HudElement> MakeFontColourElement() { return std::make_unique<FontColour>(); }

// Laps take precedence over seconds, so the caller may pass the unknown gap of -1 for a lapped
// car.
void FormatRunningOrderGap(float seconds, int laps, char* out, size_t n) {
  // Without this, n - 1 would wrap round to a huge size.
  if (n == 0) return;
  if (laps > 0) {
    SafeSnprintf(out, n - 1, "+%d %s", laps, laps == 1 ? "LAP" : "LAPS");
  } else if (seconds >= 60.0f) {
    int minutes = 0;
    float rest = 0.0f;
    // 65.25 seconds split into 1 and 5.25 and print as "+1:05.250"; the width of six keeps the
    // leading zero.
    SplitMinutesSeconds(seconds, &minutes, &rest);
    SafeSnprintf(out, n - 1, "+%d:%06.3f", minutes, static_cast<double>(rest));
  } else {
    SafeSnprintf(out, n - 1, "+%.3f", static_cast<double>(seconds));
  }
}
