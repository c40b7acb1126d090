// SeasonRecord: the current championship season's record of events and results.
// Least form: the call the session change makes; the player-profile subsystem puts the
// real season here.
#pragma once

class SeasonRecord {
 public:
  // Takes the current event's qualifying result into the current entry.
  void UpdateCurrent();
};

SeasonRecord& GetSeasonRecord();
