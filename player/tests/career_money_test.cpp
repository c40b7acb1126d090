// The career's money: sponsors and their decals, research, owned cars with their skin files,
// the race's wear, the race result and the status messages, the paint handed to a car, and
// the car values the full model asks for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/util/tests/temp_folder.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"
#include "player/tests/career_test_data.h"
#include "presentation/vehgfx.h"
#include "shell/random.h"
#include "tests/unit_support/test_files.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The order of entries matters here. Placements are numbered by their place in the list, from Hood
// as 0 to Bumper as 5, and sponsors are offered in the order written. The wear test replaces the
// "CarDamageLevels" block by its exact text and length, so a change to that block's spelling or
// indentation must be made there too.
const char kRules[] = R"(SponsorValues
{
  Hood = 1000
  QuarterPanel = 800
  TVPanel = 600
  DeckLid = 400
  BPillar = 200
  Bumper = 100
}
SponsorLocations
{
  Hood
  QuarterPanel
  TVPanel
  DeckLid
  BPillar
  Bumper
}
SponsorEndContractPenaltyMultiplier = 0.5
Sponsors
{
  Sponsor = Gamma
  {
    Reputation = 10
    $PerRace = 300
    ContractLength = 6
  }
  Sponsor = Delta
  {
    Reputation = 40
    $PerRace = 900
    ContractLength = 8
  }
  Sponsor = Zero
  {
    Reputation = 5
    $PerRace = 0
    ContractLength = 8
  }
  Sponsor = Epsilon
  {
    Reputation = 15
    $PerRace = 400
    ContractLength = 3
  }
  Sponsor = Zeta
  {
    Reputation = 20
    $PerRace = 500
    ContractLength = 3
  }
}
ReputationLabels
{
  0-19 = Low
  20-49 = Mid
  50-100 = High
}
ReputationMaintenance
{
  0-19 = 21-43
  20-49 = 6-20
  50-100 = 1-5
}
ReputationChangePerBand = 3
ResearchTime
{
  L1 = 4
  L2 = 6
  L3 = 1
}
ResearchTimeReductionMultiplier
{
  Normal = 0.0
  Fast = 0.25
  Rush = 0.9
}
ResearchCost
{
  L1 = 10000
  L2 = 30000
  L3 = 50000
}
ResearchCostMultipliers
{
  Normal = 1.0
  Fast = 1.5
  Rush = 2.5
}
CarCost
{
  C1 = 100000
  C2 = 150000
  C3 = 200000
  C4 = 250000
  C5 = 300000
}
CarRepairCost
{
  C1 = 10000
  C2 = 20000
  C3 = 30000
  C4 = 40000
  C5 = 50000
}
CarRepairCostMultiplier = 1.0
CarSellPrice
{
  C1 = 50000
  C2 = 60000
  C3 = 70000
  C4 = 80000
  C5 = 90000
}
CarDamageLevels
{
  Light = 6
  Heavy = 10
}
CarDepreciationByDamage
{
  Light = 10
  Heavy = 25
}
CarDepreciationPerLap = 0.2
CareerMessages
{
  RaceEarnings = Earned $RACE_INCOME
  RepBetterSameBand = Rep up
  RepWorseSameBand = Rep down
  RepBetterHigherBand = Rep band up
  RepWorseLowerBand = Rep band down
  SponsorEndsContract = SPONSOR left
  CarDamageLight = CAR light
  CarDamageHeavy = CAR heavy
  CarDamageFromLaps = CAR wear AMOUNT
  ResearchComplete = FOCUS done LEVEL
  NoResearch = No research
  SponsorSpaceAvailable = Space
  SponsorUnhappy = SPONSOR unhappy
  SponsorInterested = SPONSOR interested
  SponsorPossible = SPONSOR possible
}
)";

// Time readings from a counter, so a generator seeded on it always draws the same values.
class CountingSource : public RandomSource {
 public:
  // Both readings advance the same counter, so the values depend on the number and order of calls
  // and not on the clock.
  uint32_t TickCount() override { return static_cast<uint32_t>(++calls_ * 7919u); }
  uint64_t TimeStampCounter() override { return ++calls_ * 104729u; }

 private:
  uint64_t calls_ = 0;
};

// The contract starts with its full length left; tests that need another state set
// TimeLeftInContract afterwards. Placements are given as indexes 0 to 5, and an empty list means a
// sponsor that holds no space on the car.
std::unique_ptr<CareerSponsor> Sponsor(const char* name, int income, int reputation, int length,
                                       std::vector<int> placements = {}) {
  auto s = std::make_unique<CareerSponsor>();
  s->Name.Assign(name);
  s->Income = income;
  s->Reputation = static_cast<uint8_t>(reputation);
  s->ContractLength = static_cast<uint8_t>(length);
  s->TimeLeftInContract = static_cast<uint8_t>(length);
  for (int n : placements) s->placements[n] = 1;
  return s;
}

// The levels list must hold at least four entries, because the loop reads four whatever its
// length.
std::unique_ptr<CareerCar> Car(const char* name, int condition, std::vector<int> levels = {0, 0, 0, 0}) {
  auto car = std::make_unique<CareerCar>();
  car->Name.Assign(name);
  car->Condition = static_cast<uint8_t>(condition);
  for (int i = 0; i < 4; ++i) car->Level[i] = static_cast<uint8_t>(levels[static_cast<size_t>(i)]);
  return car;
}

// Turns the flags into ascending indexes, so a test can compare the chosen placements as a short
// list.
std::vector<int> Placements(const CareerSponsor& s) {
  std::vector<int> out;
  for (int n = 0; n < CareerSponsor::kPlacements; ++n) {
    if (s.placements[n] != 0) out.push_back(n);
  }
  return out;
}

