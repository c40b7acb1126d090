// SessionClock: lag samples per remote car, their trimmed mean, the time-stamp correction
// and the traffic meter.
#include "net/session_clock.h"

#include <algorithm>
#include <cmath>

#include "player/plrfile.h"
#include "race/event_record.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Measures how late each car's records arrive and moves their time stamps to suit. OnMessage
// meters a record, stores a lag sample in the slot's ring and rewrites the record's time. GetLag
// turns the ring into a trimmed mean and, once the ring is full, sets the correction that later
// OnMessage calls subtract, so a slot gets no correction until something asks for its lag. Advance
// has to run regularly, because its timers space the samples and close the meter's second.
class GameClockInputs final : public SessionClockInputs {
 public:
  bool IsNetworkedCar(int slot) override {
    VehicleSlot* car = GetDynMan().GetSlotById(slot);
    return car != nullptr && car->GetVehicle().GetControlMode() == kModeNetworked;
  }
  double PreciseTime() override { return GetVidMan().GetPreciseTime(); }
  double LagLimit() override { return GetPlayerFile().multiplayer.collisionThreshold.Get(); }
};

bool ClockSlotValid(int slot) { return slot >= 0 && slot < SessionClock::kSlots; }

// The bytes a record takes on the wire, as the meter counts them.
constexpr uint32_t kRecordHeaderBytes = 8;

}  // namespace

SessionClockInputs& GetGameSessionClockInputs() {
  static GameClockInputs inputs;
  return inputs;
}

SessionClock::SessionClock(SessionClockInputs* inputs) : inputs_(inputs) { Reset(true); }

void SessionClock::SetInputs(SessionClockInputs* inputs) { inputs_ = inputs; }

// Looked up at each use, so passing null to SetInputs puts the clock back on the game's own
// answers.
SessionClockInputs& SessionClock::Inputs() { return inputs_ != nullptr ? *inputs_ : GetGameSessionClockInputs(); }

int16_t SessionClock::SecondsToMs(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  const double clamped = std::clamp(seconds, -kMaxLagSeconds, kMaxLagSeconds);
  // The clamp keeps the result inside int16_t: 32.767 s gives 32767. Truncation goes toward zero
  // after the half is added, so 0.3 s gives 300 but -0.3 s gives -299.
  return static_cast<int16_t>(std::trunc(clamped * 999.99994 + 0.5));
}

void SessionClock::Reset(bool clearCounters) {
  accumulator_ = 0.0f;
  if (clearCounters) {
    bytes_ = 0;
    messages_ = 0;
    bytesPerSecond_ = 0.0f;
    messagesPerSecond_ = 0.0f;
  }
  for (int slot = 0; slot < kSlots; ++slot) ResetSlot(slot);
}

void SessionClock::ResetSlot(int slot) {
  // A fresh Slot also brings back kNoEstimate, which zeroed memory would not.
  if (ClockSlotValid(slot)) slots_[slot] = Slot();
}

void SessionClock::Advance(double dt) {
  const float step = static_cast<float>(dt);
  accumulator_ += step;
  if (accumulator_ > 1.0f) {
    // The window is a little longer than a second, so the totals are divided by its real length:
    // 5000 bytes in 1.25 s read as 4000 per second.
    bytesPerSecond_ = static_cast<float>(bytes_) / accumulator_;
    messagesPerSecond_ = static_cast<float>(messages_) / accumulator_;
    accumulator_ = 0.0f;
    bytes_ = 0;
    messages_ = 0;
  }
  for (Slot& s : slots_) {
    s.sinceMessage += step;
    s.sampleAccumulator += step;
  }
}

