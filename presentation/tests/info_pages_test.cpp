// The in-race info pages on a recording context: the rows of each page, the place window of
// Current Positions, the tyre bars and temperatures, the pit-menu selection, and the pages'
// lifecycle in the display (the letterbox bars, a window that cannot be made).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "presentation/info_pages.h"
#include "presentation/onscreen.h"
#include "presentation/tests/recording_info_context.h"

namespace {

using info_test::Field;
using info_test::Rect;
using info_test::RecordingInfoContext;
using info_test::TextCall;

// ---------------------------------------------------------------- rows and texts

TEST(InfoPages, VehicleAndLapPagesWriteTheirLabelsAndValues) {
  // The recording context keeps what a page asks to have drawn. Row(n) gives the texts of row n
  // joined by "|", so a label and its value are checked together in drawing order.
  RecordingInfoContext ctx;
  // The unit goes through the dictionary: the capitals of "100 MPH" below come from this entry.
  ctx.dictionary["mph"] = "MPH";
  ctx.values.present = true;
  ctx.values.place = 3;
  ctx.values.gear = 4;
  ctx.values.lastLap = 61.5f;
  ctx.values.sessionType = 7;
  ctx.values.raceLength = 10;
  ctx.values.sessionPhase = 5;
  ctx.values.lapsCompleted = 2;
  ctx.speed = 44.704f;  // 100 mph
  ctx.rpm = 8700.0f;    // 0.967 of the limit: level 2
  VehicleInfoPage vehicle(ctx);
  ASSERT_EQ(vehicle.Load(), 0);
  // The window's row count is already known when Load returns, before any Step has drawn.
  EXPECT_EQ(ctx.lastRows, 6);
  vehicle.Step();
  EXPECT_EQ(ctx.Row(0), "Vehicle Information");
  EXPECT_EQ(ctx.rowTexts[0].colour, InfoPage::kTitleColour);
  EXPECT_EQ(ctx.Row(2), "Speed:|100 MPH");
  EXPECT_EQ(ctx.Row(3), "Gear:|4");
  const TextCall* label = ctx.Find("Speed:");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->align, 1);
  EXPECT_FLOAT_EQ(label->x, 0.35f);
  EXPECT_EQ(label->colour, InfoPage::kYellow);
  EXPECT_EQ(ctx.Find("4")->colour, InfoPage::kWhite);
  // The gear turns red at the last shift light.
  ctx.ClearFrame();
  ctx.rpm = 8900.0f;
  vehicle.Step();
  EXPECT_EQ(ctx.Find("4")->colour, InfoPage::kRed);
  // rfind with position 0 is a prefix test: the row must begin with the label, and the flag text
  // after it is left open.
  EXPECT_EQ(ctx.Row(5).rfind("Flags:|", 0), 0u);

  // Both pages draw into the same context, so the vehicle page's texts have to go before Row can
  // be read for the lap page.
  ctx.ClearFrame();
  LapInfoPage lap(ctx);
  ASSERT_EQ(lap.Load(), 0);
  EXPECT_EQ(ctx.lastRows, 5);
  lap.Step();
  // In session type 7 the lap being driven is shown: 2 laps completed give lap 3, against the full
  // length of 10.
  EXPECT_EQ(ctx.Row(1), "Lap:|3/10");
  EXPECT_EQ(ctx.Row(3), "Last Lap Time:|01:01.500");
  // No best lap was put into the values, so the page writes dashes in place of a time.
  EXPECT_EQ(ctx.Row(4), "Best Lap Time:|--:--.---");
  EXPECT_FLOAT_EQ(ctx.Find("Lap:")->x, 0.65f);
  EXPECT_FLOAT_EQ(ctx.Find("3/10")->x, 0.675f);
  // Qualifying counts the laps completed instead.
  ctx.ClearFrame();
  ctx.values.sessionType = 5;
  lap.Step();
  // In session type 5 the 2 completed laps stand unchanged and the length loses one, so the same
  // 10 reads as 9.
  EXPECT_EQ(ctx.Row(1), "Lap:|2/9");
}

// ---------------------------------------------------------------- Current Positions

