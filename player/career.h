// The career: the player's team (bank, reputation, sponsor contracts and offers, research,
// owned cars, messages and car number) as `CareerBase`'s 55 virtual operations, which the
// career screens and the career season call, and `Career`, which overrides them. Every rule
// reads its constants by record name from the career season's game data ("Career.gdb").
// Money is whole dollars in 32 bits (player/career_money.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/util/dyn_string.h"
#include "engine/util/ptr_list.h"

class DataFile;
class Vehicle;

// A sponsor contract, or an offer of one.
struct CareerSponsor {
  static constexpr int kPlacements = 6;
  DynString Name;
  int32_t Income = 0;  // paid after every race
  uint8_t Reputation = 0;  // reputation the sponsor requires
  uint8_t ContractLength = 0;  // races a contract runs
  uint8_t TimeLeftInContract = 0;  // races left; 0 in an offer
  uint8_t placements[kPlacements] = {};  // 1: the sponsor occupies car placement n
};

// A car the team owns: the research levels it was built with, its condition and name.
struct CareerCar {
  static constexpr int kLevels = 4;
  uint8_t Level[kLevels] = {};
  uint8_t Condition = 100;  // 0..100, 100 perfect
  DynString Name{"Car01"};
};

// The career's operations in slot order, each with its do-nothing default.
class CareerBase {
 public:
  static constexpr int kResearchTypes = 4;
  static constexpr int kPlacements = CareerSponsor::kPlacements;
  static constexpr int kCarValues = 6;
  static constexpr int kCarMultipliers = kCarValues;

  virtual int PayEntryFee(int32_t /*amount*/) { return 0; }                                  // 0
  virtual void OnRaceFinished(int /*qualifyingPos*/, int /*finishPos*/, int /*laps*/,
                              int32_t /*earnings*/) {}                                       // 1
  virtual void OnSessionEnd(Vehicle* /*vehicle*/) {}                                         // 2
  virtual void ClearBootedSponsors() {}                                                      // 3
  virtual void AwardPolePosition(int32_t /*money*/) {}                                       // 4
  virtual void AwardRaceWinner(int32_t /*money*/) {}                                         // 5
  virtual void AwardMostLapsLed(int32_t /*money*/) {}                                        // 6
  virtual void AwardFastestLap(int32_t /*money*/) {}                                         // 7
  virtual void AwardBestRookie(int32_t /*money*/) {}                                         // 8
  virtual void AwardMostImprovement(int32_t /*money*/) {}                                    // 9
  virtual void AwardSeasonEnd(int /*place*/, int32_t /*money*/) {}                           // 10
  virtual bool GetCarSkinPath(const CareerCar* /*car*/, char* /*buffer*/, size_t /*size*/) const {
    return false;
  }                                                                                          // 11
  virtual ~CareerBase() = default;                                                           // 12
  virtual bool StartNewCareer() { return false; }                                            // 13
  virtual bool Read(DataFile* /*file*/) { return false; }                                    // 14
  virtual bool Write(DataFile* /*file*/) { return false; }                                   // 15
  virtual int32_t GetBank() const { return 0; }                                              // 16
  virtual int GetReputation() const { return 0; }                                            // 17
  virtual const char* GetReputationLabel() const { return nullptr; }                         // 18
  virtual bool GetCurrentResearch(int* /*type*/, int* /*level*/) const { return false; }     // 19
  virtual int GetResearchRacesLeft() const { return 0; }                                     // 20
  virtual int32_t GetResearchCost() const { return 0; }                                      // 21
  virtual bool StartResearch(int /*type*/, int /*level*/, int /*speedOption*/, int /*commit*/,
                             int* /*races*/, int32_t* /*cost*/) {
    return false;
  }                                                                                          // 22
  virtual int GetResearchLevel(int /*type*/) const { return 0; }                             // 23
  virtual const char* GetResearchTypeName(int /*type*/) const { return nullptr; }            // 24
  virtual int GetSponsorCount() const { return 0; }                                          // 25
  virtual CareerSponsor* FindSponsor(const char* /*name*/) const { return nullptr; }         // 26
  virtual CareerSponsor* GetSponsor(int /*index*/) const { return nullptr; }                 // 27
  virtual bool AcceptSponsorOffer(CareerSponsor* /*offer*/, int /*commit*/) { return false; } // 28
  virtual bool EndSponsorContract(CareerSponsor* /*sponsor*/, int /*commit*/, int32_t* /*penalty*/) {
    return false;
  }                                                                                          // 29
  virtual bool RefreshSponsorOffers() { return false; }                                      // 30
  virtual int GetOfferCount() const { return 0; }                                            // 31
  virtual CareerSponsor* GetOffer(int /*index*/) const { return nullptr; }                   // 32
  virtual int GetPlacementCount() const { return 0; }                                        // 33
  virtual const char* GetPlacementName(int /*index*/) const { return nullptr; }              // 34
  virtual const char* GetSponsorInterestLabel(const CareerSponsor* /*sponsor*/) const {
    return nullptr;
  }                                                                                          // 35
  virtual int GetCarCount() const { return 0; }                                              // 36
  virtual CareerCar* GetCar(int /*index*/) const { return nullptr; }                         // 37
  virtual CareerCar* GetCurrentCar() const { return nullptr; }                               // 38
  virtual int GetCurrentCarIndex() const { return 0; }                                       // 39
  virtual bool SelectCar(int /*index*/) { return false; }                                    // 40
  virtual bool RepairCar(int /*index*/, int /*commit*/, int32_t* /*cost*/) { return false; } // 41
  virtual bool BuyCar(int32_t* /*cost*/, const char* /*name*/, int /*commit*/) { return false; } // 42
  virtual bool SellCar(int /*index*/, int /*commit*/, int32_t* /*price*/) { return false; }  // 43
  virtual bool RenameCar(int /*index*/, const char* /*name*/) { return true; }               // 44
  // Grip, drag, downforce, air stream, torque shape and rev range; a null output is skipped.
  virtual bool GetCarPerformance(float* /*grip*/, float* /*drag*/, float* /*downforce*/,
                                 float* /*airStream*/, float* /*torqueShape*/,
                                 float* /*revRange*/) const {
    return false;
  }                                                                                          // 45
  virtual void AddRaceWear(Vehicle* /*vehicle*/) {}                                          // 46
  virtual void PreviewSponsorOffer(const char* /*name*/) {}                                  // 47
  virtual bool ApplyCurrentCarSkin() { return false; }                                       // 48
  virtual bool ApplyPaintToVehicle(int /*slotIndex*/) { return false; }                      // 49
  virtual int GetMessageCount() const { return 0; }                                          // 50
  virtual const char* GetMessage(int /*index*/) const { return nullptr; }                    // 51
  virtual void RebuildStatusMessages() {}                                                    // 52
  virtual void SetCarNumber(int /*number*/) {}                                               // 53
  virtual int GetCarNumber() const { return 0; }                                             // 54
};

