// Fuzzes the career's rules over any game data: the bytes are loaded as "Career.gdb" into the
// season's record tree (and read as a skin file by the paint shop), then a new career runs a
// fixed script of its operations (offers drawn, previewed, accepted and ended, research
// started, cars bought, repaired, renamed and sold, race results with places taken from the
// input). Nothing may overrun, and after every step each list stays consistent: no placement
// held twice, the current car one of the cars, the research type none or 0..3, values
// within their ranges.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"

namespace {

const TempFolder& Scratch() {
  static const TempFolder scratch;
  return scratch;
}

bool Consistent(const Career& career) {
  if (career.GetReputation() > 100) return false;
  int type = -1;
  if (career.GetCurrentResearch(&type, nullptr) && (type < 0 || type > 3)) return false;
  int held[CareerSponsor::kPlacements] = {};
  for (int i = 0; i < career.GetSponsorCount(); ++i) {
    const CareerSponsor* s = career.GetSponsor(i);
    for (int n = 0; n < CareerSponsor::kPlacements; ++n) held[n] += s->placements[n] != 0 ? 1 : 0;
  }
  for (int n : held) {
    if (n > 1) return false;
  }
  for (int i = 0; i < career.GetOfferCount(); ++i) {
    if (career.FindSponsor(career.GetOffer(i)->Name.CStr()) != nullptr) return false;
  }
  for (int i = 0; i < career.GetCarCount(); ++i) {
    if (career.GetCar(i)->Condition > 100) return false;
  }
  const CareerCar* current = career.GetCurrentCar();
  if (current != nullptr && career.GetCar(career.GetCurrentCarIndex()) != current) return false;
  for (int i = 0; i < career.GetMessageCount(); ++i) {
    if (career.GetMessage(i) == nullptr) return false;
  }
  return true;
}

void Check(const Career& career) {
  if (!Consistent(career)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Scratch().Path().empty()) return 0;
  static const bool prepared = [] {
    GetPlayerFile().SetPath((Scratch() / "Player.PLR").c_str());
    return true;
  }();
  if (!prepared) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The same bytes as a skin file.
  const std::string skin = Scratch() / "input.skn";
  if (FILE* f = std::fopen(skin.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CreateACar::Skin read;
    if (GetCreateACar().ReadSkin(skin.c_str(), &read)) GetCreateACar().SetSkin(read);
  }

  CareerSeason& season = static_cast<CareerSeason&>(GetCareerSeason());
  season.Reset();
  season.GetDatabase().LoadText(text.c_str(), "Career.gdb");

  Career career;
  career.StartNewCareer();
  career.SetBank(2000000);
  career.SetReputation(60);
  Check(career);
  const size_t rounds = size < 64 ? size : 64;
  for (size_t r = 0; r < rounds; ++r) {
    const int b = data[r];
    int races = 0;
    int32_t money = 0;
    career.RefreshSponsorOffers();
    career.RebuildStatusMessages();
    Check(career);
    if (career.GetOfferCount() > 0) {
      CareerSponsor* offer = career.GetOffer(b % career.GetOfferCount());
      career.PreviewSponsorOffer(offer->Name.CStr());
      career.AcceptSponsorOffer(offer, (b & 1) != 0 ? 1 : 0);
    }
    if (career.GetSponsorCount() > 0 && (b & 2) != 0) {
      career.EndSponsorContract(career.GetSponsor(b % career.GetSponsorCount()), (b & 4) != 0 ? 1 : 0, &money);
    }
    career.ApplySponsorDecals();
    Check(career);
    career.StartResearch(b % 5 - 1, b % 7, b % 4, 1, &races, &money);
    const std::string name = "Car" + std::to_string(r);
    career.BuyCar(&money, name.c_str(), (b & 8) != 0 ? 1 : 0);
    career.RepairCar(b % 3, 1, &money);
    career.RenameCar(b % 3, (b & 16) != 0 ? "Renamed" : "..");
    if (career.GetCarCount() > 2) career.SellCar(b % career.GetCarCount(), 1, &money);
    career.SelectCar(b % 4);
    Check(career);
    career.AddRaceWearValues(static_cast<uint32_t>(b % 20), static_cast<uint32_t>(b), static_cast<float>(b) / 16.0f);
    career.OnRaceFinished(b % 45, (b * 7) % 45, b, b * 1000);
    float values[Career::kCarValues];
    career.GetCarMultipliers(values);
    Check(career);
  }
  season.Reset();
  return 0;
}