TEST(InfoPages, CurrentPositionsRowsAndPlaceWindow) {
  // rows counts the title too, while first and last are the places expected at the top and bottom
  // of the list.
  struct Case {
    const char* name;
    int cars;
    bool network;
    int viewedPlace;
    int rows;
    int first, last;
  };
  // At most seven places are listed, centred on the viewed car where the field allows: place 20
  // gives 20 - 3 = 17 to 20 + 3 = 23. At either end the window slides back inside the field, so
  // the leader sees 1 to 7 and the last of 30 sees 24 to 30. A network game keeps all 8 rows even
  // with three cars, and the spare ones stay empty.
  const Case cases[] = {
      {"five cars", 5, false, 3, 6, 1, 5},
      {"place 20 of 30", 30, false, 20, 8, 17, 23},
      {"leader of 30", 30, false, 1, 8, 1, 7},
      {"last of 30", 30, false, 30, 8, 24, 30},
      {"six cars", 6, false, 6, 7, 1, 6},
      {"seven cars", 7, false, 7, 8, 1, 7},
      {"network game of 3", 3, true, 2, 8, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingInfoContext ctx;
    ctx.cars = Field(c.cars);
    ctx.network = c.network;
    // Slots count from 0 and the field starts in slot order, so place 20 is slot 19, written below
    // as "29 Driver19".
    ctx.viewedSlot = c.viewedPlace - 1;
    ctx.values.sessionPhase = 5;
    PositionsPage page(ctx);
    ASSERT_EQ(page.Load(), 0);
    EXPECT_EQ(page.GetRowCount(), c.rows);
    page.Step();
    std::vector<int> places;
    for (const TextCall& t : ctx.rowTexts) {
      // The place cells are the texts with align 1. stoi skips the leading blank of " 1." and
      // stops at the dot; a title with that alignment would make it throw.
      if (t.align == 1) places.push_back(std::stoi(t.text));
    }
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places.front(), c.first);
    EXPECT_EQ(places.back(), c.last);
    // With both ends right, the count shows that no place is missing or doubled: 17 to 23 must
    // give 7 cells.
    EXPECT_EQ(static_cast<int>(places.size()), c.last - c.first + 1);
    // The viewed car in green, the others white.
    char viewed[64];
    std::snprintf(viewed, sizeof(viewed), "%d Driver%d", 10 + c.viewedPlace - 1, c.viewedPlace - 1);
    ASSERT_NE(ctx.Find(viewed), nullptr);
    EXPECT_EQ(ctx.Find(viewed)->colour, InfoPage::kGreen);
    EXPECT_EQ(ctx.Find(viewed)->align, 0);
    for (const TextCall& t : ctx.rowTexts) {
      if (t.align == 0 && t.text != viewed) {
        EXPECT_EQ(t.colour, InfoPage::kWhite) << t.text;
      }
    }
  }
}

TEST(InfoPages, CurrentPositionsBeforeGreenAndBothPlaceSources) {
  RecordingInfoContext ctx;
  ctx.cars = Field(4);
  // In phase 4 the page writes its title and no cars; the list appears once the phase is 5 below.
  ctx.values.sessionPhase = 4;
  PositionsPage page(ctx);
  ASSERT_EQ(page.Load(), 0);
  page.Step();
  ASSERT_EQ(ctx.rowTexts.size(), 1u);
  EXPECT_EQ(ctx.Row(0), "Current Positions");

  // Places changed this lap: slot 3 now leads, its previous place was 4. Without the switch
  // the rows list cars by previous place; with it the place table gives them.
  ctx.values.sessionPhase = 5;
  // Only the current places are swapped. The previous places stay as the field was built, which is
  // what lets the two sources disagree.
  ctx.cars[3].place = 1;
  ctx.cars[0].place = 4;
  // The table is indexed by place - 1 and holds slots: place 1 is slot 3 and place 4 is slot 0.
  ctx.placeTable = {3, 1, 2, 0};
  ctx.ClearFrame();
  page.Step();
  EXPECT_EQ(ctx.Row(1), " 1.|10 Driver0");
  EXPECT_EQ(ctx.Row(4), " 4.|13 Driver3");
  // Nothing but this switch changes between the two frames, so the new order can come only from
  // the place table.
  ctx.fidelity = true;
  ctx.ClearFrame();
  page.Step();
  EXPECT_EQ(ctx.Row(1), " 1.|13 Driver3");
  EXPECT_EQ(ctx.Row(4), " 4.|10 Driver0");
}

