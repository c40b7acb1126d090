// The career object: its defaults, a new career, the entry fee and awards, the reputation
// update, the labels and accessors, and the season-end award.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/career.h"
#include "player/career_season.h"
#include "player/create_a_car.h"
#include "player/tests/career_test_data.h"

namespace {

// The base answers every slot with its default.
TEST(CareerBase, EverySlotAnswersItsDefault) {
  // The arguments start out non-zero or filled so that the calls have something to work on, while
  // the checks look at what each slot returns.
  CareerBase base;
  int type = 7, level = 7, races = 7;
  int32_t cost = 7;
  float v = 7.0f;
  char buffer[8] = "x";
  CareerSponsor sponsor;
  EXPECT_EQ(base.PayEntryFee(100), 0);
  // The slots without a result have nothing to compare. They are called, partly with null, so that
  // a default that touched its arguments badly would stop the test here.
  base.OnRaceFinished(1, 1, 10, 1000);
  base.OnSessionEnd(nullptr);
  base.ClearBootedSponsors();
  base.AwardPolePosition(1);
  base.AwardSeasonEnd(1, 1);
  EXPECT_FALSE(base.GetCarSkinPath(nullptr, buffer, sizeof buffer));
  EXPECT_FALSE(base.StartNewCareer());
  EXPECT_FALSE(base.Read(nullptr));
  EXPECT_FALSE(base.Write(nullptr));
  EXPECT_EQ(base.GetBank(), 0);
  EXPECT_EQ(base.GetReputation(), 0);
  EXPECT_EQ(base.GetReputationLabel(), nullptr);
  EXPECT_FALSE(base.GetCurrentResearch(&type, &level));
  EXPECT_EQ(base.GetResearchRacesLeft(), 0);
  EXPECT_EQ(base.GetResearchCost(), 0);
  EXPECT_FALSE(base.StartResearch(0, 1, 0, 1, &races, &cost));
  EXPECT_EQ(base.GetResearchLevel(0), 0);
  EXPECT_EQ(base.GetResearchTypeName(0), nullptr);
  EXPECT_EQ(base.GetSponsorCount(), 0);
  EXPECT_EQ(base.FindSponsor("A"), nullptr);
  EXPECT_EQ(base.GetSponsor(0), nullptr);
  EXPECT_FALSE(base.AcceptSponsorOffer(&sponsor, 1));
  EXPECT_FALSE(base.EndSponsorContract(&sponsor, 1, &cost));
  EXPECT_FALSE(base.RefreshSponsorOffers());
  EXPECT_EQ(base.GetOfferCount(), 0);
  EXPECT_EQ(base.GetOffer(0), nullptr);
  EXPECT_EQ(base.GetPlacementCount(), 0);
  EXPECT_EQ(base.GetPlacementName(0), nullptr);
  EXPECT_EQ(base.GetSponsorInterestLabel(&sponsor), nullptr);
  EXPECT_EQ(base.GetCarCount(), 0);
  EXPECT_EQ(base.GetCar(0), nullptr);
  EXPECT_EQ(base.GetCurrentCar(), nullptr);
  EXPECT_EQ(base.GetCurrentCarIndex(), 0);
  EXPECT_FALSE(base.SelectCar(0));
  EXPECT_FALSE(base.RepairCar(0, 1, &cost));
  EXPECT_FALSE(base.BuyCar(&cost, "Car", 1));
  EXPECT_FALSE(base.SellCar(0, 1, &cost));
  EXPECT_TRUE(base.RenameCar(0, "Car"));  // the one slot whose default is true
  EXPECT_FALSE(base.GetCarPerformance(&v, &v, &v, &v, &v, &v));
  base.AddRaceWear(nullptr);
  base.PreviewSponsorOffer("A");
  EXPECT_FALSE(base.ApplyCurrentCarSkin());
  EXPECT_FALSE(base.ApplyPaintToVehicle(0));
  EXPECT_EQ(base.GetMessageCount(), 0);
  EXPECT_EQ(base.GetMessage(0), nullptr);
  base.RebuildStatusMessages();
  base.SetCarNumber(5);
  // The 5 handed over just before is not kept: the base stores no number, and the getter goes on
  // answering 0.
  EXPECT_EQ(base.GetCarNumber(), 0);
}

TEST(CareerBase, FactoryMakesACareerOfKindZeroOnly) {
  EXPECT_EQ(CreateCareer(1), nullptr);
  EXPECT_EQ(CreateCareer(-1), nullptr);
  // The caller owns the career through the base pointer. The cast below shows that the object
  // behind it is a real Career, which is what the static_cast in the weekend tests relies on.
  std::unique_ptr<CareerBase> career = CreateCareer(0);
  ASSERT_NE(career, nullptr);
  EXPECT_NE(dynamic_cast<Career*>(career.get()), nullptr);
}

TEST(Career, ResetGivesTheStartingState) {
  SeasonWithDemoData();
  Career career;
  // The career is dirtied first, so that a Reset that skipped a field would show: the new career
  // brings money, reputation and a car, and the calls after it a pending bonus, a message and a
  // number.
  career.StartNewCareer();
  career.AwardPolePosition(10);
  career.AddMessage("something");
  career.SetCarNumber(9);
  career.Reset();
  int type = 0;
  EXPECT_EQ(career.GetBank(), 0);
  EXPECT_EQ(career.GetReputation(), 0);
  EXPECT_EQ(career.GetPendingReputationBonus(), 0);
  // A null level pointer is accepted here while no research is running.
  EXPECT_FALSE(career.GetCurrentResearch(&type, nullptr));
  EXPECT_EQ(career.GetResearchRacesLeft(), 0);
  EXPECT_EQ(career.GetResearchCost(), 0);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(career.GetResearchLevel(t), 0);
  EXPECT_EQ(career.GetSponsorCount(), 0);
  EXPECT_EQ(career.GetOfferCount(), 0);
  EXPECT_EQ(career.GetCarCount(), 0);
  EXPECT_EQ(career.GetCurrentCar(), nullptr);
  EXPECT_EQ(career.GetMessageCount(), 0);
  EXPECT_EQ(career.GetCarNumber(), 0);
}

// A paint shop skin lettered with the text, or without a word for null.
void Letter(const char* text) {
  // The paint shop is shared by the whole process, so the skin set here outlives the call. It
  // replaces the earlier skin whole, words included, and a test that letters a car has to clear it
  // again.
  CreateACar::Skin skin;
  if (text != nullptr) skin.words.push_back(CreateACar::Word{text});
  GetCreateACar().SetSkin(skin);
}

TEST(Career, NewCareerTakesTheGameDataAndThePaintShopsNumber) {
  SeasonWithDemoData();
  Letter(nullptr);
  Career career;
  ASSERT_TRUE(career.StartNewCareer());
  // The bank and the reputation come from the demo's game data. The last part of this test runs
  // the same call without those records and gets 0 for both.
  EXPECT_EQ(career.GetBank(), 250000);
  EXPECT_EQ(career.GetReputation(), 10);
  ASSERT_EQ(career.GetCarCount(), 1);
  const CareerCar* car = career.GetCar(0);
  EXPECT_STREQ(car->Name.CStr(), "Default");
  EXPECT_EQ(car->Condition, 100);
  for (uint8_t level : car->Level) EXPECT_EQ(level, 0);
  // The current car is compared by address: it is the very entry in the car list, not a copy of
  // it.
  EXPECT_EQ(career.GetCurrentCar(), car);
  EXPECT_EQ(career.GetCurrentCarIndex(), 0);
  EXPECT_EQ(career.GetCarNumber(), 0);

  Letter("24");
  career.StartNewCareer();
  // The number is read from the lettering when a career starts, so changing the skin takes effect
  // only with the next StartNewCareer.
  EXPECT_EQ(career.GetCarNumber(), 24);
  Letter("280");  // its low byte
  career.StartNewCareer();
  // The number keeps 8 bits: 280 - 256 = 24.
  EXPECT_EQ(career.GetCarNumber(), 24);
  GetCreateACar().ClearSkin();

  SeasonWithRecords("Unrelated = 1\n");
  // The same career object starts over once more. The old 250000 and 10 do not linger when the
  // records are missing, and the count of 1 after four starts shows that the car list is replaced
  // and not added to.
  career.StartNewCareer();
  EXPECT_EQ(career.GetBank(), 0);
  EXPECT_EQ(career.GetReputation(), 0);
  EXPECT_EQ(career.GetCarCount(), 1);
}

// The entry fee and the award handlers, applied in order to one career.
TEST(Career, EntryFeeAndAwardsMoveTheBankAndThePendingBonus) {
  SeasonWithRecords(
      "ReputationBonusPoints\n{\n  PolePosition = 30\n  RaceWinnerBonus = 40\n  MostLapsLead = 20\n"
      "  FastestLap = 25\n}\n");
  // Each step works on what the steps before it left behind, so the order matters, and bank and
  // pending are running totals and not changes. The lambdas capture nothing, which is what lets
  // them convert to plain function pointers.
  struct Step {
    const char* what;
    void (*apply)(Career&);
    int32_t bank;
    int pending;
  };
  const Step steps[] = {
      {"fee larger than the bank", [](Career& c) { c.PayEntryFee(1500); }, 1000, 0},
      {"fee within the bank", [](Career& c) { c.PayEntryFee(400); }, 600, 0},
      {"fee equal to the bank", [](Career& c) { c.PayEntryFee(600); }, 0, 0},
      {"pole", [](Career& c) { c.AwardPolePosition(100); }, 100, 30},
      {"winner", [](Career& c) { c.AwardRaceWinner(200); }, 300, 70},
      {"most laps led", [](Career& c) { c.AwardMostLapsLed(300); }, 600, 90},
      {"fastest lap stops at 100", [](Career& c) { c.AwardFastestLap(400); }, 1000, 100},
      {"best rookie: money only", [](Career& c) { c.AwardBestRookie(50); }, 1050, 100},
      {"most improvement: money only", [](Career& c) { c.AwardMostImprovement(50); }, 1100, 100},
      {"the next fee clears the bonus", [](Career& c) { c.PayEntryFee(5000); }, 1100, 0},
  };
  Career career;
  career.SetBank(1000);
  for (const Step& step : steps) {
    // A fee is paid whole or not at all: 1500 leaves the 1000 alone, then 400 and 600 bring it to
    // exactly 0. The bonus adds up as 30, 70, 90 and then 115, cut to 100. The last fee of 5000
    // exceeds the 1100 and is not taken, yet asking for it still clears the pending bonus.
    step.apply(career);
    EXPECT_EQ(career.GetBank(), step.bank) << step.what;
    EXPECT_EQ(career.GetPendingReputationBonus(), step.pending) << step.what;
  }
  // A negative bank affords no fee.
  career.SetBank(-100);
  career.PayEntryFee(50);
  EXPECT_EQ(career.GetBank(), -100);
  // The bank stops at its limits instead of wrapping.
  career.SetBank(2147483000);
  // The sum would be 2148483000, which is 999353 above the largest 32-bit value.
  career.AwardBestRookie(1000000);
  EXPECT_EQ(career.GetBank(), 2147483647);
}

// Five bands; a finish in the band's own range keeps the reputation.
const char* const kBands =
    "ReputationMaintenance\n{\n  0-19 = 21-43\n  20-39 = 11-20\n  40-59 = 6-10\n  60-79 = 3-5\n  80-100 = 1-2\n}\n"
    "ReputationChangePerBand = 3\n"
    "ReputationBonusPoints\n{\n  PolePosition = 8\n}\n"
    "CareerMessages\n{\n  RepBetterSameBand = up same\n  RepWorseSameBand = down same\n"
    "  RepBetterHigherBand = up band\n  RepWorseLowerBand = down band\n}\n";

TEST(Career, ReputationFollowsTheFinishAgainstTheBand) {
  SeasonWithRecords(kBands);
  // The finish is looked up in the bands' places, and each band between it and the career's own
  // band counts 3 points. The message depends on the band of the new reputation: 38 finishing 4th
  // gains 2 x 3 = 6 and lands on 44, in 40-59, so it is told as a higher band, while 25 to 28
  // stays in 20-39.
  struct Case {
    int reputation;
    bool pole;  // an award of 8 points pending
    int finish;
    int expected;
    const char* message;  // null: none
  } cases[] = {
      {25, false, 15, 25, nullptr},      // inside its own band's places
      {25, false, 7, 28, "up same"},     // one band better: +3
      {38, false, 4, 44, "up band"},     // two bands better, into the next band
      {25, false, 30, 22, "down same"},  // one band worse
      {21, false, 30, 18, "down band"},
      {98, true, 1, 100, "up same"},     // 100 at most
      {100, true, 1, 100, nullptr},      // the bonus cannot lift 100
      {50, true, 8, 58, "up same"},      // the bonus is added once
      {30, false, 50, 30, nullptr},      // a finish in no band's places
  };
  for (const Case& c : cases) {
    // A fresh career for each case keeps messages and pending points from carrying over into the
    // next one.
    Career career;
    career.SetReputation(c.reputation);
    // An award of 0 moves no money but still adds the 8 points.
    if (c.pole) career.AwardPolePosition(0);
    career.UpdateReputation(c.finish);
    EXPECT_EQ(career.GetReputation(), c.expected) << c.reputation << " finishing " << c.finish;
    // The update uses up the bonus in each case, also where the cap swallowed part of it: 98 + 8 =
    // 106 becomes 100, and the remaining 6 are not kept for later.
    EXPECT_EQ(career.GetPendingReputationBonus(), 0);
    if (c.message == nullptr) {
      // No message goes with an unchanged reputation, even where a bonus was pending, as with 100
      // staying 100.
      EXPECT_EQ(career.GetMessageCount(), 0) << c.reputation << " finishing " << c.finish;
    } else {
      ASSERT_EQ(career.GetMessageCount(), 1) << c.reputation << " finishing " << c.finish;
      EXPECT_STREQ(career.GetMessage(0), c.message);
    }
  }
  // A loss below 0 stops at 0.
  SeasonWithRecords("ReputationMaintenance\n{\n  0-19 = 21-43\n  20-100 = 1-20\n}\nReputationChangePerBand = 30\n");
  Career low;
  low.SetReputation(21);
  // 21 lies in the upper band and 40th in the places of the lower one, so one band is lost: 21 -
  // 30 = -9, which is raised to 0.
  low.UpdateReputation(40);
  EXPECT_EQ(low.GetReputation(), 0);
  // A reputation in no band keeps its value.
  SeasonWithRecords("ReputationMaintenance\n{\n  10-20 = 1-5\n}\nReputationChangePerBand = 3\n");
  Career career;
  career.SetReputation(50);
  // Winning lies within the places of 10-20, but without a band of its own for 50 there is nothing
  // to measure the distance from.
  career.UpdateReputation(1);
  EXPECT_EQ(career.GetReputation(), 50);
}

TEST(Career, RangesAreTwoNumbersAroundADash) {
  // Both ends belong to the range. A leading minus is a sign, so "-3-3" runs from -3 to 3. A
  // missing second number makes the range hold nothing, not even the 5 itself, and reversed ends
  // are not swapped.
  const struct {
    const char* range;
    int n;
    bool holds;
  } cases[] = {{"0-19", 0, true}, {"0-19", 19, true}, {"0-19", 20, false}, {"5-", 5, false},
               {"5", 5, false},   {"", 0, false},    {"-3-3", 0, true},   {"20-10", 15, false}};
  for (const auto& c : cases) EXPECT_EQ(CareerRangeHolds(c.range, c.n), c.holds) << c.range << " " << c.n;
  // Only the first 127 characters are read: a second number beyond them is not seen.
  const std::string longRange = "1" + std::string(126, ' ') + "-50";
  // The 1 and the 126 spaces fill the 127 characters exactly, so the cut falls just before the
  // dash.
  EXPECT_FALSE(CareerRangeHolds(longRange.c_str(), 10));
}

TEST(Career, LabelsAndPlacementsComeFromTheirRecords) {
  SeasonWithRecords(
      "ReputationLabels\n{\n  0-19 = Unknown\n  20-39\n  40-59 = Respected\n}\n"
      "SponsorIntrestLevel\n{\n  Not Interested\n  Interested\n}\n");
  Career career;
  career.SetReputation(10);
  EXPECT_STREQ(career.GetReputationLabel(), "Unknown");
  career.SetReputation(25);
  // An empty label is still an answer: the fallback "Good" is for a reputation that no range
  // holds, or for missing records.
  EXPECT_STREQ(career.GetReputationLabel(), "");  // a range without a label
  career.SetReputation(90);
  EXPECT_STREQ(career.GetReputationLabel(), "Good");  // no range holds it
  CareerSponsor sponsor;
  sponsor.Reputation = 90;
  // The career's reputation is still 90 here. A sponsor is interested as long as it asks for no
  // more than that, so 90 is enough and 91 is one too many.
  EXPECT_STREQ(career.GetSponsorInterestLabel(&sponsor), "Interested");
  sponsor.Reputation = 91;
  EXPECT_STREQ(career.GetSponsorInterestLabel(&sponsor), "Not Interested");
  SeasonWithRecords("Unrelated = 1\n");
  // The label is looked up in the season's tree at each call, so the same career answers
  // differently once the records are replaced.
  EXPECT_STREQ(career.GetReputationLabel(), "Good");

  SeasonWithDemoData();
  EXPECT_EQ(career.GetPlacementCount(), 6);
  const char* const names[] = {"Hood", "QuarterPanel", "TVPanel", "DeckLid", "BPillar", "Bumper"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(career.GetPlacementName(i), names[i]);
  EXPECT_EQ(career.GetPlacementName(6), nullptr);
  EXPECT_STREQ(career.GetResearchTypeName(2), "Superspeedway");
  EXPECT_EQ(career.GetResearchTypeName(4), nullptr);
}

TEST(Career, SeasonEndAwardPaysAndTellsThePlace) {
  SeasonWithDemoData();
  Career career;
  career.AwardSeasonEnd(1, 500000);
  career.AwardSeasonEnd(3, 250000);
  career.AwardSeasonEnd(22, -5000);
  // 500000 + 250000 - 5000 = 745000: a negative award is taken from the bank, although its message
  // shows $0.
  EXPECT_EQ(career.GetBank(), 745000);
  ASSERT_EQ(career.GetMessageCount(), 3);
  // First place has a wording of its own, and the other places share one. The ending follows the
  // number, so 22 gives "22nd", and the blank at the end belongs to the text.
  EXPECT_STREQ(career.GetMessage(0), "Champions! You finished 1st and earned a bonus of $500,000 ");
  EXPECT_STREQ(career.GetMessage(1), "You finished the season 3rd and earned a bonus of $250,000 ");
  EXPECT_STREQ(career.GetMessage(2), "You finished the season 22nd and earned a bonus of $0 ");
  EXPECT_EQ(career.GetMessage(3), nullptr);
  // Without the template the money still arrives.
  SeasonWithRecords("Unrelated = 1\n");
  career.AwardSeasonEnd(1, 5);
  // The career is separate from the season, so its bank and its three messages survive the
  // season's reset.
  EXPECT_EQ(career.GetBank(), 745005);
  EXPECT_EQ(career.GetMessageCount(), 3);
}

}  // namespace
