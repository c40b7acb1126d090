// The recorded player controls: the recording and playback steps of the control table and
// its control-event file.
#include "replay/replay_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/util/data_file.h"
#include "engine/util/lasting_file.h"
#include "shell/game.h"
#include "shell/key_names.h"
#include "shell/trace_log.h"

namespace {

constexpr float kNoPress = -1.0f;
// Escape (the player leaves the replay with it) and the up, left and right arrows.
constexpr int kNeverRecorded[] = {1, 200, 203, 205};

bool EventBefore(const ReplayControls::Event& a, const ReplayControls::Event& b) { return a.time < b.time; }

}  // namespace

ReplayControls::ReplayControls() { Reset(); }

void ReplayControls::Reset() {
  std::memset(outputs_, 0, sizeof outputs_);
  for (int c = 0; c < kCodes; ++c) {
    pendingTime_[c] = kNoPress;
    pendingDown_[c] = false;
    events_[c].clear();
  }
  mode_ = kIdle;
  lastTime_ = 0.0f;
  fileName_.clear();
  fullTraced_ = false;
}

bool ReplayControls::IsRecorded(int code) {
  if (code < 0 || code >= kCodes) return false;
  return std::find(std::begin(kNeverRecorded), std::end(kNeverRecorded), code) == std::end(kNeverRecorded);
}

void ReplayControls::Record(float time, const uint8_t down[kCodes]) {
  for (int c = 0; c < kCodes; ++c) {
    if (!IsRecorded(c)) continue;
    const bool isDown = down[c] != 0;
    if (pendingTime_[c] != kNoPress && pendingTime_[c] > time) {
      // The time went back: the press would end before it began.
      pendingTime_[c] = kNoPress;
      pendingDown_[c] = false;
    }
    if (pendingTime_[c] != kNoPress && !isDown) {
      // Both events or neither: a press without its release would hold the key for good.
      if (HasRoom(c, 2)) {
        AddEvent(c, pendingTime_[c], true);
        AddEvent(c, time, false);
      }
      pendingTime_[c] = kNoPress;
      pendingDown_[c] = false;
    }
    if (isDown && pendingTime_[c] == kNoPress) {
      pendingTime_[c] = time;
      pendingDown_[c] = true;
    }
  }
  lastTime_ = time;
}

bool ReplayControls::IsDownAt(int code, float time) const {
  const std::vector<Event>& list = events_[code];
  // The last event at or before the time decides; a press that ends where the next begins
  // reads as held, since the later down event sorts after the up event of its time.
  auto it = std::upper_bound(list.begin(), list.end(), Event{time, false}, EventBefore);
  if (it == list.begin()) return false;
  return std::prev(it)->down;
}

bool ReplayControls::PressedWithin(int code, float from, float to) const {
  const std::vector<Event>& list = events_[code];
  for (auto it = std::upper_bound(list.begin(), list.end(), Event{from, false}, EventBefore);
       it != list.end() && it->time <= to; ++it) {
    if (it->down) return true;
  }
  return false;
}

void ReplayControls::Replay(float time) {
  if (time < lastTime_) std::memset(outputs_, 0, sizeof outputs_);
  const bool catchTaps = time > lastTime_ && time - lastTime_ <= kTapWindow;
  for (int c = 0; c < kCodes; ++c) {
    if (events_[c].empty()) {
      outputs_[c] = 0;
      continue;
    }
    const bool down = IsDownAt(c, time) || (catchTaps && PressedWithin(c, lastTime_, time));
    outputs_[c] = down ? kOutputDown : 0;
  }
  lastTime_ = time;
}

bool ReplayControls::ChangeMode(int mode, float time) {
  if (mode == mode_) return false;
  for (int c = 0; c < kCodes; ++c) {
    pendingTime_[c] = kNoPress;
    pendingDown_[c] = false;
  }
  mode_ = mode;
  lastTime_ = time;
  return true;
}

void ReplayControls::CopyOutputs(uint8_t out[kCodes]) const { std::memcpy(out, outputs_, sizeof outputs_); }

float ReplayControls::GetPendingPress(int code) const {
  return code >= 0 && code < kCodes ? pendingTime_[code] : kNoPress;
}

const std::vector<ReplayControls::Event>& ReplayControls::GetEvents(int code) const {
  static const std::vector<Event> kNone;
  return code >= 0 && code < kCodes ? events_[code] : kNone;
}

bool ReplayControls::HasEvents() const {
  return std::any_of(std::begin(events_), std::end(events_), [](const auto& list) { return !list.empty(); });
}

bool ReplayControls::HasRoom(int code, size_t count) {
  if (events_[code].size() + count <= kMaxEventsPerCode) return true;
  if (!fullTraced_) TRACE(1, "Replay controls: key %d holds %zu events, further events dropped", code, kMaxEventsPerCode);
  fullTraced_ = true;
  return false;
}

