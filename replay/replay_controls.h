// The recorded player controls of a replay: for every keyboard scan code the presses made
// while a session was recorded, as (time, down) events, and in playback the state each key
// had at the cursor, which HWInput then takes as the keyboard. The table is saved beside the
// replay as a plain-text control-event file ("<replay>.rhf").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ReplayControls {
 public:
  static constexpr int kCodes = 256;
  // The output byte of a key that is down at the cursor (the keyboard reads the 0x80 bit).
  static constexpr uint8_t kOutputDown = 0x81;
  // The table's modes.
  static constexpr int kIdle = 0;
  static constexpr int kRecording = 1;
  static constexpr int kReplaying = 2;
  // A key keeps at most this many events; a crafted file cannot grow the table further.
  static constexpr size_t kMaxEventsPerCode = 65536;

  struct Event {
    float time;
    bool down;
  };

  ReplayControls();

  // Empties every list, the outputs and the pending presses; mode idle, time 0, no file.
  void Reset();
  // Escape and the arrow keys that steer and accelerate are never recorded.
  static bool IsRecorded(int code);

  // One recording step at time t with the keys that are down now (nonzero = down): a
  // pending press later than t is dropped (the time went back); a pending press whose key
  // is up becomes a down/up pair from its time to t; a key down with no pending press
  // starts one at t.
  void Record(float time, const uint8_t down[kCodes]);
  // One playback step at time t: a step backwards clears the outputs first; each output is
  // kOutputDown when the key's events say it is down at t, else 0. A forward step of at most
  // kTapWindow also gives a press that began within it as down, though it ended before t: a
  // tap shorter than a playback frame (or moved by the file's rounding) is not lost, while a
  // seek far ahead does not fire every key pressed on the way.
  static constexpr float kTapWindow = 0.25f;
  void Replay(float time);
  // Takes a new mode and time, clearing the pending presses. False (and nothing changed)
  // when the mode is already the table's.
  bool ChangeMode(int mode, float time);

  int GetMode() const { return mode_; }
  float GetLastTime() const { return lastTime_; }
  const uint8_t* GetOutputs() const { return outputs_; }
  void CopyOutputs(uint8_t out[kCodes]) const;
  // The time of the key's pending press, -1 when there is none.
  float GetPendingPress(int code) const;
  const std::vector<Event>& GetEvents(int code) const;
  bool HasEvents() const;
  // Adds an event in time order (after the events of the same time). False when the key
  // is out of range or its list is full.
  bool AddEvent(int code, float time, bool down);
  // Adds an event at the end of the key's list (a loader's fast path: SortEvents follows).
  bool AppendEvent(int code, float time, bool down);
  // Puts every list in time order, events of one time kept in the order they were added.
  void SortEvents();

  const std::string& GetFileName() const { return fileName_; }
  void SetFileName(std::string name) { fileName_ = std::move(name); }

 private:
  bool IsDownAt(int code, float time) const;
  // A down event in (from, to].
  bool PressedWithin(int code, float from, float to) const;
  // False (traced once) when the key's list has no room for `count` more events.
  bool HasRoom(int code, size_t count = 1);

  uint8_t outputs_[kCodes];
  float pendingTime_[kCodes];
  bool pendingDown_[kCodes];
  std::vector<Event> events_[kCodes];
  int mode_ = kIdle;
  float lastTime_ = 0.0f;
  std::string fileName_;
  bool fullTraced_ = false;  // the first dropped event is traced, the rest silently
};

// The control-event file of a replay: the name with its extension (from the last ".")
// replaced by ".rhf"; a name without one gets ".rhf" appended.
std::string ControlEventFileName(const std::string& replayName);

// Writes the table's events as text, every time relative to `startTime`, through the
// lasting-file routine. Keys without a name are left out. False when nothing could be
// written (traced at level 1 outside the frame loop).
bool WriteControlEventFile(const ReplayControls& table, const char* name, float startTime);
// Reads a control-event file (plain or gzip) into the table, every time plus `startTime`.
// Unknown key names, over-long lines and times that are not finite are skipped. False when
// the file cannot be opened; the table then holds nothing new.
bool ReadControlEventFile(ReplayControls& table, const char* name, float startTime);
