// The career's game data in the season folder: "Career.gdb" with every rule and constant of
// career mode (money, reputation, sponsors, research, cars, message templates) and the three
// season-type files with their calendars on the demo oval, in the record syntax; and the
// paint shop's sponsor pictures, one per sponsor and car placement.
#include <cstdio>
#include <string>

#include "tools/gen/gen_registry.h"
#include "tools/lib/image_writer.h"

namespace {

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

// A record of numbered children "<prefix>1 = v1", "<prefix>2 = v2", ...
std::string List(const char* name, const char* prefix, const std::string* values, int count) {
  std::string out = std::string(name) + "\n{\n";
  for (int i = 0; i < count; ++i) out += "  " + std::string(prefix) + std::to_string(i + 1) + " = " + values[i] + "\n";
  return out + "}\n";
}

std::string RacePurseMultiplier() {
  // Shares of the purse by finishing place: 18% for the winner falling to 0.5% for 43rd.
  std::string values[43];
  for (int p = 0; p < 43; ++p) values[p] = Num(p == 0 ? 0.18 : p < 10 ? 0.10 - 0.007 * (p - 1) : 0.04 - 0.001 * (p - 10));
  return List("RacePurseMultiplier", "Place", values, 43);
}

// The six performance factors of one research level: grip, drag, downforce, air stream,
// torque shape and rev range. Level 0 is neutral; each level adds a little to the factors
// its track type favours (the full model divides by the drag factor, so a larger one means
// less drag).
std::string ResearchLevel(int level, const double gain[6]) {
  static const char* const kValues[6] = {"Grip", "Drag", "Downforce", "AirStream", "TorqueShape", "RevRange"};
  std::string out = "    Level" + std::to_string(level) + "\n    {\n";
  for (int k = 0; k < 6; ++k) out += "      " + std::string(kValues[k]) + " = " + Num(1.0 + gain[k] * level) + "\n";
  return out + "    }\n";
}

std::string ResearchResults() {
  static const char* const kTypes[4] = {"ShortTrack", "Speedway", "Superspeedway", "RoadTrack"};
  static const double kGain[4][6] = {
      {0.006, 0.0, 0.004, 0.0, 0.006, 0.002},
      {0.004, 0.004, 0.004, 0.002, 0.004, 0.004},
      {0.0, 0.008, 0.0, 0.006, 0.002, 0.006},
      {0.008, 0.0, 0.006, 0.0, 0.004, 0.002},
  };
  std::string out = "ResearchResults\n{\n";
  for (int t = 0; t < 4; ++t) {
    out += "  " + std::string(kTypes[t]) + "\n  {\n";
    for (int level = 0; level <= 5; ++level) out += ResearchLevel(level, kGain[t]);
    out += "  }\n";
  }
  return out + "}\n";
}

struct Sponsor {
  const char* name;
  int reputation;
  int perRace;
  int length;
};
const Sponsor kSponsors[] = {
    {"Harbor Falls Hardware", 5, 6000, 6},   {"Quickline Couriers", 12, 9000, 8},
    {"Byte.Net Broadband", 20, 12000, 10},   {"Redwing Batteries", 30, 15000, 10},
    {"Copperleaf Coffee", 40, 20000, 12},    {"Northgate Insurance", 55, 26000, 15},
    {"Tidewater Freight", 70, 32000, 18},
};

// The six car placements: "SponsorLocations" names them, and a sponsor's picture for a
// placement is named by the sponsor ("." written " dot "), the placement and ".tga".
const char* const kPlacements[6] = {"Hood", "QuarterPanel", "TVPanel", "DeckLid", "BPillar", "Bumper"};

std::string Sponsors() {
  std::string out = "Sponsors\n{\n";
  for (const Sponsor& s : kSponsors) {
    out += "  Sponsor = " + std::string(s.name) + "\n  {\n" + "    Reputation = " + std::to_string(s.reputation) +
           "\n    $PerRace = " + std::to_string(s.perRace) + "\n    ContractLength = " + std::to_string(s.length) +
           "\n  }\n";
  }
  return out + "}\n";
}

std::string SponsorLocations() {
  std::string out = "SponsorLocations\n{\n";
  for (const char* p : kPlacements) out += "  " + std::string(p) + "\n";
  return out + "}\n";
}

// A sponsor's decal picture for one placement: a band in the sponsor's colour with a lighter
// stripe, where the placement lies on the car, on a transparent picture as large as the
// paint shop's composite (which draws every picture over its whole size).
std::string SponsorPicture(int sponsor, int placement) {
  constexpr uint32_t kSide = 512;
  // x, y, width and height of each placement's band.
  static const uint32_t kPlaces[6][4] = {{200, 40, 112, 60}, {40, 300, 100, 40}, {380, 300, 90, 36},
                                         {200, 440, 112, 40}, {20, 200, 50, 24},  {220, 482, 72, 20}};
  const uint32_t colour = 0xFF000000u | static_cast<uint32_t>((37 * sponsor + 60) % 256) << 16 |
                          static_cast<uint32_t>((91 * sponsor + 120) % 256) << 8 |
                          static_cast<uint32_t>((53 * sponsor + 200) % 256);
  ArgbPicture picture(kSide, kSide, 0x00FFFFFFu);
  const uint32_t* place = kPlaces[placement];
  for (uint32_t y = 0; y < place[3]; ++y) {
    for (uint32_t x = 0; x < place[2]; ++x) {
      picture.At(place[0] + x, place[1] + y) = y < place[3] / 3 ? (colour | 0xFF404040u) : colour;
    }
  }
  const std::vector<uint8_t> bytes = WriteTga(picture, 32, true);
  return std::string(bytes.begin(), bytes.end());
}

std::string SponsorPictureName(const char* sponsor, int placement) {
  std::string name;
  for (const char* c = sponsor; *c != '\0'; ++c) name += *c == '.' ? std::string(" dot ") : std::string(1, *c);
  return name + kPlacements[placement] + ".tga";
}

std::string CareerMessages() {
  // Every fill-in word stands alone between blanks, so that the word replacement finds it.
  static const char* const kMessages[][2] = {
      {"RaceEarnings", "Your team earned $RACE_INCOME from the race purse"},
      {"RepBetterSameBand", "Your reputation in the garage has improved"},
      {"RepWorseSameBand", "Your reputation in the garage has slipped"},
      {"RepBetterHigherBand", "Your team has moved up in the eyes of the sport"},
      {"RepWorseLowerBand", "Your team has fallen in the eyes of the sport"},
      {"SponsorEndsContract", "SPONSOR has ended its contract with your team"},
      {"CarDamageLight", "CAR came back with light damage"},
      {"CarDamageHeavy", "CAR came back with heavy damage"},
      {"CarDamageFromLaps", "CAR lost AMOUNT points of condition to wear"},
      {"ResearchComplete", "Your engineers finished FOCUS research at level LEVEL"},
      {"WonChampionship", "Champions! You finished PLACE and earned a bonus of $SEASON_BONUS"},
      {"EarnedEndOfSeasonBonus", "You finished the season PLACE and earned a bonus of $SEASON_BONUS"},
      {"NoResearch", "No research project is under way"},
      {"SponsorSpaceAvailable", "There is room on your car for another sponsor"},
      {"SponsorUnhappy", "SPONSOR is unhappy with the reputation of your team"},
      {"SponsorInterested", "SPONSOR is interested but your car has no room for it"},
      {"SponsorPossible", "SPONSOR is ready to sign with your team"},
  };
  std::string out = "CareerMessages\n{\n";
  for (const auto& m : kMessages) out += "  " + std::string(m[0]) + " = " + m[1] + "\n";
  return out + "}\n";
}

std::string CareerGdb() {
  const std::string bonus[10] = {"500000", "350000", "250000", "180000", "140000",
                                 "110000", "90000",  "75000",  "60000",  "50000"};
  const std::string carCost[5] = {"150000", "200000", "260000", "330000", "400000"};
  const std::string repair[5] = {"40000", "55000", "70000", "90000", "110000"};
  const std::string sell[5] = {"90000", "120000", "160000", "200000", "250000"};
  const std::string researchTime[5] = {"2", "3", "4", "6", "8"};
  const std::string researchCost[5] = {"20000", "40000", "70000", "110000", "160000"};
  return std::string("// Vortrek demo career: the rules and constants of career mode.\n") +
         "NumberOfOpponents = 9\n"
         "SeasonTypes\n{\n  Short = Career_Short.gdb\n  Medium = Career_Medium.gdb\n  Long = Career_Long.gdb\n}\n" +
         RacePurseMultiplier() +
         "PolePositionBonus = 0.02\n"
         "MostLapsLedBonus = 0.02\n"
         "BestLapBonus = 0.01\n"
         "MostImprovementBonus = 0.015\n" +
         List("EndOfSeasonBonus", "Standing", bonus, 10) +
         "StartingBank = 250000\n"
         "StartingReputation = 10\n"
         // Reputation bands and, for each, the finishing places that keep a team in it.
         "ReputationLabels\n{\n  0-19 = Unknown\n  20-39 = Journeyman\n  40-59 = Respected\n"
         "  60-79 = Contender\n  80-100 = Champion Calibre\n}\n"
         "ReputationMaintenance\n{\n  0-19 = 21-43\n  20-39 = 11-20\n  40-59 = 6-10\n  60-79 = 3-5\n  80-100 = 1-2\n}\n"
         "ReputationChangePerBand = 3\n"
         "ReputationBonusPoints\n{\n  PolePosition = 2\n  RaceWinnerBonus = 4\n  MostLapsLead = 2\n  FastestLap = 1\n}\n" +
         Sponsors() +
         "SponsorValues\n{\n  Hood = 20000\n  QuarterPanel = 12000\n  TVPanel = 9000\n  DeckLid = 7000\n"
         "  BPillar = 4000\n  Bumper = 3000\n}\n" +
         SponsorLocations() +
         "SponsorIntrestLevel\n{\n  Not Interested\n  Interested\n}\n"
         "SponsorEndContractPenaltyMultiplier = 0.5\n" +
         List("ResearchTime", "Level", researchTime, 5) +
         "ResearchTimeReductionMultiplier\n{\n  Normal = 0.0\n  Fast = 0.25\n  Rush = 0.5\n}\n" +
         List("ResearchCost", "Level", researchCost, 5) +
         "ResearchCostMultipliers\n{\n  Normal = 1.0\n  Fast = 1.5\n  Rush = 2.5\n}\n" + ResearchResults() +
         List("CarCost", "Class", carCost, 5) + List("CarRepairCost", "Class", repair, 5) +
         "CarRepairCostMultiplier = 1.0\n" + List("CarSellPrice", "Class", sell, 5) +
         "CarDamageLevels\n{\n  Light = 6\n  Heavy = 10\n}\n"
         "CarDepreciationByDamage\n{\n  Light = 10\n  Heavy = 25\n}\n"
         "CarDepreciationPerLap = 0.05\n"
         "CarMaxPerformancePenalty = 0.04\n" +
         CareerMessages();
}

// A season-type file: a calendar of `races` races on the demo oval with entry fees and
// purses that grow through the season.
std::string SeasonTypeFile(const char* kind, int races) {
  std::string calendar[10], fees[10], purses[10];
  for (int i = 0; i < races; ++i) {
    calendar[i] = "Oval";
    fees[i] = std::to_string(5000 + 500 * i);
    purses[i] = std::to_string(300000 + 25000 * i);
  }
  return "// Vortrek demo career: the " + std::string(kind) + " season.\n" +
         List("SeasonRaces", "Race", calendar, races) + List("SeasonRacesEntryCost", "Race", fees, races) +
         List("SeasonRacesPurse", "Race", purses, races);
}

bool WriteCareer(GenContext& ctx) {
  for (int s = 0; s < static_cast<int>(sizeof kSponsors / sizeof kSponsors[0]); ++s) {
    for (int p = 0; p < 6; ++p) {
      if (!GenWriteFile(ctx.Path("CreateACar/" + SponsorPictureName(kSponsors[s].name, p)), SponsorPicture(s, p))) {
        return false;
      }
    }
  }
  return GenWriteFile(ctx.Path("Season04/Career.gdb"), CareerGdb()) &&
         GenWriteFile(ctx.Path("Season04/Career_Short.gdb"), SeasonTypeFile("short", 3)) &&
         GenWriteFile(ctx.Path("Season04/Career_Medium.gdb"), SeasonTypeFile("medium", 6)) &&
         GenWriteFile(ctx.Path("Season04/Career_Long.gdb"), SeasonTypeFile("long", 10));
}

}  // namespace

VORTREK_GEN_STEP("career", 21, WriteCareer);