class Career : public CareerBase {
 public:
  Career() = default;
  Career(const Career&) = delete;
  Career& operator=(const Career&) = delete;
  ~Career() override;

  // Every list emptied; bank, reputation, bonus, levels and race bookkeeping 0, no research
  // (-1), no current car, car number 0.
  void Reset();

  // Pays the fee when it is at most the bank (compared signed); the race bookkeeping and
  // the pending reputation bonus are cleared either way. 0.
  int PayEntryFee(int32_t amount) override;
  void OnSessionEnd(Vehicle* vehicle) override;
  void ClearBootedSponsors() override;
  // The award handlers: the reputation points of "ReputationBonusPoints" child "PolePosition",
  // "RaceWinnerBonus", "MostLapsLead" or "FastestLap" join the pending bonus (0..100), and
  // the money goes to the bank.
  void AwardPolePosition(int32_t money) override;
  void AwardRaceWinner(int32_t money) override;
  void AwardMostLapsLed(int32_t money) override;
  void AwardFastestLap(int32_t money) override;
  void AwardBestRookie(int32_t money) override;
  void AwardMostImprovement(int32_t money) override;
  // "WonChampionship" for place 1, else "EarnedEndOfSeasonBonus", with "$SEASON_BONUS" (a
  // negative amount shows as $0) and "PLACE" filled in; the money goes to the bank.
  void AwardSeasonEnd(int place, int32_t money) override;
  // Reset, then "StartingBank", "StartingReputation", one car "Default" made current and the
  // paint shop's lettering as the car number. True.
  bool StartNewCareer() override;
  // The "CareerData" block of "Career.ini": read up to its "}" (then the car named by
  // "CurrentCar", case ignored, becomes current and its skin is applied), and written.
  bool Read(DataFile* file) override;
  bool Write(DataFile* file) override;

