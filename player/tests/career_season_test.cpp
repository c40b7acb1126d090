// The career season: its defaults, its field and the game data it loads.
#include <gtest/gtest.h>

#include <string>

#include "platform/gpu/image/image.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/tests/career_test_data.h"
#include "tests/unit_support/test_files.h"

namespace {

// Uses a season of its own instead of the shared one, so the values come from the constructor and
// not from loaded data.
TEST(CareerSeason, StartsInactiveWithItsDefaults) {
  CareerSeason season;
  EXPECT_FALSE(season.IsActive());
  EXPECT_EQ(season.GetSeasonType(), 2);
  EXPECT_EQ(season.GetRaceIndex(), 0);
  EXPECT_EQ(season.GetSession(), -1);
  EXPECT_EQ(season.GetYear(), 2004);
  EXPECT_EQ(season.GetParticipantCount(), 0);
  // Index 0 of an empty field gives null, so callers can test the result instead of the count.
  EXPECT_EQ(season.GetParticipant(0), nullptr);
  EXPECT_EQ(season.GetPlayerParticipant(), nullptr);
}

// Builds the field by hand, without a save file, to check the lookups and what Reset clears.
TEST(CareerSeason, FieldAndPlayerParticipant) {
  CareerSeason season;
  for (int i = 0; i < 3; ++i) {
    auto p = std::make_unique<CareerParticipant>();
    p->VehicleFile.Assign(("CAR" + std::to_string(i) + ".VEH").c_str());
    p->Place = static_cast<uint8_t>(i + 1);
    p->IsPlayer = i >= 1 ? 1 : 0;  // two marked: the first one is the player
    // Only the first marked participant gets a career. Being the player depends on the IsPlayer
    // mark, while the career is a separate object.
    if (i == 1) p->career = CreateCareer(0);
    auto year = std::make_unique<CareerYearStats>();
    year->Init(2004, 3);
    p->years.Append(std::move(year));
    // Ownership passes to the season. `p` is null after the move, as `year` is after its own, so
    // both are filled in first.
    season.AppendParticipant(std::move(p));
  }
  season.AppendAwards(std::make_unique<RaceAwards>());
  EXPECT_EQ(season.GetParticipantCount(), 3);
  EXPECT_STREQ(season.GetParticipant(2)->VehicleFile.CStr(), "CAR2.VEH");
  EXPECT_EQ(season.GetPlayerParticipant(), season.GetParticipant(1));
  // Indices just past the end and below zero give null instead of reading outside the list.
  EXPECT_EQ(season.GetParticipant(3), nullptr);
  EXPECT_EQ(season.GetParticipant(-1), nullptr);
  season.Reset();
  EXPECT_EQ(season.GetParticipantCount(), 0);
  EXPECT_EQ(season.GetAwardsCount(), 0);
}

// Types 0 and 1 have files of their own and other numbers, negative ones included, take the long
// season. The name is looked up through the loaded "SeasonTypes" record, which the later cases
// remove or shorten.
TEST(CareerSeason, SeasonTypeChoosesItsFile) {
  CareerSeason& season = SeasonWithDemoData();
  const struct {
    int type;
    const char* file;
    int races;
  } cases[] = {{0, "Career_Short.gdb", 3}, {1, "Career_Medium.gdb", 6}, {5, "Career_Long.gdb", 10},
               {2, "Career_Long.gdb", 10}, {-1, "Career_Long.gdb", 10}};
  for (const auto& c : cases) {
    char name[64];
    season.SeasonTypeFileName(c.type, name, sizeof name);
    EXPECT_STREQ(name, c.file);
    // Starts again from the general game data, so the races of the previous case cannot be counted
    // in this one. `season` stays valid because the helper fills the same shared object.
    SeasonWithDemoData();
    ASSERT_TRUE(season.LoadSeasonTypeData(c.type));
    const RecordNode* races = season.GetDatabase().Find("SeasonRaces");
    ASSERT_NE(races, nullptr);
    EXPECT_EQ(races->CountChildren(), c.races) << c.file;
    // Loading a season type adds to the general records and must not replace them.
    EXPECT_NE(season.GetDatabase().Find("NumberOfOpponents"), nullptr);
  }
  // Without "SeasonTypes" the short season is loaded.
  SeasonWithRecords("NumberOfOpponents = 3\n");
  // Type 1 would be the medium season with the full data. With the record gone, both the name and
  // the load have to fall back to the short one, which has 3 races.
  char name[64];
  season.SeasonTypeFileName(1, name, sizeof name);
  EXPECT_STREQ(name, "Career_Short.gdb");
  ASSERT_TRUE(season.LoadSeasonTypeData(1));
  EXPECT_EQ(season.GetDatabase().Find("SeasonRaces")->CountChildren(), 3);
  // A season-type record without the type's child also falls back.
  SeasonWithRecords("SeasonTypes\n{\n  Short = Career_Short.gdb\n}\n");
  // Here the record exists but has one child, so type 1 finds no entry of its own.
  season.SeasonTypeFileName(1, name, sizeof name);
  EXPECT_STREQ(name, "Career_Short.gdb");
  EXPECT_TRUE(SeasonWithDemoData().GetDatabase().Find("ResearchResults") != nullptr);
}

// Every record the career's rules read is in the generated game data, with the children
// they index.
TEST(CareerSeason, GeneratedGameDataHoldsEveryRecordTheCareerReads) {
  // Checks the game data rather than the code. A record renamed or given a different number of
  // children fails here, by name, before it shows up as a wrong result in the career.
  CareerSeason& season = SeasonWithDemoData();
  const RecordTree& db = season.GetDatabase();
  // Counts are exact, so adding an entry to one of these records in the game data means changing
  // the number here too.
  const struct {
    const char* name;
    int children;  // -1: a value, no children
  } records[] = {
      {"NumberOfOpponents", -1}, {"SeasonTypes", 3}, {"RacePurseMultiplier", 43}, {"PolePositionBonus", -1},
      {"MostLapsLedBonus", -1}, {"BestLapBonus", -1}, {"MostImprovementBonus", -1}, {"EndOfSeasonBonus", 10},
      {"StartingBank", -1}, {"StartingReputation", -1}, {"ReputationLabels", 5}, {"ReputationMaintenance", 5},
      {"ReputationChangePerBand", -1}, {"ReputationBonusPoints", 4}, {"SponsorValues", 6},
      {"SponsorLocations", 6}, {"SponsorIntrestLevel", 2}, {"SponsorEndContractPenaltyMultiplier", -1},
      {"ResearchTime", 5}, {"ResearchTimeReductionMultiplier", 3}, {"ResearchCost", 5},
      {"ResearchCostMultipliers", 3}, {"ResearchResults", 4}, {"CarCost", 5}, {"CarRepairCost", 5},
      {"CarRepairCostMultiplier", -1}, {"CarSellPrice", 5}, {"CarDamageLevels", 2},
      {"CarDepreciationByDamage", 2}, {"CarDepreciationPerLap", -1}, {"CarMaxPerformancePenalty", -1},
  };
  for (const auto& r : records) {
    const RecordNode* node = db.Find(r.name);
    ASSERT_NE(node, nullptr) << r.name;
    if (r.children < 0) {
      EXPECT_TRUE(node->HasValue()) << r.name;
    } else {
      EXPECT_EQ(node->CountChildren(), r.children) << r.name;
    }
  }
  // These four are looked up by key. Together with the count of 4 above, this means the record
  // holds them and nothing else.
  const RecordNode* bonus = db.Find("ReputationBonusPoints");
  for (const char* key : {"PolePosition", "RaceWinnerBonus", "MostLapsLead", "FastestLap"}) {
    EXPECT_NE(bonus->FindChild(key), nullptr) << key;
  }
  // Sponsors: six to eight, one with a "." in its name, each with its three values.
  const RecordNode* sponsors = db.Find("Sponsors");
  ASSERT_NE(sponsors, nullptr);
  EXPECT_GE(sponsors->CountChildren(), 6);
  EXPECT_LE(sponsors->CountChildren(), 8);
  // Gathered over the whole list and checked after it, since one sponsor with a dot is enough.
  bool dotted = false;
  for (const RecordNode* s = sponsors->FirstChild(); s != nullptr; s = s->NextSibling()) {
    dotted = dotted || std::string(s->GetValue()).find('.') != std::string::npos;
    for (const char* key : {"Reputation", "$PerRace", "ContractLength"}) {
      ASSERT_NE(s->FindChild(key), nullptr) << s->GetValue() << " " << key;
      // atoi gives 0 for text that is not a number, so this rejects a malformed value as well as a
      // zero.
      EXPECT_GT(std::atoi(s->FindChild(key)->GetValue()), 0);
    }
  }
  EXPECT_TRUE(dotted);
  // The paint shop holds a decal picture for every sponsor and placement, under the name the
  // career gives the decal.
  for (const RecordNode* s = sponsors->FirstChild(); s != nullptr; s = s->NextSibling()) {
    for (int n = 0; n < CareerSponsor::kPlacements; ++n) {
      // The name comes from the career's own function, so a change in how decals are named makes
      // this test look for the new files. Each sponsor needs one picture for each placement.
      const std::string name = Career::SponsorDecalText(s->GetValue(), n);
      const std::string bytes = test_files::ReadText(VORTREK_DEMO_PATH("/CreateACar/") + name);
      gpu::ImageInfo info;
      ASSERT_EQ(gpu::GetImageInfo(bytes.data(), bytes.size(), &info), gpu::kOk) << name;
      EXPECT_EQ(info.fileType, gpu::ImageFileType::kTga) << name;
      EXPECT_EQ(info.width, 512u);  // the paint shop's composite size
    }
  }
  // Research results: four types, levels 0 to 5 of six factors; level 0 neutral, each
  // level a few per cent at most above the one before.
  const RecordNode* results = db.Find("ResearchResults");
  for (const RecordNode* type = results->FirstChild(); type != nullptr; type = type->NextSibling()) {
    ASSERT_EQ(type->CountChildren(), 6) << type->GetName();
    for (int level = 0; level < 6; ++level) {
      const RecordNode* values = type->ChildAt(level);
      ASSERT_EQ(values->CountChildren(), 6);
      // The ceiling rises with the level: level 1 may reach 1.03, level 2 1.06 and level 5 1.15.
      // At level 0 it is 1.0, so nothing but the neutral factor passes.
      for (int k = 0; k < 6; ++k) {
        const double v = std::atof(values->ChildAt(k)->GetValue());
        if (level == 0) {
          EXPECT_DOUBLE_EQ(v, 1.0);
        }
        EXPECT_GE(v, 1.0);
        EXPECT_LE(v, 1.0 + 0.03 * level);
      }
    }
  }
  // Every message key, each fill-in word standing alone.
  const RecordNode* messages = db.Find("CareerMessages");
  ASSERT_NE(messages, nullptr);
  // The spaces belong to the words: "SPONSOR " must be followed by a space, so "SPONSOR's" would
  // not match. An empty entry matches whatever the message says and checks just that the key
  // exists.
  const struct {
    const char* key;
    const char* words;
  } keys[] = {
      {"RaceEarnings", " $RACE_INCOME "}, {"RepBetterSameBand", ""}, {"RepWorseSameBand", ""},
      {"RepBetterHigherBand", ""}, {"RepWorseLowerBand", ""}, {"SponsorEndsContract", "SPONSOR "},
      {"CarDamageLight", "CAR "}, {"CarDamageHeavy", "CAR "}, {"CarDamageFromLaps", " AMOUNT "},
      {"ResearchComplete", " FOCUS "}, {"WonChampionship", " PLACE "}, {"EarnedEndOfSeasonBonus", " PLACE "},
      {"NoResearch", ""}, {"SponsorSpaceAvailable", ""}, {"SponsorUnhappy", "SPONSOR "},
      {"SponsorInterested", "SPONSOR "}, {"SponsorPossible", "SPONSOR "},
  };
  for (const auto& k : keys) {
    const RecordNode* m = messages->FindChild(k.key);
    ASSERT_NE(m, nullptr) << k.key;
    // The message is padded with a space on both sides so that a word at its very start or end
    // still counts as standing alone.
    EXPECT_NE((std::string(" ") + m->GetValue() + " ").find(k.words), std::string::npos) << k.key;
  }
  // The season-type files hold the calendar, its fees and purses, race for race.
  for (const char* file : {"Career_Short.gdb", "Career_Medium.gdb", "Career_Long.gdb"}) {
    // Each file is read into a tree of its own, so no record can come from the general data or
    // from another season.
    RecordTree tree;
    ASSERT_TRUE(tree.Load((std::string(VORTREK_DEMO_PATH("/Season04/")) + file).c_str()));
    const int races = tree.Find("SeasonRaces")->CountChildren();
    EXPECT_STREQ(tree.Find("SeasonRaces")->ChildAt(0)->GetValue(), "Oval");
    // Entry cost and purse belong to a race by position, so a list of a different length would
    // leave a race without its value.
    EXPECT_EQ(tree.Find("SeasonRacesEntryCost")->CountChildren(), races);
    EXPECT_EQ(tree.Find("SeasonRacesPurse")->CountChildren(), races);
  }
}

}  // namespace
