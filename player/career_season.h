// The career season: the field of the career (`CareerParticipant`, each with its year
// statistics and, for the player, the `Career`), the awards of the season's races and the
// record tree of the career's game data ("Career.gdb" and one season-type file from the
// season folder). One season lives for the life of the program (GetCareerSeason); every
// `Career` reaches its constants through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/util/dyn_string.h"
#include "engine/util/ptr_list.h"
#include "engine/util/record_tree.h"
#include "player/career.h"
#include "player/career_stats.h"

class DataFile;

// One entrant of the career's field.
struct CareerParticipant {
  DynString VehicleFile;
  uint8_t Place = 0;
  PtrListOf<CareerYearStats> years;  // newest first
  std::unique_ptr<CareerBase> career;  // the player's team, null for the others
  uint8_t IsPlayer = 0;

  // The newest year record, or null.
  CareerYearStats* NewestYear() const { return years.At(0); }
};

// The awards of one finished race: driver names and the money paid.
struct RaceAwards {
  DynString Track;
  DynString Pole;
  int32_t PoleBonus = 0;
  DynString RaceWinner;
  int32_t RaceWinnerBonus = 0;
  DynString LedMostLaps;
  int32_t LedMostLapsBonus = 0;
  DynString BestLap;
  int32_t BestLapBonus = 0;
  DynString BestRookie;
  int32_t BestRookieBonus = 0;
  DynString MostImprovement;
  int32_t MostImprovementBonus = 0;
};

// The season's operations; every one but the destructor is the season's own.
class CareerSeasonBase {
 public:
  virtual RecordTree& GetDatabase() = 0;                         // 0
  virtual bool GetPlacementTexture(char* buffer, size_t size, int index) const = 0;  // 1
  virtual ~CareerSeasonBase() = default;                         // 2
  virtual bool NewSeason(int seasonType) = 0;                    // 3
  virtual bool Load() = 0;                                       // 4
  virtual bool Save() = 0;                                       // 5
  virtual void Reset() = 0;                                      // 6
  virtual int DeleteSaveFile() = 0;                              // 7
  virtual bool IsActive() const = 0;                             // 8
  virtual int GetRaceIndex() const = 0;                          // 9
  virtual int GetSession() const = 0;                            // 10
  virtual void SetSession(int value) = 0;                        // 11
  virtual bool PrepareRace() = 0;                                // 12
  virtual int GetRaceCount() const = 0;                          // 13
  virtual const char* GetRaceName(int index) const = 0;          // 14
  virtual int32_t GetRaceEntryCost(int index) const = 0;         // 15
  virtual int32_t GetRacePurse(int index) const = 0;             // 16
  virtual int GetYear() const = 0;                               // 17
  virtual bool ListRaceNames(PtrListOf<DynString>* list) const = 0;  // 18
  virtual bool AdvanceRace() = 0;                                // 19
  virtual bool EndSeason() = 0;                                  // 20
  virtual bool ChargeEntryFees() = 0;                            // 21
  virtual bool AdvanceSession() = 0;                             // 22
  virtual int GetParticipantCount() const = 0;                   // 23
  virtual CareerParticipant* GetParticipant(int index) const = 0;  // 24
  virtual CareerParticipant* GetPlayerParticipant() const = 0;   // 25
  virtual bool GetPlayerCarSkinPath(char* buffer, size_t size) const = 0;  // 26
  virtual RaceAwards* FindAwards(const char* trackName) const = 0;  // 27
  virtual void ApplySponsorDecals() = 0;                         // 28
};

class CareerSeason : public CareerSeasonBase {
 public:
  static constexpr int kDefaultSeasonType = 2;
  static constexpr int kDefaultYear = 2004;

  CareerSeason() = default;
  CareerSeason(const CareerSeason&) = delete;
  CareerSeason& operator=(const CareerSeason&) = delete;
  ~CareerSeason() override;

  RecordTree& GetDatabase() override { return database_; }
  // The name of "SponsorLocations" child `index` and ".tga", cut to size - 1; the buffer is
  // left alone when the record or child is missing. Always false.
  bool GetPlacementTexture(char* buffer, size_t size, int index) const override;
  // Reset, "Career.gdb", then the profile's "Career.ini": false (the season reset again)
  // when there is none; otherwise its season-type file, active, and the player's offers
  // and status messages rebuilt. The profile folder is the current profile's.
  bool Load() override;
  // "Career.ini" written through a temporary file, only while active; false (the old file
  // kept, traced) when the writing failed.
  bool Save() override;
  // Reset, then the file deleted even when read-only: 0, or -1 when it could not be.
  int DeleteSaveFile() override;
  // The same with the profile folder given (ending in a separator).
  bool LoadFrom(const char* profileFolder);
  bool SaveTo(const char* profileFolder);
  // The file's text: writing it (the places renumbered first) and reading it into the
  // season (the season's fields, awards and participants added to what it holds).
  bool WriteSaveText(DataFile& file);
  void ReadSaveText(DataFile& file);

