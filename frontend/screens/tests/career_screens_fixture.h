// A career for the career screens' tests: the demo's career rules with the short (three race)
// calendar, a player entrant with its own career, and a season-race entry for the oval that
// names its event and venue. The season, the game database, the season folder and the
// screens' view are put back afterwards.
#pragma once

#include <memory>
#include <string>

#include "frontend/screens/career_view.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "player/career.h"
#include "player/career_season.h"
#include "shell/config.h"
#include "shell/game_database.h"
#include "tests/unit_support/test_paths.h"

class CareerScreensFixture : public WidgetFixture {
 public:
  void SetUp() override {
    manager_ = &fe_.MakeManager<TestScreenManager>();
    savedSeasonDir_ = GetConfig().GetSeasonDir();
    GetConfig().SetSeasonDir(VORTREK_DEMO_PATH("/Season04/"));
    ResetCareer();
  }
  // The season afresh with only the player, bank 100000 and reputation 30.
  void ResetCareer() {
    CareerSeason& season = Season();
    season.Reset();
    ASSERT_TRUE(season.LoadGameData());
    ASSERT_TRUE(season.LoadSeasonTypeData(0));
    GetGameDatabase().Clear();
    ASSERT_TRUE(GetGameDatabase().LoadText(
        "SeasonRaces\n{\n  Oval\n  {\n    EventName=Harbor 200\n    VenueName=Harbor Speedway\n  }\n}\n", "game.gdb"));
    GetCareerView() = CareerView{};
    career_ = AddEntrant("PLAYER.VEH", true, 0);
    career_->SetBank(100000);
    career_->SetReputation(30);
  }
  void TearDown() override {
    Season().Reset();
    GetGameDatabase().Clear();
    GetConfig().SetSeasonDir(savedSeasonDir_.c_str());
    GetCareerView() = CareerView{};
    WidgetFixture::TearDown();
  }

  static CareerSeason& Season() { return static_cast<CareerSeason&>(GetCareerSeason()); }

  // An entrant with one year of `points`; the player's gets a career (returned).
  Career* AddEntrant(const char* vehicleFile, bool player, int32_t points) {
    auto p = std::make_unique<CareerParticipant>();
    p->VehicleFile.Assign(vehicleFile);
    p->IsPlayer = player ? 1 : 0;
    auto year = std::make_unique<CareerYearStats>();
    year->Init(2004, 3);
    year->Points = points;
    p->years.Append(std::move(year));
    Career* career = nullptr;
    if (player) {
      p->career = CreateCareer(0);
      career = static_cast<Career*>(p->career.get());
    }
    Season().AppendParticipant(std::move(p));
    return career;
  }

  CareerSponsor* AddSponsor(bool offer, const char* name, int32_t income, int length, int left = 0) {
    auto s = std::make_unique<CareerSponsor>();
    s->Name.Assign(name);
    s->Income = income;
    s->ContractLength = static_cast<uint8_t>(length);
    s->TimeLeftInContract = static_cast<uint8_t>(left);
    return offer ? career_->AppendOffer(std::move(s)) : career_->AppendSponsor(std::move(s));
  }

  // A car of these rating bytes (signed steps) and condition.
  CareerCar* AddCar(const char* name, int b0, int b1, int b2, int b3, int condition = 100) {
    auto car = std::make_unique<CareerCar>();
    car->Name.Assign(name);
    const int bytes[4] = {b0, b1, b2, b3};
    for (int i = 0; i < 4; ++i) car->Level[i] = static_cast<uint8_t>(bytes[i]);
    car->Condition = static_cast<uint8_t>(condition);
    return career_->AppendCar(std::move(car));
  }

  Career* career_ = nullptr;
  std::string savedSeasonDir_;
};
