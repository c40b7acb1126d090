// NetStateBuffers: a host's per-player send lists. Every event and car state the host would
// relay is collected here during a frame; once per send step a separate list is built for each
// player, sized to that player's link, with the cars nearest to the car the player is looking
// at sent first and most often. docs/network-protocol.md ("The state buffers") gives the rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/timer/timer.h"
#include "race/event_record.h"

// One vehicle slot's part of the buffers: its newest sample and what each receiver was sent of
// it, and, with the slot as a receiver, its player's rate, carry and send accumulator.
struct SlotStateBuffer {
  static constexpr int kReceivers = 11;
  static constexpr uint8_t kSentBit = 0x80;
  static constexpr uint8_t kMaxAge = 0x7F;
  static constexpr float kNoSample = -1.0e38f;

  // Per receiving slot: bit 7 sent since the last sample arrived, bits 0-6 the age since last
  // sent in ticks of 0.005 s (saturating at 127).
  uint8_t receivers[kReceivers] = {};
  float sendAccumulator = 0.0f;
  bool active = false;
  // A full class-1 type-0 record; its argument is the sample time (kNoSample: none). Its link
  // word is the node the sample came from.
  EventRecord sample;
  int32_t rate = 0;
  uint16_t carry = 0;
  uint8_t minimumAge = 0;
  // The proximity link: this slot's squared distance from the receiver's reference car.
  float distanceSquared = -1.0f;

  bool HasSample() const { return sample.GetArgumentFloat() != kNoSample; }
};

class NetStateBuffers {
 public:
  static constexpr int kSlots = SlotStateBuffer::kReceivers;
  static constexpr float kTick = 0.005f;
  static constexpr float kMinStep = 0.001f;
  static constexpr float kMaxStep = 1.0f;
  // A sample older than the stored one is still taken when the stored one is further ahead
  // than this: the sender's clock was set back.
  static constexpr float kTimeBaseGap = 5.0f;
  // Wire bytes the budget counts: a full state in its 40-byte form, a compact state, and the
  // header and argument of any record.
  static constexpr int kFullStateCost = 48;
  static constexpr int kCompactStateCost = 22;
  static constexpr int kRecordOverhead = 8;
  // Records one event list holds in a step; more are dropped with a trace line.
  static constexpr size_t kMaxListRecords = 1024;

  // Bytes per second of a connection type (1-4; any other value the slowest).
  static int32_t RateOfConnection(int connectionType);
  // The ticks between two samples of one car to a receiver of this rate.
  static uint8_t MinimumAgeOfRate(int32_t rate);
  // Seconds between two builds with states for a receiver of this rate.
  static float SendIntervalOfRate(int32_t rate);

  NetStateBuffers();

  // Stores the host's connection type and starts the buffers afresh: the timer restarted, no
  // step, no samples, no events, nothing active, no upload override. Each slot's receiver
  // bytes, rate, carry and minimum age stay.
  void Configure(int connectionType);
  // The host's upload rate in kbit/s: above 0 it overrides the connection type's rate.
  void SetUploadRate(int kbitPerSecond);
  // The rate and minimum age of the player in a slot, from its connection type.
  void SetSlotRate(int slot, int connectionType);

  // The start of the host's receive step: dt from the timer (or the given seconds), every
  // receiver byte aged by the whole ticks of it, both event lists emptied, no slot active.
  void BeginStep();
  void BeginStep(double seconds);
  void SetActive(int slot);

  // One event or car state the host would relay (its link word the sender's node).
  void Add(const EventRecord& record);

  // The send list for the player in `slot` at `node`; `frameTime` feeds the player's send
  // accumulator and `referenceSlot` names the car the player looks at (outside 0-10 or a slot
  // without a sample: the player's own). The shorter forms take them from the game: the
  // frame's time, and the slot the player's last state named.
  void Build(int slot, int32_t node);
  void Build(int slot, int32_t node, double frameTime);
  void Build(int slot, int32_t node, double frameTime, int referenceSlot);
  // The next record of the last build; false at the end.
  bool Next(EventRecord& out);

  // Read-outs.
  int GetConnectionType() const { return connectionType_; }
  float GetStepLength() const { return dt_; }
  int32_t GetUploadOverride() const { return uploadOverride_; }
  int GetActiveCount() const { return activeCount_; }
  const SlotStateBuffer& GetSlot(int slot) const { return slots_[slot]; }
  int GetProximitySlot(int place) const { return proximity_[place]; }
  size_t GetAlwaysCount() const { return always_.size(); }
  size_t GetNearestFirstCount() const { return nearestFirst_.size(); }
  size_t GetOutputCount() const { return output_.size(); }
  // The receiver rate and send interval the last build used for its receiver.
  int32_t GetLastReceiverRate() const { return lastRate_; }
  float GetLastSendInterval() const { return lastInterval_; }
  // Test hooks: a slot's receiver byte, and its carry.
  void SetReceiverByteForTest(int slot, int receiver, uint8_t value) { slots_[slot].receivers[receiver] = value; }
  void SetCarryForTest(int slot, uint16_t carry) { slots_[slot].carry = carry; }
  // The clock the step timer reads (the system's by default), restarted.
  void UseClock(const TickClock& clock);

 private:
  void AddSample(int slot, const EventRecord& record);
  void AddToList(std::vector<EventRecord>& list, const EventRecord& record);
  // Orders the nearest-first events not from `node` into sorted_.
  void SortEvents(int32_t node);
  void Emit(const EventRecord* record) { output_.push_back(record); }

  int connectionType_ = 0;
  Timer timer_;
  float dt_ = 0.0f;
  float scale_ = 1.0f;
  float remainder_ = 0.0f;
  int32_t uploadOverride_ = -1;
  std::vector<EventRecord> always_;
  std::vector<EventRecord> nearestFirst_;
  SlotStateBuffer slots_[kSlots];
  int activeCount_ = 0;
  int proximity_[kSlots];
  std::vector<int> candidates_;
  // The output links to stored samples and events, and to the compact records it made
  // itself (owned_, never more than one per candidate, so its storage never moves).
  std::vector<const EventRecord*> output_;
  std::vector<EventRecord> owned_;
  size_t cursor_ = 0;
  std::vector<const EventRecord*> sorted_;
  int32_t lastRate_ = 0;
  float lastInterval_ = 0.0f;
};

// The program's one object, made on first use.
NetStateBuffers& GetNetStateBuffers();
