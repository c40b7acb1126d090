// CautionLineup: the order in which the cars run behind the pace car under caution and line
// up for the restart, in an outside line (the leader's line; the only line in single file)
// and an inside line of at most ten cars each. Cars join as they cross the finish line under
// the yellow; entering the restart phase rebuilds it for a double-file restart.
// docs/race-status.md describes the rules.
#pragma once

#include <cstdint>

class VehicleSlot;
class VehicleStatus;

// One line of the line-up: vehicle indices in running order with the time each joined.
class LineupLine {
 public:
  static constexpr int kSize = 10;
  static constexpr int kEmpty = -2;

  void Clear();
  // Appends at the end; false when the line is full.
  bool Append(int car, float time);
  // Removes the car, the later entries moving forward; false when absent.
  bool Remove(int car);
  // The car's index in the line, or -1.
  int Find(int car) const;
  int GetCount() const { return count_; }
  // The car at an index, kEmpty outside the line.
  int GetCar(int index) const { return index >= 0 && index < count_ ? entries_[index].car : kEmpty; }
  float GetTime(int index) const { return index >= 0 && index < count_ ? entries_[index].time : -1.0f; }

 private:
  struct Entry {
    int car = kEmpty;
    float time = -1.0f;
  };
  Entry entries_[kSize];
  int count_ = 0;
};

class CautionLineup {
 public:
  static constexpr int kMaxPerLine = LineupLine::kSize;
  static constexpr int kMaxEntries = 2 * kMaxPerLine;
  static constexpr int kNoCar = LineupLine::kEmpty;
  // Broadcast byte: bits 0-5 the car, bit 6 the holding flag, bit 7 the inside line.
  static constexpr uint8_t kCarBits = 63;
  static constexpr uint8_t kHoldingBit = 64;
  static constexpr uint8_t kInsideBit = 128;
  // A restart is double file with more laps than this left.
  static constexpr int kDoubleFileLaps = 10;
  static constexpr const char* kTooFewLapsMessage = "Will Not Double File For Restart, Too Few Laps Remaining";

  // A network-driven car's position counts while its last state is younger than this (s).
  static constexpr double kRecentState = 3.0;

  // Whether the car's position is known here: driven on this machine, or network-driven
  // with a state received less than kRecentState ago.
  static bool IsPositionKnown(const VehicleSlot& slot);

  // Both lines empty, single file, change time 0, the last broadcast forgotten.
  void Clear();
  // The race start: the cars by place, odd places inside, even places outside. The change
  // time is kept when the order is the one already held.
  void SetFromGrid(float time);
  // A car joins at the end of its line (see docs/race-status.md); a client asks the host for
  // its own player's car (event 43). The pace car and a car race control lists as disabled
  // never join.
  void AddCar(int car, float time);
  // The car leaves its line; a client asks the host for its own player's car (event 44).
  void RemoveCar(int car);
  // The car goes to the end of its line again (event 45 from a client's player).
  void MoveToBack(int car);

  // The nearest earlier car of the car's line that holds its position, or kNoCar.
  int GetCarAhead(int car) const;
  // The car a car not yet listed would follow if it joined now (AddCar): the last car holding
  // its position in the line it would join, or kNoCar when there is none (it would follow
  // the pace car). A car already listed gets its car ahead.
  int GetCarToJoinBehind(int car) const;
  // The car at the same index of the other line, or kNoCar.
  int GetCarAlongside(int car) const;
  // Index within the car's line; kNoCar when absent, -1 for no car.
  int GetLinePosition(int car) const;
  bool IsInOutsideLine(int car) const { return outside_.Find(car) >= 0; }
  bool Contains(int car) const { return outside_.Find(car) >= 0 || inside_.Find(car) >= 0; }
  bool IsLastInLine(int car) const;
  // Entry n of the outside line, else entry n of the inside line, else kNoCar (an empty
  // line-up has no lead car: car 0 may not even run).
  int GetLeadCar(int n) const;

  // Entering the restart phase: lapped cars inside, end-of-line penalties to the back; once
  // per caution.
  void BuildRestart();
  bool IsDoubleFile() const { return doubleFile_; }

  // Posts the line-up (event 37) and notes a change against the last broadcast.
  void Broadcast(float time);
  // Event 37's handler: both lines rebuilt from the bytes.
  void TakeBroadcast(const uint8_t* entries, int count, float time);

  // The entries in broadcast order (outside line first) as bytes.
  int GetCount() const { return outside_.GetCount() + inside_.GetCount(); }
  uint8_t GetEntry(int i) const;
  double GetChangeTime() const { return changeTime_; }
  const LineupLine& GetOutsideLine() const { return outside_; }
  const LineupLine& GetInsideLine() const { return inside_; }

 private:
  const LineupLine* LineOf(int car) const;
  // The line AddCar puts the car in.
  bool JoinsOutsideLine(const VehicleStatus& status) const;
  // The last car of the line before index `end` that holds its position, or kNoCar.
  static int LastHoldingBefore(const LineupLine& line, int end);
  // Appends, noting a change.
  void Append(LineupLine& line, int car, float time);
  // The local player's follow instruction after a change.
  void UpdatePlayerInstruction() const;

  bool doubleFile_ = false;
  LineupLine inside_;
  LineupLine outside_;
  double changeTime_ = 0.0;
  uint8_t lastBroadcast_[kMaxEntries] = {};
  int lastBroadcastCount_ = 0;
};

CautionLineup& GetCautionLineup();
