// StandingsList: what the standings lists of the front end offer the rest of the game (the
// monitor's list and the championship's, the shared gizmos 9, 17 and 19). Whoever holds a
// gizmo tests that it implements this (dynamic_cast) before calling.
#pragma once

class StandingsList {
 public:
  enum Scope : int { kSeason = 0, kThisRace = 1 };

  virtual ~StandingsList() = default;
  // Rebuilds the list at once: the whole season's standings, or this race's.
  virtual void RebuildNow(int scope) = 0;
  // Rebuilds the list when it is next drawn.
  virtual void MarkForRebuild() = 0;
};