TEST(InfoPages, FirstPlaceSettlesOrGivesUp) {
  // Half the window is taken off the place: 20 - 6 / 2 = 17, which needs no shift in a field of
  // 30.
  EXPECT_EQ(PositionsPage::FirstPlace(20, 6, 30), 17);
  EXPECT_EQ(PositionsPage::FirstPlace(0, 6, 30), 1);  // no place: shifted up to 1
  EXPECT_EQ(PositionsPage::FirstPlace(3, 6, 6), 1);   // the field fits
  // A place far outside the field needs more than 51 shifts.
  EXPECT_EQ(PositionsPage::FirstPlace(200, 6, 30), 0);
  // -100 - 3 = -103 lies 104 places below 1, so the search ends with 0, a value that is no place.
  EXPECT_EQ(PositionsPage::FirstPlace(-100, 6, 30), 0);
}

// ---------------------------------------------------------------- Tire Information

TEST(InfoPages, TyreWearBarsAndTemperatures) {
  struct Case {
    float wear;
    float fill;
    uint32_t colour;
  };
  // The fill runs linearly from 0 at a wear of 0.6875 to 1 at 1.0: for 0.9 it is (0.9 - 0.6875) /
  // 0.3125 = 0.68. The last two cases lie outside that range and are held at 0 and 1.
  const Case wear[] = {{1.0f, 1.0f, InfoPage::kGreen},
                       {0.9f, 0.68f, InfoPage::kYellow},
                       {0.8f, 0.36f, InfoPage::kRed},
                       {0.6875f, 0.0f, InfoPage::kRed},
                       {0.5f, 0.0f, InfoPage::kRed},
                       {1.2f, 1.0f, InfoPage::kGreen}};
  for (const Case& c : wear) {
    SCOPED_TRACE(c.wear);
    EXPECT_NEAR(TyreInfoPage::WearFill(c.wear), c.fill, 1e-5f);
    // An empty bar has no width, so its colour is not checked.
    if (c.fill > 0.0f) {
      EXPECT_EQ(TyreInfoPage::WearColour(TyreInfoPage::WearFill(c.wear)), c.colour);
    }
  }
  struct Temperature {
    float kelvin;
    bool fahrenheit;
    int shown;
    uint32_t colour;
  };
  // 393.16 K is about 120 C, or 120 * 1.8 + 32 = 248 F. The colour depends on the kelvin value
  // alone, so it is the same in both units. 392.5 K is about 119.35 C: it shows as 119 and is
  // still white, just short of the yellow.
  const Temperature temps[] = {{393.16f, false, 120, InfoPage::kYellow}, {443.16f, false, 170, InfoPage::kRed},
                               {393.16f, true, 248, InfoPage::kYellow},  {373.16f, false, 100, InfoPage::kWhite},
                               {443.16f, true, 338, InfoPage::kRed},     {392.5f, false, 119, InfoPage::kWhite}};
  for (const Temperature& t : temps) {
    SCOPED_TRACE(t.kelvin);
    EXPECT_EQ(TyreInfoPage::TemperatureShown(t.kelvin, t.fahrenheit), t.shown);
    EXPECT_EQ(TyreInfoPage::TemperatureColour(t.kelvin), t.colour);
  }
}