// Race messages come first and status messages after them, since GetMessage numbers both lists as
// one.
std::vector<std::string> Messages(const Career& career) {
  std::vector<std::string> out;
  for (int i = 0; i < career.GetMessageCount(); ++i) out.push_back(career.GetMessage(i));
  return out;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The skin holds one of each kind of part that must survive a save and a read. The decal, word and
// stamp carry orders 10, 11 and 12, one running count across two lists, so a round trip can show
// that the order between words and stamps is kept.
CreateACar::Skin TestSkin() {
  CreateACar::Skin skin;
  skin.name = "Stripes";
  skin.model = "Korvan";
  skin.style = "Stripes";
  skin.archives = {"paint.mas"};
  skin.layers = {CreateACar::Element{"", CreateACar::kLayer, "base.tga", 0xFF102030u, 0, -1},
                 CreateACar::Element{"", CreateACar::kLayer, "stripe.tga", 0xFFFFFF00u, 1, -1}};
  skin.words = {CreateACar::Word{"24", "Block", 0xFF000000u, 1.5f, 2.25f, 90.0f, 40.0f, 60.0f, 11}};
  skin.elements = {CreateACar::Element{"Flames", CreateACar::kDecal, "Flames", CreateACar::kWhite, 10, -1},
                   CreateACar::Element{"dirt.tga", CreateACar::kStamp, "dirt.tga", CreateACar::kWhite, 12, -1}};
  skin.alphaStamp = "alpha.tga";
  return skin;
}

class CareerMoneyTest : public ::testing::Test {
 protected:
  // The season, player file, paint shop and random stream are shared by the whole process, so each
  // test sets them up afresh. Pointing the player file into the temporary folder makes the skin
  // files land there as well, which is where Skn() looks for them.
  void SetUp() override {
    SeasonWithRecords(kRules);
    GetPlayerFile().SetPath((tmp_ / "Player.PLR").c_str());
    // The paint shop's catalogue knows the skin's decal, so that a skin read back keeps it.
    const std::string catalogue = tmp_ / "CreateACar.ini";
    std::ofstream(catalogue) << "DECAL=\"Flames\"\n{\n  FILE=\"Flames\"\n  MODEL=\"Korvan\"\n}\n";
    GetCreateACar().ReadCatalogue(catalogue.c_str());
    GetCreateACar().SetSkin(TestSkin());
    career_.Reset();
  }
  void TearDown() override {
    // The random stream must let go of source_ here, because that object is a member and is
    // destroyed with the fixture.
    GetSimulationRandom().SetSource(nullptr);
    GetCreateACar().ClearSkin();
    GetPlayerFile().SetPath("");
    TestSeason().Reset();
  }
  // The simulation stream and a twin seeded alike: the twin tells the draws to come.
  void SeedDraws(Random& twin) {
    GetSimulationRandom().SetSource(&source_);
    GetSimulationRandom().Seed();
    twin.SetSource(&twinSource_);
    twin.Seed();
  }
  std::string Skn(const std::string& name) const { return tmp_ / (name + ".skn"); }

  TempFolder tmp_;
  Career career_;
  // Two separate sources are needed: with one shared counter, seeding the first generator would
  // move the readings on and the twin would get another seed.
  CountingSource source_, twinSource_;
};

// The last argument of the contract calls is the commit flag: 0 only answers whether the step is
// possible and what it costs, 1 carries it out. The parts of this test build on one career, so the
// free placements and the booted list carry over from one part to the next.
TEST_F(CareerMoneyTest, SponsorsFitSignEndAndAreOffered) {
  // All six placements held: no free value and nothing fits.
  career_.AppendSponsor(Sponsor("A", 100, 0, 5, {0, 2, 4}));
  CareerSponsor* b = career_.AppendSponsor(Sponsor("B", 100, 0, 5, {1, 3, 5}));
  EXPECT_EQ(career_.FreePlacementValue(), 0);
  CareerSponsor small = *Sponsor("Small", 1, 0, 2);
  EXPECT_FALSE(career_.FitOffer(&small));
  EXPECT_FALSE(career_.AcceptSponsorOffer(&small, 0));
  EXPECT_FALSE(career_.AcceptSponsorOffer(nullptr, 1));

  // With B's placements (1, 3, 5) free: 800 + 400 + 100.
  career_.SetBank(0);
  int32_t penalty = -1;
  EXPECT_FALSE(career_.EndSponsorContract(&small, 1, &penalty));  // not signed here
  // The penalty is set to 0 even when the call fails, replacing the -1 put there first.
  EXPECT_EQ(penalty, 0);
  ASSERT_TRUE(career_.EndSponsorContract(b, 0, &penalty));
  EXPECT_EQ(penalty, 250);  // nearest(5 x 100 x 0.5)
  // The call without commit has quoted the penalty but left B signed, so the same pointer can be
  // used again below.
  EXPECT_EQ(career_.GetSponsorCount(), 2);
  ASSERT_TRUE(career_.EndSponsorContract(b, 1, &penalty));
  EXPECT_EQ(career_.GetBank(), -250);  // the bank may go below zero
  EXPECT_EQ(career_.GetSponsorCount(), 1);
  ASSERT_EQ(career_.GetBootedSponsorCount(), 1);
  EXPECT_STREQ(career_.GetBootedSponsor(0), "B");
  EXPECT_EQ(career_.FreePlacementValue(), 1300);

  struct Case {
    int income;
    bool fits;
    std::vector<int> placements;
  };
  // Free placements are taken in index order until the income is covered. For 801 the 800 of
  // placement 1 leaves 1, so placement 3 is taken too. For 1300, 800 and 400 leave 100, which
  // placement 5 covers exactly. For 1301 one unit is left when nothing more is free.
  for (const Case& c : {Case{800, true, {1}},  // equal to the first free value: remaining 0 < 1
                        Case{801, true, {1, 3}}, Case{1300, true, {1, 3, 5}}, Case{1301, false, {}}}) {
    SCOPED_TRACE(c.income);
    // A new offer is made for each case because FitOffer writes the chosen placements into the
    // object it is given.
    CareerSponsor offer = *Sponsor("O", c.income, 0, 2);
    EXPECT_EQ(career_.FitOffer(&offer), c.fits);
    if (c.fits) {
      EXPECT_EQ(Placements(offer), c.placements);
    }
  }

  // Accepting: without commit nothing changes; with commit a copy is signed and the offer goes.
  CareerSponsor* offer = career_.AppendOffer(Sponsor("Offer", 900, 0, 7));
  // Setting this to 0 shows that signing fills the races left from the contract length, 7, and
  // does not copy the offer's own value.
  offer->TimeLeftInContract = 0;
  EXPECT_TRUE(career_.AcceptSponsorOffer(offer, 0));
  EXPECT_EQ(career_.GetSponsorCount(), 1);
  EXPECT_EQ(career_.GetOfferCount(), 1);
  EXPECT_TRUE(Placements(*offer).empty());
  // The income of 900 takes placement 1 for 800 and placement 3 for the other 100. Only placement
  // 5, worth 100, is then free. The offer is removed by this call, so its pointer must not be used
  // afterwards and the signed copy is looked up by name.
  EXPECT_TRUE(career_.AcceptSponsorOffer(offer, 1));
  EXPECT_EQ(career_.GetOfferCount(), 0);
  const CareerSponsor* signed_ = career_.FindSponsor("Offer");
  ASSERT_NE(signed_, nullptr);
  EXPECT_EQ(signed_->TimeLeftInContract, 7);
  EXPECT_EQ(Placements(*signed_), (std::vector<int>{1, 3}));
  // A name listed twice is signed once: its other offer goes with it.
  CareerSponsor* twin = career_.AppendOffer(Sponsor("Twin", 100, 0, 2));
  career_.AppendOffer(Sponsor("Twin", 100, 0, 2));
  EXPECT_TRUE(career_.AcceptSponsorOffer(twin, 1));
  EXPECT_EQ(career_.GetOfferCount(), 0);
  // Ending this contract changes the bank and the booted list as well as the sponsors, so the next
  // two lines put those back for the part that follows.
  ASSERT_TRUE(career_.EndSponsorContract(career_.FindSponsor("Twin"), 1, &penalty));
  career_.ClearBootedSponsors();
  career_.SetBank(-250);

  // Offers at reputation 100 (every draw passes): the zero-valued sponsor never, the booted
  // one only after the booted list is cleared, the signed ones never.
  career_.SetReputation(100);
  // Gamma is signed without placements. Being signed is enough to keep it out of the offers.
  career_.AppendSponsor(Sponsor("Gamma", 300, 10, 6));
  EXPECT_TRUE(career_.RefreshSponsorOffers());
  std::vector<std::string> names;
  for (int i = 0; i < career_.GetOfferCount(); ++i) names.push_back(career_.GetOffer(i)->Name.CStr());
  // Offers follow the order of the rules. Zero is left out because it pays nothing per race.
  EXPECT_EQ(names, (std::vector<std::string>{"Delta", "Epsilon", "Zeta"}));
  EXPECT_EQ(career_.GetOffer(0)->Income, 900);
  EXPECT_EQ(career_.GetOffer(0)->ContractLength, 8);
  EXPECT_EQ(career_.GetOffer(0)->TimeLeftInContract, 0);
  ASSERT_TRUE(career_.EndSponsorContract(career_.FindSponsor("Gamma"), 1, &penalty));
  career_.RefreshSponsorOffers();
  EXPECT_EQ(career_.GetOfferCount(), 3);  // Gamma is booted
  career_.ClearBootedSponsors();
  career_.RefreshSponsorOffers();
  EXPECT_EQ(career_.GetOfferCount(), 4);
  // Gamma comes back in first place, not last, because each refresh builds the list anew in the
  // order of the rules.
  EXPECT_STREQ(career_.GetOffer(0)->Name.CStr(), "Gamma");

  // Without the penalty record a contract cannot be ended.
  SeasonWithRecords("SponsorValues\n{\n  A = 10\n}\n");
  EXPECT_FALSE(career_.EndSponsorContract(career_.GetSponsor(0), 1, &penalty));
}

// The score is 30 - 2 x 5 = 20, and an offer is made when the draw times 100 is at most 20.
// Eligibility is judged on the plain reputation of 30, which is why Zeta, asking 20, and Epsilon
// are both in the running.
TEST_F(CareerMoneyTest, OfferDrawsAgainstReputationLessFivePerUnhappySponsor) {
  Random twin;
  SeedDraws(twin);
  career_.SetReputation(30);
  // Two signed sponsors asking more reputation than 30: the score is 20.
  career_.AppendSponsor(Sponsor("Unhappy1", 10, 60, 5, {5}));
  career_.AppendSponsor(Sponsor("Unhappy2", 10, 70, 5, {4}));
  // Gamma (10), Epsilon (15) and Zeta (20) are eligible, in that order; Delta asks 40.
  std::vector<std::string> expected;
  for (int round = 0; round < 20; ++round) {
    expected.clear();
    // One draw is taken per eligible sponsor. Delta and Zero must not use up a draw, or the twin
    // would be out of step from the first round on. Twenty rounds in a row make such a slip show.
    for (const char* name : {"Gamma", "Epsilon", "Zeta"}) {
      if (twin.NextUniform() * 100.0f <= 20.0f) expected.push_back(name);
    }
    EXPECT_EQ(career_.RefreshSponsorOffers(), !expected.empty());
    std::vector<std::string> got;
    for (int i = 0; i < career_.GetOfferCount(); ++i) got.push_back(career_.GetOffer(i)->Name.CStr());
    EXPECT_EQ(got, expected) << round;
  }
}

// A full stop becomes " dot " so that the name can form a file name with only the extension's own
// stop. The name part is held to 127 characters before the placement's texture is added.
TEST_F(CareerMoneyTest, DecalTextsAndTheirPlacesOnTheSkin) {
  EXPECT_EQ(Career::SponsorDecalText("A.B", 0), "A dot BHood.tga");
  EXPECT_EQ(Career::SponsorDecalText("Plain", 5), "PlainBumper.tga");
  EXPECT_EQ(Career::SponsorDecalText("Plain", 6), "");  // no such placement
  const std::string longName(130, 'x');
  EXPECT_EQ(Career::SponsorDecalText(longName.c_str(), 1), std::string(127, 'x') + "QuarterPanel.tga");
  // The 124 letters plus " dot zz" are cut after 127 characters, leaving " do". The stop is
  // therefore replaced first and the text cut second.
  const std::string dotted = std::string(124, 'y') + ".zz";
  EXPECT_EQ(Career::SponsorDecalText(dotted.c_str(), 2), std::string(124, 'y') + " doTVPanel.tga");
  char texture[8] = "keep";
  EXPECT_FALSE(TestSeason().GetPlacementTexture(texture, sizeof texture, 9));
  EXPECT_STREQ(texture, "keep");
  TestSeason().GetPlacementTexture(texture, sizeof texture, 3);
  EXPECT_STREQ(texture, "DeckLid");  // "DeckLid.tga" cut to 7 characters

  // Preview: only a fitting offer, and its placements are cleared afterwards.
  CreateACar& paintShop = GetCreateACar();
  career_.AppendSponsor(Sponsor("Held", 1000, 0, 4, {0}));
  CareerSponsor* fits = career_.AppendOffer(Sponsor("Byte.Net", 1200, 0, 4));
  career_.AppendOffer(Sponsor("Huge", 999999, 0, 4));
  // The name is matched without regard to case, but 999999 is more than all free placements are
  // worth, so no decal may appear.
  career_.PreviewSponsorOffer("HUGE");
  EXPECT_EQ(paintShop.GetSponsor(1), nullptr);
  // Hood is held, so the 1200 is met by QuarterPanel for 800 and TVPanel for the remaining 400.
  // DeckLid is not needed and its decal stays unset.
  career_.PreviewSponsorOffer("byte.net");
  EXPECT_STREQ(paintShop.GetSponsor(1), "Byte dot NetQuarterPanel.tga");
  EXPECT_STREQ(paintShop.GetSponsor(2), "Byte dot NetTVPanel.tga");
  EXPECT_EQ(paintShop.GetSponsor(3), nullptr);
  EXPECT_TRUE(Placements(*fits).empty());

  // The season's decals replace whatever the paint shop held with the signed sponsors'.
  paintShop.SetSponsor("stale.tga", 4);
  auto player = std::make_unique<CareerParticipant>();
  player->IsPlayer = 1;
  auto career = std::make_unique<Career>();
  career->AppendSponsor(Sponsor("Held", 1000, 0, 4, {0, 5}));
  // The participant owns its career and the season owns the participant, so both are handed over
  // by move. The decals come from this career, not from the fixture's career_.
  player->career = std::move(career);
  TestSeason().AppendParticipant(std::move(player));
  TestSeason().ApplySponsorDecals();
  EXPECT_STREQ(paintShop.GetSponsor(0), "HeldHood.tga");
  EXPECT_STREQ(paintShop.GetSponsor(5), "HeldBumper.tga");
  for (int n : {1, 2, 3, 4}) EXPECT_EQ(paintShop.GetSponsor(n), nullptr) << n;
}

// The quote takes the base races less the nearest whole number of races times the speed's
// reduction, and the base cost times the speed's multiplier. A commit that cannot start still
// returns true with its quote; false is kept for a level or speed the rules do not have, and then
// races and cost are not written.
TEST_F(CareerMoneyTest, ResearchQuotesAndCommits) {
  struct Case {
    const char* what;
    int type, level, speed, commit;
    int32_t bank;
    bool result;
    int races;
    int32_t cost;
    bool started;
  };
  // Rush at level 2 works out as 6 x 0.9 = 5.4, rounded to 5, which leaves 1 race, at 30000 x 2.5
  // = 75000. Rush at level 3 would cut its single race to 0, so the lower limit of 1 applies.
  const Case cases[] = {
      {"m = 0 takes the base races", 0, 1, 0, 0, 100000, true, 4, 10000, false},
      {"fast: 6 - nearest(1.5) = 4", 0, 2, 1, 0, 100000, true, 4, 45000, false},
      {"rush: the cut limited, at least 1 race", 0, 3, 2, 0, 100000, true, 1, 125000, false},
      {"normal commit", 2, 2, 0, 1, 100000, true, 6, 30000, true},
      {"fast commit", 1, 1, 1, 1, 100000, true, 3, 15000, true},
      {"rush commit", 3, 2, 2, 1, 100000, true, 1, 75000, true},
      {"type outside 0..3", 4, 1, 0, 1, 100000, true, 4, 10000, false},
      {"level not above the type's", 0, 1, 0, 1, 100000, true, 4, 10000, false},
      {"bank below the cost", 1, 2, 0, 1, 29999, true, 6, 30000, false},
      {"negative bank", 1, 1, 0, 1, -5, true, 4, 10000, false},
      {"level 0", 0, 0, 0, 1, 100000, false, -1, -1, false},
      {"no such level", 0, 4, 0, 1, 100000, false, -1, -1, false},
      {"no such speed", 0, 1, 3, 1, 100000, false, -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    career_.Reset();
    // Type 0 already stands at level 1, so the case that asks for level 1 again is quoted but not
    // started.
    career_.SetResearchLevel(0, 1);
    career_.SetBank(c.bank);
    int races = -1;
    int32_t cost = -1;
    EXPECT_EQ(career_.StartResearch(c.type, c.level, c.speed, c.commit, &races, &cost), c.result);
    EXPECT_EQ(races, c.races);
    EXPECT_EQ(cost, c.cost);
    int type = -1, level = -1;
    EXPECT_EQ(career_.GetCurrentResearch(&type, &level), c.started);
    // The cost leaves the bank only when the project starts; a mere quote must not charge
    // anything.
    EXPECT_EQ(career_.GetBank(), c.started ? c.bank - c.cost : c.bank);
    if (c.started) {
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(level, c.level);
      EXPECT_EQ(career_.GetResearchRacesLeft(), c.races);
      EXPECT_EQ(career_.GetResearchCost(), c.cost);
      // A second project is quoted but not started while this one runs.
      EXPECT_TRUE(career_.StartResearch(0, 2, 0, 1, &races, &cost));
      EXPECT_EQ(cost, 30000);
      EXPECT_EQ(career_.GetCurrentResearch(&type, nullptr), true);
      EXPECT_EQ(type, c.type);
    }
  }

  // The project ends after its races with the level reached and a message.
  career_.Reset();
  career_.SetBank(100000);
  int races = 0;
  int32_t cost = 0;
  ASSERT_TRUE(career_.StartResearch(1, 1, 1, 1, &races, &cost));
  ASSERT_EQ(races, 3);
  for (int race = 1; race <= 3; ++race) {
    // The count falls by one with each race and the third race completes the project, which then
    // clears its cost and raises type 1 to the level paid for.
    career_.OnRaceFinished(30, 30, 0, 0);  // a finish that keeps the reputation
    EXPECT_EQ(career_.GetResearchRacesLeft(), 3 - race);
  }
  EXPECT_FALSE(career_.GetCurrentResearch(nullptr, nullptr));
  EXPECT_EQ(career_.GetResearchLevel(1), 1);
  EXPECT_EQ(career_.GetResearchCost(), 0);
  EXPECT_EQ(Messages(career_), (std::vector<std::string>{"Speedway done 1 "}));
}

TEST_F(CareerMoneyTest, CarsAreBoughtRepairedRenamedAndSoldWithTheirSkins) {
  // The results agree with the mean of the four levels, cut to a whole number and held within 1 to
  // 5. The levels 1, 1, 2 and 2 give 6 / 4 = 1.5 and so class 1, while all nines are held at 5.
  const uint8_t l1[4] = {1, 1, 2, 2}, l5[4] = {5, 5, 5, 5}, l0[4] = {0, 0, 0, 0}, l9[4] = {9, 9, 9, 9};
  EXPECT_EQ(Career::CarClass(l1), 1);
  EXPECT_EQ(Career::CarClass(l5), 5);
  EXPECT_EQ(Career::CarClass(l0), 1);
  EXPECT_EQ(Career::CarClass(l9), 5);

  // Repairs: (1 - 0.4) x 10000 x 1.0 at condition 40; nothing at 100.
  career_.AppendCar(Car("Old", 40));
  career_.AppendCar(Car("New", 100));
  career_.SetBank(5999);
  int32_t cost = -1;
  // The answer is true although nothing is repaired: the bank is one short of the cost. A caller
  // has to look at the condition or the bank to learn whether the repair took place.
  EXPECT_TRUE(career_.RepairCar(0, 1, &cost));
  EXPECT_EQ(cost, 6000);
  EXPECT_EQ(career_.GetCar(0)->Condition, 40);  // not affordable
  career_.SetBank(6000);
  EXPECT_TRUE(career_.RepairCar(0, 1, &cost));
  EXPECT_EQ(career_.GetCar(0)->Condition, 100);
  EXPECT_EQ(career_.GetBank(), 0);
  EXPECT_TRUE(career_.RepairCar(1, 1, &cost));
  EXPECT_EQ(cost, 0);
  EXPECT_FALSE(career_.RepairCar(2, 1, &cost));

  // Buying saves the paint shop's skin under the new name and makes the car current.
  career_.Reset();
  career_.SetBank(250000);
  career_.SetResearchLevel(0, 4);
  // Levels 4, 4, 0 and 0 make a mean of 2, so the price is that of C2, 150000.
  career_.SetResearchLevel(1, 4);  // class 2
  EXPECT_TRUE(career_.BuyCar(&cost, nullptr, 0));  // a quote needs no name
  EXPECT_EQ(cost, 150000);
  // The name becomes part of the skin file's path, so names that are empty, name a folder or hold
  // a separator or a colon are refused before money, car list or files change.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:d"}) {
    EXPECT_FALSE(career_.BuyCar(&cost, bad, 1)) << bad;
  }
  EXPECT_FALSE(career_.BuyCar(&cost, nullptr, 1));
  EXPECT_EQ(career_.GetCarCount(), 0);
  ASSERT_TRUE(career_.BuyCar(&cost, "Blue", 1));
  EXPECT_EQ(career_.GetBank(), 100000);
  ASSERT_EQ(career_.GetCarCount(), 1);
  EXPECT_EQ(career_.GetCurrentCar(), career_.GetCar(0));
  // The bought car takes over the research levels reached so far, as well as full condition.
  EXPECT_EQ(career_.GetCar(0)->Level[1], 4);
  EXPECT_EQ(career_.GetCar(0)->Condition, 100);
  ASSERT_TRUE(Exists(Skn("Blue")));
  EXPECT_NE(test_files::ReadText(Skn("Blue")).find("Model=\"Korvan\""), std::string::npos);
  // Saving also writes the profile's own skin file, with the same content as the new car's.
  EXPECT_EQ(test_files::ReadText(Skn("_createACar")), test_files::ReadText(Skn("Blue")));
  EXPECT_EQ(GetCreateACar().GetSkin().path, Skn("Blue"));  // the new car's skin applied
  char path[512];
  ASSERT_TRUE(career_.GetCarSkinPath(career_.GetCar(0), path, sizeof path));
  EXPECT_EQ(path, Skn("Blue"));
  EXPECT_FALSE(career_.GetCarSkinPath(nullptr, path, sizeof path));
  EXPECT_FALSE(career_.GetCarSkinPath(career_.GetCar(0), path, 8));
  // The bank holds 100000, which is below the price, yet the answer is false and not a quote. The
  // name is therefore checked before the money; the next purchase, with a free name, returns true
  // for the same lack of money.
  EXPECT_FALSE(career_.BuyCar(&cost, "BLUE", 1));  // another car's name, case ignored
  career_.SetBank(10);
  EXPECT_TRUE(career_.BuyCar(&cost, "Red", 1));  // not affordable: the quote only
  EXPECT_EQ(career_.GetCarCount(), 1);
  EXPECT_FALSE(Exists(Skn("Red")));

  // Renaming moves the skin file; unsafe and taken names are refused and touch nothing.
  career_.AppendCar(Car("Spare", 50, {1, 1, 1, 1}));
  // A recognisable text goes into the file so that the check after the rename can tell that this
  // very file was moved and not a new one written.
  std::ofstream(Skn("Spare")) << "spare skin";
  EXPECT_FALSE(career_.RenameCar(1, "blue"));
  EXPECT_FALSE(career_.RenameCar(1, "../Escape"));
  EXPECT_FALSE(career_.RenameCar(1, nullptr));
  EXPECT_FALSE(career_.RenameCar(5, "Fine"));
  EXPECT_TRUE(Exists(Skn("Spare")));
  EXPECT_TRUE(career_.RenameCar(1, "Backup"));
  EXPECT_STREQ(career_.GetCar(1)->Name.CStr(), "Backup");
  EXPECT_FALSE(Exists(Skn("Spare")));
  EXPECT_EQ(test_files::ReadText(Skn("Backup")), "spare skin");
  // The check for taken names leaves out the car being renamed, or a change of case alone would be
  // refused.
  EXPECT_TRUE(career_.RenameCar(1, "backup"));  // its own name in another case

  // A car read with an unsafe name keeps it, but no file is touched for it.
  CareerCar* unsafe = career_.AppendCar(Car("../Player", 100));
  EXPECT_FALSE(career_.GetCarSkinPath(unsafe, path, sizeof path));
  std::ofstream(tmp_ / "Player.skn") << "not a car's";
  // A rename is possible even when the old name gives no skin path. The car then bears the new
  // name, as the selection further down shows.
  EXPECT_TRUE(career_.RenameCar(2, "Safe"));
  EXPECT_TRUE(Exists(tmp_ / "Player.skn"));

  // Selling: the price by condition, the skin file deleted, the first car made current.
  EXPECT_FALSE(career_.SelectCar(0));  // already current
  EXPECT_FALSE(career_.SelectCar(9));
  int32_t price = -1;
  // This is a quote only, so the car count and the file stay as they are.
  EXPECT_TRUE(career_.SellCar(1, 0, &price));
  EXPECT_EQ(price, 25000);  // 50 % of class 1's 50000
  EXPECT_EQ(career_.GetCarCount(), 3);
  career_.SetBank(0);
  // Blue has class 2 and full condition, so it brings the whole 60000. It was the current car;
  // removing it moves the others down one index, and "backup" becomes car 0 and the current one.
  ASSERT_TRUE(career_.SellCar(0, 1, &price));
  EXPECT_EQ(price, 60000);
  EXPECT_EQ(career_.GetBank(), 60000);
  EXPECT_FALSE(Exists(Skn("Blue")));
  ASSERT_EQ(career_.GetCarCount(), 2);
  EXPECT_STREQ(career_.GetCurrentCar()->Name.CStr(), "backup");
  EXPECT_TRUE(career_.SelectCar(1));
  EXPECT_STREQ(career_.GetCurrentCar()->Name.CStr(), "Safe");
  // The current car is sold while another is left, so the choice falls back to car 0. After the
  // last sale there is no car to fall back to and the pointer is null.
  ASSERT_TRUE(career_.SellCar(1, 1, &price));
  EXPECT_STREQ(career_.GetCurrentCar()->Name.CStr(), "backup");
  ASSERT_TRUE(career_.SellCar(0, 1, &price));
  EXPECT_EQ(career_.GetCurrentCar(), nullptr);
  EXPECT_EQ(career_.GetCarCount(), 0);
  EXPECT_FALSE(Exists(Skn("backup")));
}

TEST_F(CareerMoneyTest, WearAfterTheRace) {
  struct Case {
    const char* what;
    const char* levels;  // the "CarDamageLevels" record
    uint32_t parts, laps;
    float damage;
    int condition, after;
    const char* message;
  };
  const char* kLevels = "CarDamageLevels\n{\n  Light = 6\n  Heavy = 10\n}\n";
  // The block is present but names no levels, so the built-in thresholds apply. A damage of 1.5 is
  // then already heavy, where the written rules would need 10.
  const char* kDefaults = "CarDamageLevels\n{\n}\n";
  const Case cases[] = {
      {"light by parts", kLevels, 6, 50, 0.0f, 80, 70, "Car A light "},
      {"heavy by parts", kLevels, 10, 0, 0.0f, 80, 55, "Car A heavy "},
      {"light by damage", kLevels, 0, 0, 6.0f, 80, 70, "Car A light "},
      {"heavy by damage", kLevels, 2, 0, 10.0f, 80, 55, "Car A heavy "},
      {"heavy by parts wins over light by damage", kLevels, 10, 0, 7.0f, 80, 55, "Car A heavy "},
      {"default thresholds by damage", kDefaults, 0, 0, 1.5f, 80, 55, "Car A heavy "},
      {"default thresholds by parts", kDefaults, 6, 0, 0.5f, 80, 70, "Car A light "},
      {"ten laps: 2 raised to 5", kLevels, 0, 10, 0.0f, 80, 75, "Car A wear 5 "},
      {"two hundred laps: 40 cut to 20", kLevels, 5, 200, 0.5f, 80, 60, "Car A wear 20 "},
      {"four laps: 0.8 truncated to 0", kLevels, 0, 4, 0.0f, 80, 80, nullptr},
      {"never below 0", kLevels, 12, 0, 0.0f, 3, 0, "Car A heavy "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string rules = kRules;
    // The text counted here must equal the block in kRules character for character. With another
    // length the replacement would leave part of the old block behind or cut into the next one.
    rules.replace(rules.find("CarDamageLevels"), std::string("CarDamageLevels\n{\n  Light = 6\n  Heavy = 10\n}\n").size(),
                  c.levels);
    SeasonWithRecords(rules);
    career_.Reset();
    career_.AppendCar(Car("Car A", c.condition));
    career_.SelectCar(0);
    career_.AddRaceWearValues(c.parts, c.laps, c.damage);
    // A finish of 30 with no earnings adds no message of its own, so the list holds the wear's
    // message or nothing.
    career_.OnRaceFinished(30, 30, 0, 0);
    EXPECT_EQ(career_.GetCar(0)->Condition, c.after);
    if (c.message != nullptr) {
      EXPECT_EQ(Messages(career_), std::vector<std::string>{c.message});
    } else {
      EXPECT_EQ(career_.GetMessageCount(), 0);
    }
  }
  // No current car: no wear; the entry fee clears the sums.
  career_.Reset();
  career_.AddRaceWearValues(20, 100, 3.0f);
  // A null argument is accepted and adds nothing: the laps are still the 100 given before.
  career_.AddRaceWear(nullptr);
  EXPECT_EQ(career_.GetLapsThisRace(), 100u);
  career_.OnRaceFinished(30, 30, 0, 0);
  EXPECT_EQ(career_.GetMessageCount(), 0);
  career_.PayEntryFee(0);
  EXPECT_EQ(career_.GetLapsThisRace(), 0u);
  EXPECT_EQ(career_.GetDamagedPartsThisRace(), 0u);
  EXPECT_EQ(career_.GetDamageThisRace(), 0.0f);
}

TEST_F(CareerMoneyTest, RaceResultInTheOrderOfItsSteps) {
  Random twin;
  SeedDraws(twin);
  career_.SetBank(100000);
  career_.SetReputation(30);
  // Alpha is in its last race: it pays its 500 and its contract then runs out without a message.
  career_.AppendSponsor(Sponsor("Alpha", 500, 10, 1, {0}))->TimeLeftInContract = 1;
  career_.AppendSponsor(Sponsor("Beta", 700, 60, 5, {1}));  // asks for the band above
  int races = 0;
  int32_t cost = 0;
  // The project costs 50000 and leaves 50000 in the bank, the first term of the sum checked after
  // the race.
  ASSERT_TRUE(career_.StartResearch(1, 3, 0, 1, &races, &cost));  // one race
  ASSERT_EQ(cost, 50000);
  career_.AppendCar(Car("Car A", 90));
  career_.SelectCar(0);
  career_.AddRaceWearValues(0, 30, 0.0f);
  career_.AddMessage("old");
  // This fills the status list beside the "old" race message. Neither may be seen after the race,
  // whose five messages start from empty lists.
  career_.RebuildStatusMessages();

  career_.OnRaceFinished(7, 3, 150, 52000);
  // Both sponsors pay for this race although neither stays: income is booked before contracts end.
  EXPECT_EQ(career_.GetBank(), 50000 + 52000 + 500 + 700);
  // Reputation 30 lies in the band 20-49, which expects finishes 6 to 20. Third place belongs to
  // 50-100, so 3 is added; 33 is still in the old band, hence "Rep up" and not "Rep band up". Beta
  // asks 60, a band above that, and leaves.
  EXPECT_EQ(career_.GetReputation(), 33);  // finish 3 lies in the band above: +3
  EXPECT_EQ(Messages(career_), (std::vector<std::string>{"Earned $52,000 ", "Rep up", "Beta left ", "Car A wear 6 ",
                                                         "Speedway done 3 "}));
  EXPECT_EQ(career_.GetSponsorCount(), 0);
  EXPECT_EQ(career_.GetBootedSponsorCount(), 0);  // leaving is not being booted
  // Thirty laps at 0.2 make 6, which lies within the limits of 5 and 20, so 90 falls to 84.
  EXPECT_EQ(career_.GetCar(0)->Condition, 84);
  EXPECT_EQ(career_.GetResearchLevel(1), 3);
  // New offers: Gamma (10), Epsilon (15) and Zeta (20) against a score of 33.
  std::vector<std::string> expected;
  for (const char* name : {"Gamma", "Epsilon", "Zeta"}) {
    // The score is the new reputation of 33 with nothing taken off. Beta would have cost 5 points
    // as an unhappy sponsor, so the offers must be drawn after it has left.
    if (twin.NextUniform() * 100.0f <= 33.0f) expected.push_back(name);
  }
  std::vector<std::string> offers;
  for (int i = 0; i < career_.GetOfferCount(); ++i) offers.push_back(career_.GetOffer(i)->Name.CStr());
  EXPECT_EQ(offers, expected);

  // A contract read with no races left pays once more and ends, rather than running on.
  career_.Reset();
  // The races left are held in an unsigned byte, so taking one from 0 would wrap to 255. The count
  // must be tested before it is lowered.
  career_.AppendSponsor(Sponsor("Spent", 100, 0, 3))->TimeLeftInContract = 0;
  career_.OnRaceFinished(1, 1, 0, 0);
  EXPECT_EQ(career_.GetBank(), 100);
  EXPECT_EQ(career_.GetSponsorCount(), 0);
}

TEST_F(CareerMoneyTest, StatusMessagesFollowTheRaceMessages) {
  career_.SetReputation(33);
  career_.AppendSponsor(Sponsor("Grumpy", 100, 60, 5, {0}));
  career_.AppendOffer(Sponsor("Fits", 500, 0, 4));
  career_.AppendOffer(Sponsor("TooBig", 99999, 0, 4));
  career_.AddMessage("race news");
  career_.RebuildStatusMessages();
  // The order is fixed: race messages, research, free space, unhappy sponsors, then offers. The
  // 500 that Fits asks is covered by placement 1, so it is "possible"; no set of free placements
  // covers TooBig, which is only "interested".
  EXPECT_EQ(Messages(career_), (std::vector<std::string>{"race news", "No research", "Space", "Grumpy unhappy ",
                                                         "Fits possible ", "TooBig interested "}));
  // The number of race messages is also the index of the first status message.
  EXPECT_STREQ(career_.GetMessage(career_.GetMessageListCount()), "No research");
  EXPECT_EQ(career_.GetMessage(career_.GetMessageCount()), nullptr);
  EXPECT_EQ(career_.GetOfferCount(), 2);  // the fit test signs nothing

  // A project under way and no offers: neither "No research" nor "Space".
  career_.SetBank(100000);
  career_.StartResearch(0, 1, 0, 1, nullptr, nullptr);
  career_.RefreshSponsorOffers();  // reputation 33 less 5 for Grumpy
  // The random stream is not seeded here, so the number of offers varies between none and three:
  // Gamma, Epsilon and Zeta. The loop works for each outcome, because the free placements cover
  // all three together and Bumper still stays free. None of them asks more than 33, so no further
  // sponsor turns unhappy.
  for (int i = 0; i < 3 && career_.GetOfferCount() > 0; ++i) career_.AcceptSponsorOffer(career_.GetOffer(0), 1);
  ASSERT_EQ(career_.GetOfferCount(), 0);
  career_.RebuildStatusMessages();
  EXPECT_EQ(career_.GetStatusMessageCount(), 1);
  EXPECT_STREQ(career_.GetMessage(1), "Grumpy unhappy ");
}

TEST_F(CareerMoneyTest, PaintGoesToTheSlotsGraphics) {
  CreateACar& paintShop = GetCreateACar();
  // Decals are set only at the two ends of the placement range. The part set must list them in
  // order and without gaps for the four empty placements between.
  paintShop.SetSponsor("HeldHood.tga", 0);
  paintShop.SetSponsor("HeldBumper.tga", 5);
  EXPECT_FALSE(career_.ApplyPaintToVehicle(11));
  ASSERT_TRUE(career_.ApplyPaintToVehicle(3));
  const PartSet& set = GetDynMan().GetSlotById(3)->GetVehicle().GetGraphics().GetPartSet();
  // The skin is spread over several fields here: the layers give their colours, the word its text
  // and font, the decal its own field, and the stamp goes into the list of decals.
  EXPECT_EQ(set.model, "Korvan");
  EXPECT_EQ(set.style, "Stripes");
  EXPECT_EQ(set.wordText, "24");
  EXPECT_EQ(set.wordFont, "Block");
  EXPECT_EQ(set.decal, "Flames");
  EXPECT_EQ(set.layerColours, (std::vector<uint32_t>{0xFF102030u, 0xFFFFFF00u}));
  EXPECT_EQ(set.decals, (std::vector<std::string>{"dirt.tga"}));
  EXPECT_EQ(set.sponsors, (std::vector<std::string>{"HeldHood.tga", "HeldBumper.tga"}));
  // The slot belongs to the shared manager and outlives this test, so the part set is taken off
  // again.
  GetDynMan().GetSlotById(3)->GetVehicle().GetGraphics().SetPartSet(nullptr);

  // The skin file keeps layers, words, the decal, stamps and the alpha stamp, not sponsors.
  const std::string file = tmp_ / "Round.skn";
  // Without a composite (no graphics device here) no picture is written, and the answer says
  // so; the skin file is written all the same.
  EXPECT_FALSE(paintShop.SaveSkinAs(file.c_str()));
  CreateACar::Skin back;
  ASSERT_TRUE(GetCreateACar().ReadSkin(file.c_str(), &back));
  EXPECT_EQ(back.name, "Stripes");
  EXPECT_EQ(back.model, "Korvan");
  EXPECT_EQ(back.archives, std::vector<std::string>{"paint.mas"});
  ASSERT_EQ(back.layers.size(), 2u);
  EXPECT_EQ(back.layers[0].colour, 0xFF102030u);
  EXPECT_EQ(back.layers[1].file, "stripe.tga");
  ASSERT_EQ(back.words.size(), 1u);
  EXPECT_EQ(back.words[0].text, "24");
  EXPECT_EQ(back.words[0].font, "Block");
  // The position and height are values a float holds exactly, so they can be compared with plain
  // equality after passing through the text file.
  EXPECT_EQ(back.words[0].y, 2.25f);
  EXPECT_EQ(back.words[0].height, 60.0f);
  ASSERT_EQ(back.elements.size(), 2u);
  EXPECT_EQ(back.elements[0].kind, CreateACar::kDecal);
  EXPECT_EQ(back.elements[1].kind, CreateACar::kStamp);
  EXPECT_EQ(back.words[0].order, 11);  // words and stamps share one count, in file order
  EXPECT_EQ(back.elements[1].order, 12);
  EXPECT_EQ(back.alphaStamp, "alpha.tga");
  EXPECT_FALSE(GetCreateACar().ReadSkin((tmp_ / "missing.skn").c_str(), &back));

  // Without a car skin the profile's own skin is loaded.
  std::ofstream(Skn("_createACar")) << "Skin=\"Default\"\n{\n  Model=\"Korvan\"\n}\n";
  // The fixture's career owns no car at this point, so the skin comes from the profile's file in
  // the temporary folder.
  EXPECT_TRUE(career_.ApplyCurrentCarSkin());
  EXPECT_EQ(paintShop.GetSkin().name, "Default");
}

TEST_F(CareerMoneyTest, CarValuesForTheFullModel) {
  SeasonWithDemoData();
  career_.StartNewCareer();
  float v[Career::kCarValues] = {};
  ASSERT_TRUE(career_.GetCarMultipliers(v));
  for (float x : v) EXPECT_EQ(x, 1.0f);
  float grip = 0.0f;
  career_.SetResearchLevel(0, 5);
  ASSERT_TRUE(career_.GetCarPerformance(&grip, nullptr, nullptr, nullptr, nullptr, nullptr));
  // Each level of type 0 adds 0.006 to the grip, so level 5 gives 1.03. The other outputs may be
  // null when only one value is wanted.
  EXPECT_FLOAT_EQ(grip, 1.0f + 0.006f * 5);
  // The penalty grows with the missing condition: (1 - 0.5) x 0.04 = 0.02, which brings the grip
  // from 1.03 down to 1.01.
  career_.GetCurrentCar()->Condition = 50;  // half of the 4 % penalty
  ASSERT_TRUE(career_.GetCarPerformance(&grip, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FLOAT_EQ(grip, 1.0f + 0.006f * 5 - 0.02f);

  // A research type without an entry for its level: no value reaches above 0.
  SeasonWithRecords("ResearchResults\n{\n  Short\n  {\n    Level0\n    {\n      G = 1.0\n      D = 1.0\n"
                    "      F = 1.0\n      A = 1.0\n      T = 1.0\n      R = 1.0\n    }\n  }\n}\n");
  career_.Reset();
  ASSERT_TRUE(career_.GetCarMultipliers(v));
  career_.SetResearchLevel(0, 3);
  EXPECT_FALSE(career_.GetCarMultipliers(v));
  EXPECT_TRUE(career_.GetCarPerformance(&grip, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(grip, 0.0f);  // as the screens show it
  SeasonWithRecords("");
  EXPECT_FALSE(career_.GetCarMultipliers(v));

  // The season's player career is the one the full model asks.
  auto player = std::make_unique<CareerParticipant>();
  player->IsPlayer = 1;
  player->career = CreateCareer(0);
  // The address is taken before the participant is moved. It stays good because the move passes on
  // the owning pointer and leaves the career where it is.
  CareerBase* own = player->career.get();
  TestSeason().AppendParticipant(std::move(player));
  EXPECT_EQ(static_cast<CareerBase*>(&GetCareer()), own);
  TestSeason().Reset();
  // After the reset the old pointer serves only for comparison and must not be followed. GetCareer
  // still gives a career when the season has no player.
  EXPECT_NE(static_cast<CareerBase*>(&GetCareer()), own);
}

}  // namespace
