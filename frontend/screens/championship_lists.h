// The championship's lists and read-out: the player's lifetime totals and best laps from the
// championship history, the season's calendar (as a schedule and as the event choice), its
// entrants with their car icons, the player's summary, the drivers' and makes' standings
// before and after a race, and the next race's event name. They read the profile's history
// (PlayerFile::GetCareerHistory) and the game database; none of them changes the season.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/standings_list.h"
#include "frontend/screens/text_values.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/scroll_box.h"
#include "frontend/toolkit/select_box.h"

class CareerHistory;
class Gizmo;
class Season;
struct SeasonEntrant;

// The championship gizmo for an application type name (with its type index), or null for a
// name that is none of them.
Gizmo* CreateChampionshipGizmo(const char* typeName, int typeIndex);

namespace championship {
// A best lap as minutes and seconds ("%i:%06.3f"); "--:--.--" for 0 or below (none).
std::string BestLapText(float seconds);
// The car icon of a vehicle file as the race display names it: the file without folder and
// extension, "icon.tga" appended ("Car03icon.tga"); "" for an empty file.
std::string CarIconName(const std::string& vehicleFile);
// "SeasonRaces" -> race -> key ("" when absent).
std::string RaceValue(const char* race, const char* key);
// The "RaceOrder" positions of the season's races in calendar order: the positions whose
// name is one of the season's events; without a season, every position that has a
// "SeasonRaces" entry (the calendar a new season runs).
std::vector<int> ScheduledRaces(const Season* season);
// The name of "RaceOrder" position `race` ("" outside).
std::string RaceNameAt(int race);
// The running season's current race's "EventName": "" without a running season or when its
// current race is not a "RaceOrder" position.
std::string NextRaceEventName(const CareerHistory& history);
// The races the entrant won over the season's first 48 "RaceOrder" positions.
int CountWins(const SeasonEntrant& entrant);
}  // namespace championship

// A select box the player only reads: filled when bound and whenever its page shows, rows
// never selectable.
class ChampionshipReadList : public Generic_SelectBox {
 public:
  explicit ChampionshipReadList(int typeIndex) : typeIndex_(typeIndex) {}
  void Bind() override;
  void OnRefresh() override { Fill(); }
  // The rows made anew.
  void Fill();
  int TypeIndex() const { return typeIndex_; }

 protected:
  virtual void FillRows() = 0;

 private:
  int typeIndex_;
};

// The history's lifetime totals as nine label-and-value rows, or (the best-laps flag) one
// row per track record: the track's venue and event names and its best lap.
class CareerStatsList : public ChampionshipReadList {
 public:
  CareerStatsList(int typeIndex, bool bestLaps);
  bool IsBestLaps() const { return bestLaps_; }

 protected:
  void FillRows() override;

 private:
  bool bestLaps_;
};

// The player's name, drivers' and makes' position and points ("%d/%d") and the next race's
// event name.
class PlayerSeasonSummaryList : public ChampionshipReadList {
 public:
  explicit PlayerSeasonSummaryList(int typeIndex);

 protected:
  void FillRows() override;
};

// The season's races, "date TAB event TAB venue" in "RaceOrder", with the current race
// selected; filled again on every refresh of the screens and whenever its page shows.
class SeasonScheduleList : public Generic_SelectBox {
 public:
  explicit SeasonScheduleList(int typeIndex) : typeIndex_(typeIndex) {}
  void Bind() override;
  bool Refresh() override;
  void OnRefresh() override { Fill(); }
  void Fill();
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
  const void* registeredWith_ = nullptr;
};

// The season's entrants (the player, then the active opponents) in the standings' order, at
// most ten rows of "TAB position TAB name TAB points TAB wins", the first column left empty
// for the car icon drawn in it.
class SeasonStatsList : public ChampionshipReadList {
 public:
  static constexpr int kMaxRows = 10;
  explicit SeasonStatsList(int typeIndex) : ChampionshipReadList(typeIndex) {}
  // The rows, then each visible row's icon at the row's left edge.
  int DrawRows(int box[4]) override;
  // The icon named for row n ("" outside the rows).
  const std::string& IconName(int n) const;
  // The icon of row n as loaded (null when it could not be loaded or n is outside).
  const AttributeFrame* IconFrame(int n) const;

 protected:
  void FillRows() override;

 private:
  std::vector<std::string> icons_;
  // One frame per icon name, kept for the list's life: a placement points at its frame. The
  // placement is found by its surface's name, kept here rather than read through the surface.
  struct Icon {
    std::unique_ptr<AttributeFrame> frame;
    std::string surfaceName;
  };
  std::map<std::string, Icon> iconFrames_;
};

// The standings lists before and after a race: drivers (points and the season's positions)
// or makes (the vehicle labels of the field), for the whole season or for the last race
// run. Rebuilt at once when asked, at the next drawing once marked, when bound and whenever
// its page shows, always for the scope it was last asked for (the whole season until then).
class ChampionshipStandingsList : public Generic_SelectBox, public StandingsList {
 public:
  enum Kind : int { kDrivers, kConstructors };
  // `argument` is kept as given; nothing reads it.
  ChampionshipStandingsList(int typeIndex, Kind kind, int argument);
  void Bind() override;
  void OnRefresh() override { RebuildNow(scope_); }
  void Draw(int* top, int* bottom, int* left, int* right) override;
  void RebuildNow(int scope) override;
  void MarkForRebuild() override { rebuildPending_ = true; }

  Kind GetKind() const { return kind_; }
  int GetScope() const { return scope_; }
  int GetArgument() const { return argument_; }
  bool IsRebuildPending() const { return rebuildPending_; }
  int TypeIndex() const { return typeIndex_; }

 private:
  void FillDrivers(const Season& season);
  void FillConstructors(const Season& season);

  int typeIndex_;
  Kind kind_;
  int argument_;
  int scope_ = kSeason;
  bool rebuildPending_ = false;
};

// The calendar of a new season as a scroll box of event names ("EventName" of each race of
// the calendar); a click inside the selected event makes its scene the current one.
class SeasonEventScrollBox : public Generic_ScrollBox {
 public:
  explicit SeasonEventScrollBox(int typeIndex) : typeIndex_(typeIndex) {}
  // The box's places, then the events; the current scene's event selected.
  void Bind() override;
  int OnMouseDown() override;
  // The scene (the "SeasonRaces" name) of item n ("" outside).
  const std::string& SceneOf(int n) const;
  int TypeIndex() const { return typeIndex_; }

 private:
  void Fill();
  void SelectCurrentScene();

  int typeIndex_;
  // The items are the box's own; these are the scenes they stand for, in item order.
  std::vector<std::string> scenes_;
  std::vector<ScrollBoxTextItem*> items_;
};

// The running season's next race: its "EventName", or nothing.
class NextRaceText : public AppTextValue {
 public:
  explicit NextRaceText(int typeIndex) : AppTextValue(typeIndex) {}
  int ComputeText() override;
};
