// The multi-line read-outs: a track's facts and a team's and its driver's facts, one per
// row of a list, filled when bound and again whenever the profile's choice (the scene, or
// the car) differs from the one they were filled for.
#pragma once

#include <string>

#include "frontend/toolkit/select_box.h"

class Gizmo;

// The list for an application type name (with its type index), or null for other names.
Gizmo* CreateStatsList(const char* typeName, int typeIndex);

// A row of a statistics list: the translated label, TAB, blank, TAB, the value.
std::string StatsRow(const char* label, const std::string& value);

// A list filled for one of the profile's choices: filled when bound, and again on the first
// frame on which the choice differs from the one it was filled for.
class ChoiceFilledList : public Generic_SelectBox {
 public:
  explicit ChoiceFilledList(int typeIndex) : typeIndex_(typeIndex) {}
  void Bind() override;
  void OnFrame() override;
  // The rows made anew for the current choice.
  void Fill();
  int TypeIndex() const { return typeIndex_; }

 protected:
  // The profile's choice the rows follow.
  virtual std::string Choice() const = 0;
  virtual void FillRows() = 0;

 private:
  int typeIndex_;
  std::string filledFor_;
  bool filled_ = false;
};

// "TYPE:" .. "TRACK RECORD:" from the scene's season-race entry (a row left out when its key
// is absent), then "NO. OF LAPS:" with the current game mode's race laps. The current scene,
// or the scene of the career's next race.
class TrackStatsList : public ChoiceFilledList {
 public:
  enum Kind : int { kCurrentScene, kCareerNextRace };
  TrackStatsList(int typeIndex, Kind kind);

 protected:
  // "Scene File".
  std::string Choice() const override;
  void FillRows() override;

 private:
  // The scene the rows are for ("" for the current one).
  std::string Scene() const;
  Kind kind_;
};

// The chosen car's team facts (from its definition) and its driver's (from the driver's
// record in the game database).
class TeamStatsList : public ChoiceFilledList {
 public:
  explicit TeamStatsList(int typeIndex);

 protected:
  // "Vehicle File".
  std::string Choice() const override;
  void FillRows() override;
};
