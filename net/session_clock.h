// SessionClock: how late each remote car's messages arrive, the correction of their time
// stamps, and a per-second meter of the incoming traffic. One lives in NetComm on every peer.
#pragma once

#include <cstdint>

class EventRecord;

// What the clock reads of the running game; the game's own answers by default, tests give
// their own.
class SessionClockInputs {
 public:
  virtual ~SessionClockInputs() = default;
  // The car in the slot follows received states (control mode 2).
  virtual bool IsNetworkedCar(int slot) = 0;
  // The game's elapsed time plus the time since the frame began (seconds).
  virtual double PreciseTime() = 0;
  // The lag limit L (seconds of latency, "Collision Threshold").
  virtual double LagLimit() = 0;
};

// VidMan, DynMan and the profile.
SessionClockInputs& GetGameSessionClockInputs();

class SessionClock {
 public:
  static constexpr int kSlots = 11;
  static constexpr int kRingSize = 16;
  // Seconds of a slot's messages between two lag samples.
  static constexpr float kSampleSpacing = 0.5f;
  static constexpr float kNoEstimate = -1.0f;
  // The lag given while nothing better is known.
  static constexpr double kUnknownLag = 10.0;
  // The widest lag a sample may hold: the range of i16 milliseconds.
  static constexpr double kMaxLagSeconds = 32.767;

  // Null: the game's inputs. Reset with counters.
  explicit SessionClock(SessionClockInputs* inputs = nullptr);
  void SetInputs(SessionClockInputs* inputs);

  // Accumulator 0; with `clearCounters` the byte and message counters and both per-second
  // values 0; every slot reset.
  void Reset(bool clearCounters);
  // Both slot timers 0, no samples, ring position 0, correction 0, no estimate.
  void ResetSlot(int slot);
  // The meter's second, and both timers of every slot.
  void Advance(double dt);
  // A received record at game time `now`: counted by the meter; for a car's record (sub
  // index 0-10) the slot's message timer restarts, a lag sample is taken every 0.5 s, and
  // the record's time is corrected and clamped into [T - L, T].
  void OnMessage(EventRecord& record, double now);

  int GetSampleCount(int slot) const;
  // True when `*seconds` is final (see docs/netcomm.md for the cases).
  bool GetLag(int slot, double* seconds, bool needFull);
  // True when the slot has a correction; `*seconds` receives it (0 without one).
  bool GetCorrection(int slot, double* seconds) const;

  float GetBytesPerSecond() const { return bytesPerSecond_; }
  float GetMessagesPerSecond() const { return messagesPerSecond_; }
  // Seconds since the slot's last message; 0 outside 0-10.
  float GetTimeSinceMessage(int slot) const;
  void SetTimeSinceMessage(int slot, float seconds);
  float GetSampleAccumulator(int slot) const;
  int GetRingPosition(int slot) const;
  int16_t GetSample(int slot, int i) const;
  float GetEstimate(int slot) const;

  // Seconds to i16 milliseconds: trunc(seconds x 999.99994 + 0.5) of a value within
  // +-32.767 s; milliseconds to seconds: ms x 0.001.
  static int16_t SecondsToMs(double seconds);
  static double MsToSeconds(int16_t ms) { return ms * 0.001; }

 private:
  struct Slot {
    float sinceMessage = 0.0f;
    float sampleAccumulator = 0.0f;
    uint8_t sampleCount = 0;
    uint8_t ringPosition = 0;
    int16_t samples[kRingSize] = {};
    float estimate = kNoEstimate;
    int16_t correction = 0;
  };

  SessionClockInputs& Inputs();

  // The meter.
  float accumulator_ = 0.0f;
  uint32_t bytes_ = 0;
  uint32_t messages_ = 0;
  float bytesPerSecond_ = 0.0f;
  float messagesPerSecond_ = 0.0f;
  Slot slots_[kSlots];
  SessionClockInputs* inputs_ = nullptr;
};