  int32_t GetBank() const override { return bank_; }
  int GetReputation() const override { return reputation_; }
  const char* GetReputationLabel() const override;
  bool GetCurrentResearch(int* type, int* level) const override;
  int GetResearchRacesLeft() const override { return racesTillBreakthrough_; }
  int32_t GetResearchCost() const override { return researchCost_; }
  int GetResearchLevel(int type) const override;
  const char* GetResearchTypeName(int type) const override;
  int GetSponsorCount() const override { return sponsors_.Count(); }
  CareerSponsor* FindSponsor(const char* name) const override;
  CareerSponsor* GetSponsor(int index) const override { return sponsors_.At(index); }
  int GetOfferCount() const override { return offers_.Count(); }
  CareerSponsor* GetOffer(int index) const override { return offers_.At(index); }
  int GetPlacementCount() const override { return kPlacements; }
  const char* GetPlacementName(int index) const override;
  const char* GetSponsorInterestLabel(const CareerSponsor* sponsor) const override;
  int GetCarCount() const override { return cars_.Count(); }
  CareerCar* GetCar(int index) const override { return cars_.At(index); }
  CareerCar* GetCurrentCar() const override { return currentCar_; }
  int GetCurrentCarIndex() const override;
  int GetMessageCount() const override { return messages_.Count() + statusMessages_.Count(); }
  // The race result: both message lists emptied, the earnings ("RaceEarnings"), the
  // reputation, every sponsor paid and its contract shortened (ended ones leave), sponsors
  // whose required reputation lies in a higher band than the player's leave
  // ("SponsorEndsContract"), the current car's wear, the research progress
  // ("ResearchComplete") and new offers. The laps argument is not used.
  void OnRaceFinished(int qualifyingPos, int finishPos, int laps, int32_t earnings) override;
  // "NoResearch", "SponsorSpaceAvailable", "SponsorUnhappy" per sponsor and "SponsorPossible"
  // or "SponsorInterested" per offer, as status messages (never saved).
  void RebuildStatusMessages() override;

  // --- Sponsors (player/career_sponsors.cpp) ------------------------------------------------
  // The summed "SponsorValues" of the placements no signed sponsor occupies.
  int32_t FreePlacementValue() const;
  // Fits `offer` onto the free placements in order until its income is covered (its
  // placement flags are set); false when null, when its income exceeds the free value, or
  // when the placements do not cover it.
  bool FitOffer(CareerSponsor* offer) const;
  // True when the offer fits; with commit 1 a copy is signed for its ContractLength races
  // and the offer is removed from the offers and destroyed.
  bool AcceptSponsorOffer(CareerSponsor* offer, int commit) override;
  // The penalty nearest(races left x income x "SponsorEndContractPenaltyMultiplier"); false
  // for a sponsor that is not signed here or without the record. With commit 1 the bank
  // pays it (it may go below zero), the name is booted and the sponsor removed.
  bool EndSponsorContract(CareerSponsor* sponsor, int commit, int32_t* penalty) override;
  // The offers drawn anew from "Sponsors" against the reputation less 5 per unhappy
  // sponsor, one draw of the simulation's uniform table each; true when there is any.
  bool RefreshSponsorOffers() override;
  // The fitting offer named `name` (case ignored) shown on the paint shop's sponsor stamps;
  // its placements are cleared afterwards.
  void PreviewSponsorOffer(const char* name) override;
  // A sponsor decal's picture: the name with every "." as " dot " in at most 127 characters,
  // then the placement's name from "SponsorLocations" and ".tga" in at most 62. Empty when
  // the placement has no name.
  static std::string SponsorDecalText(const char* sponsorName, int placement);
  // Puts every signed sponsor's decals on the paint shop's skin, replacing its sponsors.
  void ApplySponsorDecals() const;

  // --- Research and cars (player/career_cars.cpp) -------------------------------------------
  bool StartResearch(int type, int level, int speedOption, int commit, int* races, int32_t* cost) override;
  // Profile folder + name + ".skn"; false for a null car, a name that is not a safe file
  // name, or a buffer too small.
  bool GetCarSkinPath(const CareerCar* car, char* buffer, size_t size) const override;
  bool SelectCar(int index) override;
  bool RepairCar(int index, int commit, int32_t* cost) override;
  bool BuyCar(int32_t* cost, const char* name, int commit) override;
  bool SellCar(int index, int commit, int32_t* price) override;
  bool RenameCar(int index, const char* name) override;
  bool GetCarPerformance(float* grip, float* drag, float* downforce, float* airStream, float* torqueShape,
                         float* revRange) const override;
  // The player car's failed parts, laps and body and wheel damage added to the race's sums.
  void AddRaceWear(Vehicle* vehicle) override;
  bool ApplyCurrentCarSkin() override;
  bool ApplyPaintToVehicle(int slotIndex) override;
  // The race's sums added directly (AddRaceWear's step once the vehicle is read).
  void AddRaceWearValues(uint32_t damagedParts, uint32_t laps, float damage);
  // The car class of four research levels: truncate((sum + 0.5) x 0.25) in 1..5.
  static int CarClass(const uint8_t levels[CareerCar::kLevels]);
  // A car name that may become a file name: not empty, ".", "..", nor holding "\", "/" or ":".
  static bool IsSafeCarName(const char* name);
  uint32_t GetLapsThisRace() const { return lapsThisRace_; }
  float GetDamageThisRace() const { return damageThisRace_; }
  uint32_t GetDamagedPartsThisRace() const { return damagedPartsThisRace_; }
  void SetResearchLevel(int type, int level);
  // Sponsors and cars handed in (the save file's reader and tests).
  CareerSponsor* AppendSponsor(std::unique_ptr<CareerSponsor> sponsor);
  CareerSponsor* AppendOffer(std::unique_ptr<CareerSponsor> offer);
  CareerCar* AppendCar(std::unique_ptr<CareerCar> car);
  int GetBootedSponsorCount() const { return bootedSponsors_.Count(); }
  const char* GetBootedSponsor(int index) const;
  int GetStatusMessageCount() const { return statusMessages_.Count(); }
  const char* GetMessage(int index) const override;
  void SetCarNumber(int number) override { carNumber_ = static_cast<uint8_t>(number & 0xff); }
  int GetCarNumber() const override { return carNumber_; }

