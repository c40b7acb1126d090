// VehicleIterator: a caller-owned cursor over the cars of the session: the in-use list in
// list order, then the pace car. Slot id 11 marks the end.
//   for (int id = it.First(); !it.AtEnd(); id = it.Next()) ...
#pragma once

class VehicleIterator {
 public:
  static constexpr int kEnd = 11;

  int First();
  int Next();
  bool AtEnd() const { return cursor_ >= kEnd; }

 private:
  int cursor_ = kEnd;
};
