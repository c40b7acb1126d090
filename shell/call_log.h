// The call log: DynMan, the vehicle slots and the Vehicle note each call they make into
// another manager or model at the call site, so a test can compare the order of a frame's
// work with the design while the services behind those calls are replaced one by one.
// Off unless a test switches it on; then every entry costs one push.
#pragma once

#include <string>
#include <vector>

struct CallLogEntry {
  const char* call;  // "Vehicle::UpdateContacts"
  int slot;          // slot id of the car the call is about, -1 for none
  int counter;       // DynMan's sub-second counter while its ticks run, else -1
  bool operator==(const CallLogEntry& other) const;
};

class CallLog {
 public:
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  void Record(const char* call, int slot = -1);
  // DynMan marks the tick its entries belong to (-1 between ticks).
  void SetCounter(int counter) { counter_ = counter; }
  void Clear() { entries_.clear(); }
  const std::vector<CallLogEntry>& Entries() const { return entries_; }
  // "Vehicle::Step(3)"; with the counter "17: Vehicle::Step(3)".
  static std::string Format(const CallLogEntry& entry, bool withCounter = false);

 private:
  bool enabled_ = false;
  int counter_ = -1;
  std::vector<CallLogEntry> entries_;
};

// Never destroyed, so cars torn down at program end may still ask whether it is on.
CallLog& GetCallLog();

inline void LogCall(const char* call, int slot = -1) {
  CallLog& log = GetCallLog();
  if (log.IsEnabled()) log.Record(call, slot);
}