void SessionClock::OnMessage(EventRecord& record, double now) {
  // Counted before the slot check, so records that belong to no car still show in the traffic
  // meter.
  bytes_ += static_cast<uint32_t>(record.PayloadSize()) + kRecordHeaderBytes;
  ++messages_;
  const int slot = record.GetSubIndex();
  if (!ClockSlotValid(slot)) return;
  Slot& s = slots_[slot];
  s.sinceMessage = 0.0f;
  const double time = record.GetArgumentFloat();
  // A time stamp that is not a number gives no sample: a forged one would otherwise become
  // a meaningless lag. The next sound record takes the sample instead.
  if (s.sampleAccumulator >= kSampleSpacing && std::isfinite(time) && std::isfinite(now)) {
    // The new sample makes the cached mean stale. The correction stays in force until GetLag works
    // out the next one.
    s.estimate = kNoEstimate;
    // Uses the stamp as received, before the correction below, so a correction does not feed back
    // into the lag it came from.
    s.samples[s.ringPosition] = SecondsToMs(now - time);
    if (s.sampleCount < kRingSize) ++s.sampleCount;
    s.ringPosition = static_cast<uint8_t>((s.ringPosition + 1) % kRingSize);
    s.sampleAccumulator = 0.0f;
  }
  double corrected = time;
  if (s.correction != 0) corrected -= MsToSeconds(s.correction);
  // Never in the future, never older than the lag limit; a time that is not a number takes
  // the latest allowed value.
  SessionClockInputs& in = Inputs();
  const double latest = in.PreciseTime();
  const double earliest = latest - in.LagLimit();
  // The inner min keeps the lower bound from passing the upper one when the limit is negative,
  // which std::clamp does not allow.
  corrected = std::isfinite(corrected) ? std::clamp(corrected, std::min(earliest, latest), latest) : latest;
  record.SetArgumentFloat(static_cast<float>(corrected));
}

int SessionClock::GetSampleCount(int slot) const { return ClockSlotValid(slot) ? slots_[slot].sampleCount : 0; }

bool SessionClock::GetLag(int slot, double* seconds, bool needFull) {
  double value = 0.0;
  bool final = true;
  if (!ClockSlotValid(slot) || !Inputs().IsNetworkedCar(slot)) {
    value = 0.0;
  } else {
    Slot& s = slots_[slot];
    if (s.sampleCount == 0) {
      value = kUnknownLag;
      final = false;
    } else if (s.estimate > 0.0f) {
      // Cached since the last sample; a mean of zero or less fails the test above and is worked
      // out again on each call.
      value = s.estimate;
    } else if (needFull && s.sampleCount < kRingSize) {
      value = kUnknownLag;
      final = false;
    } else {
      // The mean of the middle third (at least one sample) of the sorted samples: a few
      // delayed or early messages do not move it.
      int16_t sorted[kRingSize];
      const int count = s.sampleCount;
      std::copy(s.samples, s.samples + count, sorted);
      std::sort(sorted, sorted + count);
      // With 16 samples k is 5 and first is 5, so sorted entries 5 to 9 are averaged; with one or
      // two samples k is 1.
      const int k = static_cast<int>(std::max(count * 0.334, 1.0));
      const int first = (count - k) / 2;
      double sum = 0.0;
      for (int i = first; i < first + k; ++i) sum += sorted[i];
      value = sum / k * 0.001;
      final = count == kRingSize;
      if (final) {
        s.estimate = static_cast<float>(value);
        const double limit = Inputs().LagLimit();
        // Negative when set: a lag of 0.5 s against a limit of 0.2 s gives -299 ms, and
        // subtracting that in OnMessage moves the stamp 0.299 s later.
        s.correction = value > limit ? SecondsToMs(limit - value) : 0;
      }
    }
  }
  if (seconds != nullptr) *seconds = value;
  return final;
}

bool SessionClock::GetCorrection(int slot, double* seconds) const {
  const int16_t ms = ClockSlotValid(slot) ? slots_[slot].correction : 0;
  if (seconds != nullptr) *seconds = MsToSeconds(ms);
  return ms != 0;
}

float SessionClock::GetTimeSinceMessage(int slot) const { return ClockSlotValid(slot) ? slots_[slot].sinceMessage : 0.0f; }

void SessionClock::SetTimeSinceMessage(int slot, float seconds) {
  if (ClockSlotValid(slot)) slots_[slot].sinceMessage = seconds;
}

float SessionClock::GetSampleAccumulator(int slot) const {
  return ClockSlotValid(slot) ? slots_[slot].sampleAccumulator : 0.0f;
}

int SessionClock::GetRingPosition(int slot) const { return ClockSlotValid(slot) ? slots_[slot].ringPosition : 0; }

int16_t SessionClock::GetSample(int slot, int i) const {
  return ClockSlotValid(slot) && i >= 0 && i < kRingSize ? slots_[slot].samples[i] : 0;
}

float SessionClock::GetEstimate(int slot) const { return ClockSlotValid(slot) ? slots_[slot].estimate : kNoEstimate; }
