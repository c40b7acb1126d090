// The call log of the car services.
#include "shell/call_log.h"

#include <cstring>

// Compares the call names by their text, so equal names stored at different addresses still match.
bool CallLogEntry::operator==(const CallLogEntry& other) const {
  return slot == other.slot && counter == other.counter && std::strcmp(call, other.call) == 0;
}

CallLog& GetCallLog() {
  static CallLog* log = new CallLog;
  return *log;
}

void CallLog::Record(const char* call, int slot) { entries_.push_back({call, slot, counter_}); }

std::string CallLog::Format(const CallLogEntry& entry, bool withCounter) {
  std::string text;
  if (withCounter) text = std::to_string(entry.counter) + ": ";
  text += entry.call;
  // Slot 0 is printed as "(0)"; a negative slot, such as Record's default -1, adds nothing.
  if (entry.slot >= 0) text += "(" + std::to_string(entry.slot) + ")";
  return text;
}
