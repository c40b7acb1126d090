// RunningOrder: the cars ordered by path distance; NearbyCarRecord: one of the ten
// proximity records the AI drivers read.
// Least forms: the calls DynMan and the slots make, counted; the AI driver cycle puts the
// real ones here.
#pragma once

class RunningOrder {
 public:
  // Empties the ring so that the next sort rebuilds it.
  void Reset() { ++resets_; }
  void Sort() { ++sorts_; }
  int GetResetCount() const { return resets_; }
  long GetSortCount() const { return sorts_; }

 private:
  int resets_ = 0;
  long sorts_ = 0;
};

RunningOrder& GetRunningOrder();

class NearbyCarRecord {
 public:
  static constexpr int kRecords = 10;
  void SetNeedsUpdate() { needsUpdate_ = true; }
  bool NeedsUpdate() const { return needsUpdate_; }

 private:
  bool needsUpdate_ = false;
};

// The ten records.
NearbyCarRecord* GetNearbyCarRecords();