  // The tree, participants and awards cleared; season type 2, race 0, session -1, inactive.
  void Reset() override;
  bool IsActive() const override { return active_ != 0; }
  int GetRaceIndex() const override { return raceIndex_; }
  int GetYear() const override { return year_; }
  // The count of participants as a byte, as the season keeps it.
  int GetParticipantCount() const override { return static_cast<uint8_t>(participants_.Count()); }
  CareerParticipant* GetParticipant(int index) const override { return participants_.At(index); }
  // The first participant marked as the player, or null.
  CareerParticipant* GetPlayerParticipant() const override;
  // The paint shop's sponsor stamps replaced by the player's signed sponsors' decals
  // (player/career_sponsors.cpp).
  void ApplySponsorDecals() override;

  int GetSeasonType() const { return seasonType_; }
  int GetSession() const override { return session_; }
  void SetSession(int value) override { session_ = static_cast<int8_t>(value); }
  void SetRaceIndex(int index) { raceIndex_ = static_cast<uint8_t>(index); }

  // --- The calendar and the race weekend (player/career_season_race.cpp) --------------------
  // Reset, the game data with the season-type file, at most nine opponents from race
  // control's field selection ("NumberOfOpponents", 42 when missing), the player first with
  // a new career, the player's offers and status messages, active, saved, and the paint
  // shop's skin saved as the profile's "_createACar.skn".
  bool NewSeason(int seasonType) override;
  // The first ten participants into vehicle slots 0..9 (the player's with its decals and
  // paint, the others computer-driven), the rest of the slots off; places from the field;
  // at the weekend's start the grid and the first practice; the game's session; the race's
  // scene made current. False when the calendar or the scene list lacks the race.
  bool PrepareRace() override;
  // "SeasonRaces" children, their values, and child `index` of "SeasonRacesEntryCost" and
  // "SeasonRacesPurse" (0 when missing).
  int GetRaceCount() const override;
  const char* GetRaceName(int index) const override;
  int32_t GetRaceEntryCost(int index) const override;
  int32_t GetRacePurse(int index) const override;
  // A new text per race appended to `list`; true when the calendar has races.
  bool ListRaceNames(PtrListOf<DynString>* list) const override;
  // AdvanceSession, then the next race unless this is the last; the weekend not begun.
  bool AdvanceRace() override;
  // False before the last race; otherwise the awards emptied, each standing below the number
  // of "EndOfSeasonBonus" entries paid its entry, booted sponsors cleared, the next year's
  // records and race 0.
  bool EndSeason() override;
  // Every career pays the current race's entry fee (when its bank covers it).
  bool ChargeEntryFees() override;
  // Before the race: when the game's session is the season's, every career told, the session
  // advanced and handed to the game (true); otherwise nothing (false). After the race: the
  // awards, every participant's result and the standings (true).
  bool AdvanceSession() override;
  bool GetPlayerCarSkinPath(char* buffer, size_t size) const override;
  // The first awards of that track, case ignored.
  RaceAwards* FindAwards(const char* trackName) const override;
  // An award's money: "RaceWinnerBonus" the winner's share of the purse, any other key the
  // purse times the key's factor; nearest dollar, 0 when missing.
  int32_t GetAwardBonus(const char* key) const;
  int GetAwardsCount() const { return awards_.Count(); }
  RaceAwards* GetAwards(int index) const { return awards_.At(index); }

  // Loads "Career.gdb" from the season folder into the tree; true when a line was read.
  bool LoadGameData();
  // Loads the season-type file of `seasonType` (SeasonTypeFileName) into the tree.
  bool LoadSeasonTypeData(int seasonType);
  // The season-type file: "SeasonTypes" child "Short" (type 0), "Medium" (1) or "Long" (any
  // other), "Career_Short.gdb" when the record or child is missing. Cut to size - 1.
  void SeasonTypeFileName(int seasonType, char* out, size_t size) const;

  // Entrants and awards handed to the season (the season's own steps and tests).
  void AppendParticipant(std::unique_ptr<CareerParticipant> participant);
  void AppendAwards(std::unique_ptr<RaceAwards> awards);

 private:
  // Places renumbered when one is held twice, and during a race taken from the running order.
  void RenumberPlaces();
  const RecordNode* ChildOf(const char* record, int index) const;
  // The race's awards decided, recorded and paid; the most-laps-led points.
  void DecideAwards();
  // One participant's race: year record, positions, points, earnings, its career told.
  void RecordRaceResult(CareerParticipant& p);
  // Standings by the newest year's points, equal points in field order.
  void RankStandings();

  PtrListOf<CareerParticipant> participants_;
  PtrListOf<RaceAwards> awards_;
  int32_t seasonType_ = kDefaultSeasonType;
  uint8_t raceIndex_ = 0;
  int8_t session_ = -1;
  RecordTree database_;
  uint16_t year_ = kDefaultYear;
  uint8_t active_ = 0;
};

// The one career season the profile keeps.
std::unique_ptr<CareerSeasonBase> CreateCareerSeason();
// The program's career season, made by CreateCareerSeason on first use.
CareerSeasonBase& GetCareerSeason();