TEST(InfoPages, TyrePageShowsWearAndTemperaturesOnlyForTheOwnCar) {
  RecordingInfoContext ctx;
  const float wear[4] = {1.0f, 0.9f, 0.8f, 0.6875f};
  // The loop stops at three so that the fourth tyre keeps exists unset; its wear value is never
  // handed over.
  for (int i = 0; i < 3; ++i) {
    ctx.tyres[i].exists = true;
    ctx.tyres[i].wear = wear[i];
    ctx.tyres[i].kelvin[0] = 393.16f;
    ctx.tyres[i].kelvin[1] = 443.16f;
    ctx.tyres[i].kelvin[2] = 300.0f;
  }
  TyreInfoPage page(ctx);
  ASSERT_EQ(page.Load(), 0);
  EXPECT_EQ(ctx.lastRows, 8);
  page.Step();
  EXPECT_EQ(ctx.Row(0), "Tire Information");
  ASSERT_EQ(ctx.pictures.size(), 1u);
  EXPECT_EQ(ctx.pictures[0], TyreInfoPage::kPicture);
  // Wheel 3 does not exist: three bars, nine temperatures.
  ASSERT_EQ(ctx.bars.size(), 3u);
  // Positions are fractions of the window, which this context places at x 0, y 100 with a size of
  // 1280 by 240. The first bar's y is therefore 100 + 0.52 * 240 = 224.8.
  EXPECT_FLOAT_EQ(ctx.bars[0].x, 0.08f * 1280.0f);
  EXPECT_FLOAT_EQ(ctx.bars[0].y, 100.0f + 0.52f * 240.0f);
  EXPECT_FLOAT_EQ(ctx.bars[0].w, 0.347f * 1280.0f);
  EXPECT_EQ(ctx.bars[0].colour, InfoPage::kGreen);
  EXPECT_FLOAT_EQ(ctx.bars[1].x, 0.577f * 1280.0f);
  EXPECT_EQ(ctx.bars[1].colour, InfoPage::kYellow);
  EXPECT_FLOAT_EQ(ctx.bars[2].y, 100.0f + 0.95f * 240.0f);
  // A wear of 0.8 fills 0.36 of the bar, about 159.9 of 444.2 wide. The tolerance takes up the
  // float rounding of the fill.
  EXPECT_NEAR(ctx.bars[2].w, 0.347f * 1280.0f * 0.36f, 0.01f);
  EXPECT_EQ(ctx.bars[2].colour, InfoPage::kRed);
  ASSERT_EQ(ctx.texts.size(), 9u);
  EXPECT_EQ(ctx.texts[0].text, "120");
  EXPECT_EQ(ctx.texts[0].colour, InfoPage::kYellow);
  EXPECT_EQ(ctx.texts[1].text, "170");
  EXPECT_EQ(ctx.texts[1].colour, InfoPage::kRed);
  EXPECT_EQ(ctx.texts[2].colour, InfoPage::kWhite);
  // The temperatures come wheel by wheel, three to a wheel: index 1 is the first wheel's second
  // reading, one column step of 0.145 to the right, and index 3 starts the second wheel.
  EXPECT_FLOAT_EQ(ctx.texts[1].x, (0.109f + 0.145f) * 1280.0f);
  EXPECT_FLOAT_EQ(ctx.texts[3].x, 0.6f * 1280.0f);

  // US units.
  ctx.ClearFrame();
  ctx.values.usUnits = true;
  page.Step();
  EXPECT_EQ(ctx.texts[0].text, "248");

  // Another car: full green bars and no temperatures.
  ctx.ClearFrame();
  // The worn tyres stay staged, so full bars here show that the wear is withheld and not merely
  // absent.
  ctx.drivenHere = false;
  page.Step();
  ASSERT_EQ(ctx.bars.size(), 3u);
  for (const Rect& bar : ctx.bars) {
    EXPECT_FLOAT_EQ(bar.w, 0.347f * 1280.0f);
    EXPECT_EQ(bar.colour, InfoPage::kGreen);
  }
  EXPECT_TRUE(ctx.texts.empty());
}

// ---------------------------------------------------------------- Pitstop Adjustments

