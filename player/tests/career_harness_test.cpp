// A career race weekend in the headless race harness: a new season from the demo's
// "Career.gdb" and field, the entry fees, the weekend's sessions with the field put into the
// slots by the season, qualifying and the race simulated by race control's session
// simulator, and the race's money, standings and year statistics, which the career's save
// and load bring back unchanged.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "player/career.h"
#include "player/career_season.h"
#include "player/career_stats.h"
#include "player/plrfile.h"
#include "race/race_control.h"
#include "race/session_simulator.h"
#include "race/vehicle_status.h"
#include "shell/config.h"
#include "shell/game.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

CareerSeason& CurrentSeason() { return static_cast<CareerSeason&>(GetCareerSeason()); }

Career& PlayerCareer() { return static_cast<Career&>(*CurrentSeason().GetPlayerParticipant()->career); }

// A session of the weekend: the harness fills the slots, then the season puts its
// participants there (the player's car in slot 0) before Init.
SessionPlan WeekendSession(int session) {
  SessionPlan plan{{0, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
  plan.sessionType = session;
  plan.raceControl = session == race::kRace;
  plan.beforeInit = [] {
    GetPlayerFile().game.raceLaps[GetPlayerFile().game.settingsType.Get()].Set(10);
    ASSERT_TRUE(CurrentSeason().PrepareRace());
  };
  return plan;
}

// What the season keeps of each participant, compared before the save and after the load.
struct Standing {
  std::string file;
  int place = 0, standing = 0, points = 0, earnings = 0, finish = 0;
  bool operator==(const Standing&) const = default;
};

std::vector<Standing> Standings() {
  std::vector<Standing> out;
  for (int i = 0; i < CurrentSeason().GetParticipantCount(); ++i) {
    const CareerParticipant& p = *CurrentSeason().GetParticipant(i);
    const CareerYearStats* year = p.NewestYear();
    out.push_back({p.VehicleFile.CStr(), p.Place, year != nullptr ? year->Standing : -1,
                   year != nullptr ? year->Points : -1, year != nullptr ? year->Earnings : -1,
                   year != nullptr && !year->finishing.empty() ? year->finishing[0] : -1});
  }
  return out;
}

TEST(CareerHarness, AWeekendWithSimulatedSessionsIsPaidRankedAndSaved) {
  harness::HarnessOptions options;
  options.virtualController = false;
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  PlayerFile& profile = GetPlayerFile();
  profile.game.settingsType.Set(8);
  GetConfig().SetSeasonDir(VORTREK_DEMO_PATH("/Season04/"));
  ASSERT_TRUE(CurrentSeason().NewSeason(0));
  ASSERT_EQ(CurrentSeason().GetRaceCount(), 3);
  ASSERT_GE(CurrentSeason().GetParticipantCount(), 2);
  ASSERT_LE(CurrentSeason().GetParticipantCount(), 10);
  // The player drives the career car of the paint shop's model.
  std::string playerFile = CurrentSeason().GetPlayerParticipant()->VehicleFile.CStr();
  for (char& c : playerFile) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(playerFile.find("\\CAREER.VEH"), std::string::npos) << playerFile;

  // A sponsor paying after every race.
  auto sponsor = std::make_unique<CareerSponsor>();
  sponsor->Name.Assign("Hoodie");
  sponsor->Income = 1234;
  sponsor->ContractLength = 3;
  sponsor->TimeLeftInContract = 3;
  PlayerCareer().AppendSponsor(std::move(sponsor));

  const int32_t start = PlayerCareer().GetBank();
  const int32_t fee = CurrentSeason().GetRaceEntryCost(0);
  ASSERT_TRUE(CurrentSeason().ChargeEntryFees());
  EXPECT_EQ(PlayerCareer().GetBank(), start - fee);

  // Practice: the season's field in the slots, the player first.
  ASSERT_TRUE(h.BeginSession(WeekendSession(4)));
  EXPECT_EQ(CurrentSeason().GetSession(), 4);
  DynMan& dyn = GetDynMan();
  for (int slot = 0; slot < 10; ++slot) {
    const int mode = dyn.GetSlotById(slot)->GetVehicle().GetControlMode();
    EXPECT_EQ(mode, slot == 0 ? kModeFullModel : slot < CurrentSeason().GetParticipantCount() ? kModeSimplified : kModeUnused)
        << slot;
  }
  h.RunFrames(2);
  h.EndSession();
  ASSERT_TRUE(CurrentSeason().AdvanceSession());

  // Qualifying, simulated for the computer cars.
  ASSERT_TRUE(h.BeginSession(WeekendSession(5)));
  EXPECT_EQ(GetGame().GetSession(), 5);
  {
    SessionSimulator sim;
    sim.SetOptions(false, false, 2, 10.0f, false);
    sim.SimulateQualifying();
    for (int slot = 1; slot < CurrentSeason().GetParticipantCount(); ++slot) {
      EXPECT_EQ(dyn.GetSlotById(slot)->GetStatus().laps, 2) << slot;
    }
  }
  h.EndSession();
  ASSERT_TRUE(CurrentSeason().AdvanceSession());  // warm-up
  ASSERT_TRUE(CurrentSeason().AdvanceSession());  // race
  EXPECT_EQ(CurrentSeason().GetSession(), race::kRace);

  // The race, simulated to its end; then the season takes its results.
  ASSERT_TRUE(h.BeginSession(WeekendSession(race::kRace)));
  SessionSimulator sim;
  sim.SetOptions(false, false, 10, 10.0f, false);
  sim.SimulateRace();
  const VehicleStatus& playerCar = dyn.GetSlotById(0)->GetStatus();
  const int finish = playerCar.GetPlace();
  ASSERT_GE(finish, 1);
  const std::string name = dyn.GetSlotById(0)->GetDriverName();
  ASSERT_FALSE(name.empty());
  ASSERT_TRUE(CurrentSeason().AdvanceRace());
  h.EndSession();
  EXPECT_EQ(CurrentSeason().GetRaceIndex(), 1);

  // The bank: fee, earnings by place, the awards the player won (by the driver name of its
  // car, which no computer car shares) and the sponsor's pay.
  const CareerParticipant& player = *CurrentSeason().GetPlayerParticipant();
  const CareerYearStats& year = *player.NewestYear();
  ASSERT_FALSE(year.finishing.empty());
  EXPECT_EQ(year.finishing[0], finish);
  int32_t awards = 0;
  const RaceAwards* won = CurrentSeason().FindAwards(CurrentSeason().GetRaceName(0));
  ASSERT_NE(won, nullptr);
  for (const auto& [holder, bonus] : {std::pair{&won->Pole, won->PoleBonus}, {&won->RaceWinner, won->RaceWinnerBonus},
                                      {&won->LedMostLaps, won->LedMostLapsBonus}, {&won->BestLap, won->BestLapBonus},
                                      {&won->BestRookie, won->BestRookieBonus},
                                      {&won->MostImprovement, won->MostImprovementBonus}}) {
    if (name == holder->CStr()) awards += bonus;
  }
  EXPECT_STRNE(won->Pole.CStr(), "");
  EXPECT_GT(won->PoleBonus, 0);
  EXPECT_GT(won->RaceWinnerBonus, won->PoleBonus);
  EXPECT_GT(year.Earnings, 0);
  EXPECT_EQ(PlayerCareer().GetBank(), start - fee + year.Earnings + awards + 1234);

  // Standings: every participant ranked once, year statistics filled.
  std::vector<bool> taken(CurrentSeason().GetParticipantCount() + 1, false);
  for (const Standing& s : Standings()) {
    SCOPED_TRACE(s.file);
    ASSERT_GE(s.standing, 1);
    ASSERT_LE(s.standing, CurrentSeason().GetParticipantCount());
    EXPECT_FALSE(taken[s.standing]);
    taken[s.standing] = true;
    EXPECT_GE(s.finish, 1);
  }

  // The career's save and load bring back the same season.
  const std::vector<Standing> before = Standings();
  const int32_t bank = PlayerCareer().GetBank();
  ASSERT_TRUE(CurrentSeason().Save());
  CurrentSeason().Reset();
  EXPECT_FALSE(CurrentSeason().IsActive());
  ASSERT_TRUE(CurrentSeason().Load());
  EXPECT_EQ(Standings(), before);
  EXPECT_EQ(CurrentSeason().GetRaceIndex(), 1);
  EXPECT_EQ(PlayerCareer().GetBank(), bank);
  CurrentSeason().Reset();
  h.Finish();
}

}  // namespace