  // The bank and reputation as read from a save file (reputation limited to 0..100), and
  // the award points waiting for the next race result.
  void SetBank(int32_t bank) { bank_ = bank; }
  void SetReputation(int reputation);
  int GetPendingReputationBonus() const { return pendingReputationBonus_; }
  int GetMessageListCount() const { return messages_.Count(); }

  // The race result's reputation step: the band of "ReputationMaintenance" holding the
  // reputation, "ReputationChangePerBand" x (finishing band - band) unless the finish lies
  // in the band's own range, the pending bonus added once and cleared, the result limited
  // to 0..100, and a message when it changed.
  void UpdateReputation(int finishPos);

  // The template of message `key` from "CareerMessages", cut to size - 1; false (the
  // message is skipped) when the record or key is missing.
  static bool GetCareerMessage(const char* key, char* buffer, size_t size);
  // Appends a text to the race messages.
  void AddMessage(const char* text);

  // The full car model's career query: the six values set by SetCarMultipliers when any
  // were set, else GetCarPerformance's when every one is finite and above 0; otherwise false
  // ("not supplied", traced) and the model keeps its own values.
  bool GetCarMultipliers(float out[kCarValues]) const;
  // Fixed values answered instead of the car's performance (null: the performance again).
  void SetCarMultipliers(const float* values);

 private:
  void AwardReputation(const char* key, int32_t money);
  // The race result's steps.
  void PaySponsors();
  void DropSponsorsOutOfBand();
  void ApplyCarWear();
  void AdvanceResearch();
  void AddTemplateMessage(const char* key, PtrListOf<DynString>& list, const char* token = nullptr,
                          const char* value = nullptr, const char* token2 = nullptr, const char* value2 = nullptr);
  // A car name that is safe and that no other owned car has (case ignored).
  bool IsFreeCarName(const char* name, const CareerCar* except) const;
  bool SkinPath(const CareerCar* car, std::string* out) const;

  int32_t bank_ = 0;
  uint8_t reputation_ = 0;
  uint8_t pendingReputationBonus_ = 0;
  PtrListOf<CareerSponsor> sponsors_;
  PtrListOf<CareerSponsor> interestedSponsors_;
  PtrListOf<CareerSponsor> offers_;
  PtrListOf<DynString> bootedSponsors_;
  uint8_t researchLevel_[kResearchTypes] = {};
  int32_t currentResearchType_ = -1;
  uint8_t currentResearchLevel_ = 0;
  uint8_t racesTillBreakthrough_ = 0;
  uint8_t researchRacesTotal_ = 0;
  int32_t researchCost_ = 0;
  CareerCar* currentCar_ = nullptr;
  PtrListOf<CareerCar> cars_;
  uint32_t lapsThisRace_ = 0;
  float damageThisRace_ = 0.0f;
  uint32_t damagedPartsThisRace_ = 0;
  PtrListOf<DynString> messages_;
  PtrListOf<DynString> statusMessages_;
  uint8_t carNumber_ = 0;

  bool multipliersSupplied_ = false;
  float multipliers_[kCarValues] = {};
};

// Kind 0: a new `Career` (lists empty, then Reset); any other kind: null.
std::unique_ptr<CareerBase> CreateCareer(int kind);

// A reputation range "a-b" (cut at 127 characters) holds n when a <= n <= b; a range
// without a second number holds nothing.
bool CareerRangeHolds(const char* range, int n);

// The vehicle file of the car the player drives in the career: the one set here, else the
// active career season's player's, else empty.
const char* GetCareerVehicleFile();
void SetCareerVehicleFile(const char* path);

// The career whose car values the full car model asks for in career mode: the career of the
// season's player when there is one, else the program's own (which answers nothing unless
// values are set on it).
Career& GetCareer();