TEST(InfoPages, PitMenuSelectionSkipsUnavailableItemsAndWraps) {
  RecordingInfoContext ctx;
  // Items 0, 3 and 11 offer choices.
  ctx.choices[0] = 2;
  ctx.choices[3] = 5;
  ctx.choices[11] = 3;
  PitAdjustmentsPage page(ctx);
  ASSERT_EQ(page.Load(), 0);
  // One title row and twelve items, which puts item n on row n + 1.
  EXPECT_EQ(ctx.lastRows, 13);
  struct Step {
    PitMenuControl control;
    int selected;
  };
  // The selection starts at item 0. Three presses down go through 3 and 11 and wrap to 0; three up
  // go the other way round and end on 0 again.
  const Step steps[] = {{PitMenuControl::kDown, 3},  {PitMenuControl::kDown, 11}, {PitMenuControl::kDown, 0},
                        {PitMenuControl::kUp, 11},   {PitMenuControl::kUp, 3},    {PitMenuControl::kUp, 0}};
  for (const Step& s : steps) {
    ctx.press = s.control;
    page.Step();
    EXPECT_EQ(page.GetSelected(), s.selected);
  }
  // Increase and decrease step the selected item only.
  ctx.press = PitMenuControl::kDown;
  page.Step();
  ctx.press = PitMenuControl::kIncrease;
  page.Step();
  // The press stays set in the context until it is changed, so a second Step counts as a second
  // increase. Two up and one down leave item 3 at 1.
  page.Step();
  ctx.press = PitMenuControl::kDecrease;
  page.Step();
  EXPECT_EQ(ctx.steps[3], 1);
  EXPECT_EQ(ctx.steps[0], 0);
  // One refresh for every Step so far: six in the loop and four after it.
  EXPECT_EQ(ctx.refreshes, 10);

  // Twelve rows of labels and values, the window at 0.8 of its scale, the frame round row 4.
  ctx.ClearFrame();
  // -1 is none of the controls. Without it the last decrease would act again and the row would
  // read "Value 0".
  ctx.press = static_cast<PitMenuControl>(-1);
  page.Step();
  EXPECT_FLOAT_EQ(ctx.windowScale, PitAdjustmentsPage::kTextScale);
  EXPECT_EQ(ctx.Row(4), "Item 3|Value 1");
  EXPECT_EQ(ctx.Find("Item 3")->align, 1);
  EXPECT_EQ(ctx.Find("Item 3")->colour, InfoPage::kWhite);
  EXPECT_EQ(ctx.Find("Value 1")->colour, InfoPage::kYellow);
  EXPECT_EQ(ctx.Row(12), "Item 11|Value 0");
  ASSERT_EQ(ctx.lines.size(), 4u);
  // The row height is rounded to whole units before it is multiplied: 240 / 13 = 18.46 becomes 18,
  // so the frame runs from 100 + 72 = 172 to 190.
  const float rowHeight = std::round(240.0f / 13.0f);
  EXPECT_FLOAT_EQ(ctx.lines[0].y, 100.0f + 4 * rowHeight);
  EXPECT_FLOAT_EQ(ctx.lines[2].y, 100.0f + 5 * rowHeight);
  for (const Rect& line : ctx.lines) EXPECT_EQ(line.colour, InfoPage::kYellow);
}

TEST(InfoPages, PitMenuSelectionLeavesAnItemThatLostItsChoices) {
  RecordingInfoContext ctx;
  ctx.choices[1] = 2;
  ctx.choices[5] = 2;  // the serve-penalty item, gone when a caution comes out
  PitAdjustmentsPage page(ctx);
  ASSERT_EQ(page.Load(), 0);
  // Item 0 has no choices here, so the first press goes to item 1 and the second to item 5.
  ctx.press = PitMenuControl::kDown;
  page.Step();
  page.Step();
  ASSERT_EQ(page.GetSelected(), 5);
  ctx.press = static_cast<PitMenuControl>(-1);
  // The hook takes the choices away during the page's own refresh, so the page must look at the
  // selected item after refreshing, within the same Step.
  ctx.onRefresh = [](RecordingInfoContext& c) { c.choices[5] = 0; };
  page.Step();
  EXPECT_EQ(page.GetSelected(), 1);
  // Nothing is framed on an item without choices, and a step on it changes nothing.
  ctx.choices[1] = 0;
  ctx.ClearFrame();
  ctx.press = PitMenuControl::kIncrease;
  page.Step();
  EXPECT_TRUE(ctx.lines.empty());
  EXPECT_EQ(ctx.steps[1], 0);
}

}  // namespace