bool ReplayControls::AppendEvent(int code, float time, bool down) {
  if (code < 0 || code >= kCodes || !HasRoom(code)) return false;
  events_[code].push_back({time, down});
  return true;
}

bool ReplayControls::AddEvent(int code, float time, bool down) {
  if (code < 0 || code >= kCodes || !HasRoom(code)) return false;
  std::vector<Event>& list = events_[code];
  if (list.empty() || !(time < list.back().time)) {
    list.push_back({time, down});
  } else {
    list.insert(std::upper_bound(list.begin(), list.end(), Event{time, down}, EventBefore), {time, down});
  }
  return true;
}

void ReplayControls::SortEvents() {
  for (auto& list : events_) std::stable_sort(list.begin(), list.end(), EventBefore);
}

// ----- The control-event file -----

std::string ControlEventFileName(const std::string& replayName) {
  std::string name = replayName;
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.find_last_of('.');
  // Only a "." of the file's own name starts its extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  return name + ".rhf";
}

namespace {

struct FileEvent {
  float time;
  int code;
  bool down;
};

bool Nameless(const char* name) { return name == nullptr || name[0] == '\0' || std::strcmp(name, "-EMPTY-") == 0; }

// The first scan code carrying a name (several keys share one), -1 for none.
int CodeOfName(const char* name) {
  for (int c = 0; c < ReplayControls::kCodes; ++c) {
    const char* n = KeyScanCodeName(c);
    if (!Nameless(n) && std::strcmp(n, name) == 0) return c;
  }
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool WriteControlEventFile(const ReplayControls& table, const char* name, float startTime) {
  if (name == nullptr) return false;
  // All keys merged by time; within one time, by key and then in each key's order.
  std::vector<FileEvent> merged;
  for (int c = 0; c < ReplayControls::kCodes; ++c) {
    if (Nameless(KeyScanCodeName(c))) continue;
    for (const ReplayControls::Event& e : table.GetEvents(c)) merged.push_back({e.time, c, e.down});
  }
  std::stable_sort(merged.begin(), merged.end(), [](const FileEvent& a, const FileEvent& b) { return a.time < b.time; });
  const bool ok = WriteLastingFile(name, [&](DataFile& out) {
    for (size_t i = 0; i < merged.size(); ++i) {
      const FileEvent& e = merged[i];
      if (i == 0 || e.time != merged[i - 1].time) {
        const double relative = static_cast<double>(e.time) - static_cast<double>(startTime);
        if (!out.Printf("\n\nET=%8.4f\n", relative)) return false;
      }
      if (!out.Printf("  %s=%s\n", KeyScanCodeName(e.code), e.down ? "Down" : "Up")) return false;
    }
    return true;
  });
  if (!ok && GetGame().GetPhase() != kPhaseFrame) {
    TRACE(1, "Couldn't open file %s to write replay helper data", name);
  }
  return ok;
}

bool ReadControlEventFile(ReplayControls& table, const char* name, float startTime) {
  DataFile in;
  if (name == nullptr || !in.OpenRead(name, true)) return false;
  // Events before the first time line lie at the recording's start.
  float time = startTime;
  char line[256];
  constexpr int kLineSize = static_cast<int>(sizeof line);
  while (in.ReadLine(line, kLineSize) != nullptr) {
    const size_t length = std::strlen(line);
    // A line that did not fit would be read as a cut name: it is skipped whole.
    if (length == static_cast<size_t>(kLineSize) - 1 && line[length - 1] != '\n') continue;
    char* text = line;
    while (IsBlank(*text)) ++text;
    char* end = text + std::strlen(text);
    while (end > text && IsBlank(end[-1])) --end;
    *end = '\0';
    if (std::strncmp(text, "ET=", 3) == 0) {
      char* after = nullptr;
      const double relative = std::strtod(text + 3, &after);
      const float t = static_cast<float>(relative + static_cast<double>(startTime));
      if (after != text + 3 && std::isfinite(relative) && std::isfinite(t)) time = t;
      continue;
    }
    // "=" names a key itself, so the value follows the last "=".
    char* equals = std::strrchr(text, '=');
    if (equals == nullptr || equals == text) continue;
    const char* value = equals + 1;
    char* nameEnd = equals;
    while (nameEnd > text && IsBlank(nameEnd[-1])) --nameEnd;
    *nameEnd = '\0';
    const int code = CodeOfName(text);
    if (code < 0) continue;
    while (IsBlank(*value)) ++value;
    table.AppendEvent(code, time, std::strcmp(value, "Down") == 0);
  }
  table.SortEvents();
  table.SetFileName(name);
  return true;
}
