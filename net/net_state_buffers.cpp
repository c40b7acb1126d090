// NetStateBuffers: the host's per-player send lists (see the header).
#include "net/net_state_buffers.h"

#include <algorithm>
#include <cmath>

#include "race/packed_state.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"
#include "vehicles/vehicle_state.h"

namespace {

constexpr int kStateClass = EventRecord::kClassState;
constexpr int kFullStateType = 0;
constexpr int kCompactStateType = 7;
constexpr int kRouteNormal = 0;
constexpr int kRouteLocalOnly = 1;
constexpr uint32_t kSessionTypeShift = 22;
constexpr uint32_t kSessionTypeMask = 15u << kSessionTypeShift;

// Bytes per second of the connection types 1-4, and of any other value.
constexpr int32_t kConnectionRates[5] = {1487, 2975, 7200, 28800, 625000};

bool IsSlot(int slot) { return slot >= 0 && slot < NetStateBuffers::kSlots; }

Vec3f SamplePosition(const EventRecord& sample) {
  return {sample.GetF32(VehicleStateLayout::kPosition), sample.GetF32(VehicleStateLayout::kPosition + 4),
          sample.GetF32(VehicleStateLayout::kPosition + 8)};
}

}  // namespace

int32_t NetStateBuffers::RateOfConnection(int connectionType) {
  return connectionType >= 1 && connectionType <= 4 ? kConnectionRates[connectionType] : kConnectionRates[0];
}

uint8_t NetStateBuffers::MinimumAgeOfRate(int32_t rate) {
  int samplesPerSecond = 32;
  if (rate < 2975) {
    samplesPerSecond = 6;
  } else if (rate < 7200) {
    samplesPerSecond = 10;
  } else if (rate < 28800) {
    samplesPerSecond = 16;
  } else if (rate < 625000) {
    samplesPerSecond = 20;
  }
  return static_cast<uint8_t>((1.0f / static_cast<float>(samplesPerSecond)) / kTick);
}

float NetStateBuffers::SendIntervalOfRate(int32_t rate) {
  if (rate < 1488) return 1.0f / 6.0f;
  if (rate < 2976) return 1.0f / 8.0f;
  if (rate < 7201) return 1.0f / 12.0f;
  if (rate < 28801) return 1.0f / 16.0f;
  return 1.0f / 64.0f;
}

NetStateBuffers::NetStateBuffers() {
  // A slot whose player's link was never named counts as the slowest link, not as none.
  for (int s = 0; s < kSlots; ++s) SetSlotRate(s, 0);
  candidates_.reserve(kSlots);
  owned_.reserve(kSlots);
  output_.reserve(64);
  sorted_.reserve(64);
  Configure(0);
}

void NetStateBuffers::Configure(int connectionType) {
  connectionType_ = connectionType;
  timer_.Init(Timer::kModeCounter);
  dt_ = 0.0f;
  scale_ = 1.0f;
  remainder_ = 0.0f;
  // The object outlives a session: an override from an earlier session's profile must not
  // hold the next one back. The host sets it again right after.
  uploadOverride_ = -1;
  always_.clear();
  nearestFirst_.clear();
  for (SlotStateBuffer& b : slots_) {
    b.sample.SetArgumentFloat(SlotStateBuffer::kNoSample);
    b.sendAccumulator = 0.0f;
    b.active = false;
    b.distanceSquared = -1.0f;
  }
  activeCount_ = 0;
  std::fill(std::begin(proximity_), std::end(proximity_), -1);
  candidates_.clear();
  output_.clear();
  owned_.clear();
  sorted_.clear();
  cursor_ = 0;
}

void NetStateBuffers::UseClock(const TickClock& clock) {
  timer_ = Timer(clock);
  timer_.Init(Timer::kModeCounter);
}

void NetStateBuffers::SetUploadRate(int kbitPerSecond) {
  if (kbitPerSecond > 0) uploadOverride_ = static_cast<int32_t>(static_cast<int64_t>(kbitPerSecond) * 1000 / 8);
}

void NetStateBuffers::SetSlotRate(int slot, int connectionType) {
  if (!IsSlot(slot)) return;
  slots_[slot].rate = RateOfConnection(connectionType);
  slots_[slot].minimumAge = MinimumAgeOfRate(slots_[slot].rate);
}

void NetStateBuffers::BeginStep() { BeginStep(timer_.Delta()); }

void NetStateBuffers::BeginStep(double seconds) {
  float dt = static_cast<float>(seconds);
  dt = std::isnan(dt) ? kMinStep : std::clamp(dt, kMinStep, kMaxStep);
  const float span = dt + remainder_;
  const int ticks = static_cast<int>(span / kTick);
  remainder_ = span - static_cast<float>(ticks) * kTick;
  if (ticks > 0) {
    for (SlotStateBuffer& b : slots_) {
      for (uint8_t& byte : b.receivers) {
        const int age = std::min<int>(SlotStateBuffer::kMaxAge, (byte & SlotStateBuffer::kMaxAge) + ticks);
        byte = static_cast<uint8_t>((byte & SlotStateBuffer::kSentBit) | age);
      }
    }
  }
  dt_ = dt;
  always_.clear();
  nearestFirst_.clear();
  for (SlotStateBuffer& b : slots_) b.active = false;
  activeCount_ = 0;
}

void NetStateBuffers::SetActive(int slot) {
  if (!IsSlot(slot) || slots_[slot].active) return;
  slots_[slot].active = true;
  ++activeCount_;
}

void NetStateBuffers::Add(const EventRecord& record) {
  // A size field beyond the record's payload could not have come through the receive gate
  // and would go out as a record its receivers drop.
  if (record.GetSize() > EventRecord::kPayloadCapacity) return;
  const int type = record.GetType();
  if (record.GetClass() == kStateClass && (type == kFullStateType || type == kCompactStateType)) {
    const int slot = record.GetSubIndex();
    if (IsSlot(slot)) AddSample(slot, record);
    return;
  }
  const int flags = record.GetFlags();
  const bool nearest = record.GetClass() == kStateClass && (flags == kRouteNormal || flags == kRouteLocalOnly);
  AddToList(nearest ? nearestFirst_ : always_, record);
}

void NetStateBuffers::AddToList(std::vector<EventRecord>& list, const EventRecord& record) {
  if (list.size() >= kMaxListRecords) {
    TRACE(2, "NetStateBuffers: more than %zu events in one step, the rest dropped", kMaxListRecords);
    return;
  }
  list.emplace_back();
  list.back().CopyFrom(record);
}

void NetStateBuffers::AddSample(int slot, const EventRecord& record) {
  // A sample comes from a peer: one that is not a well-formed, finite state is never stored,
  // so every distance measured from the stored positions is a number.
  if (!VehicleState::IsUsableSample(record)) return;
  SlotStateBuffer& b = slots_[slot];
  const float time = record.GetArgumentFloat();
  if (b.HasSample()) {
    const float stored = b.sample.GetArgumentFloat();
    if (stored >= time && b.sample.GetSessionType() == record.GetSessionType() && stored - time <= kTimeBaseGap) return;
  }
  // A compact state is merged into the stored one at its own time: what the compact form does
  // not carry (status, wheels, steering, gear, angular velocity) stays.
  const bool merge = record.GetType() == kCompactStateType && b.HasSample();
  EventRecord full;
  VehicleState::ToFullState(record, merge ? &b.sample : nullptr, full);
  full.SetHeaderBits((full.GetHeader() & ~kSessionTypeMask) |
                     (static_cast<uint32_t>(record.GetSessionType()) << kSessionTypeShift));
  full.SetLink(record.GetLink());
  b.sample = full;
  for (uint8_t& byte : b.receivers) byte &= SlotStateBuffer::kMaxAge;
}

void NetStateBuffers::Build(int slot, int32_t node) { Build(slot, node, GetVidMan().GetFrameTime()); }

void NetStateBuffers::Build(int slot, int32_t node, double frameTime) {
  int reference = -1;
  if (IsSlot(slot)) {
    if (const VehicleSlot* car = GetDynMan().GetSlotById(slot)) reference = car->GetReferenceSlot();
  }
  Build(slot, node, frameTime, reference);
}

void NetStateBuffers::SortEvents(int32_t node) {
  sorted_.clear();
  bool inOrder[EventRecord::kMaxSubIndex + 1] = {};
  for (int slot : proximity_) {
    if (slot >= 0) inOrder[slot] = true;
  }
  for (const EventRecord& r : nearestFirst_) {
    if (r.GetLink() != node && r.GetSubIndex() == EventRecord::kNoCar) sorted_.push_back(&r);
  }
  for (const EventRecord& r : nearestFirst_) {
    const int sub = r.GetSubIndex();
    if (r.GetLink() != node && sub != EventRecord::kNoCar && !inOrder[sub]) sorted_.push_back(&r);
  }
  // The farthest car's events first, so the nearest car's come last, closest to its state.
  for (int place = kSlots - 1; place >= 0; --place) {
    const int slot = proximity_[place];
    if (slot < 0) continue;
    for (auto it = nearestFirst_.rbegin(); it != nearestFirst_.rend(); ++it) {
      if (it->GetLink() != node && it->GetSubIndex() == slot) sorted_.push_back(&*it);
    }
  }
}

void NetStateBuffers::Build(int slot, int32_t node, double frameTime, int referenceSlot) {
  output_.clear();
  owned_.clear();
  cursor_ = 0;
  if (!IsSlot(slot)) return;
  SlotStateBuffer& receiver = slots_[slot];

  const int32_t host = uploadOverride_ > 0 ? uploadOverride_ : RateOfConnection(connectionType_);
  const int32_t share = host / (activeCount_ < 2 ? 1 : activeCount_ - 1);
  const int32_t rate = std::min(receiver.rate, share);
  int budget = static_cast<int>(scale_ * dt_ * static_cast<float>(rate)) + receiver.carry;
  receiver.carry = 0;

  for (const EventRecord& r : always_) {
    if (r.GetLink() == node) continue;
    Emit(&r);
    budget -= kRecordOverhead + r.PayloadSize();
  }

  const float interval = SendIntervalOfRate(rate);
  lastRate_ = rate;
  lastInterval_ = interval;
  receiver.sendAccumulator += static_cast<float>(frameTime);
  if (receiver.sendAccumulator >= interval && budget >= 1) {
    receiver.sendAccumulator = std::clamp(receiver.sendAccumulator - interval, 0.0f, interval);
    const int fullStates = budget / kFullStateCost;
    if (fullStates >= 1) {
      int quota = fullStates > 1 ? fullStates / 2 : fullStates;

      candidates_.clear();
      std::fill(std::begin(proximity_), std::end(proximity_), -1);
      for (int s = 0; s < kSlots; ++s) {
        if (s != slot && slots_[s].active && slots_[s].HasSample()) candidates_.push_back(s);
      }
      // The reference car: the one the receiver looks at, else its own; without a sample of
      // either, every candidate is as near as any other.
      int reference = IsSlot(referenceSlot) && slots_[referenceSlot].active && slots_[referenceSlot].HasSample()
                          ? referenceSlot
                          : slot;
      const bool placed = slots_[reference].HasSample();
      const Vec3f origin = placed ? SamplePosition(slots_[reference].sample) : Vec3f{};
      for (int c : candidates_) {
        const Vec3f d = placed ? SamplePosition(slots_[c].sample) - origin : Vec3f{};
        slots_[c].distanceSquared = d.x * d.x + d.y * d.y + d.z * d.z;
      }
      // Nearest first; of equal distances the higher slot first.
      std::sort(candidates_.begin(), candidates_.end(), [this](int a, int b) {
        if (slots_[a].distanceSquared != slots_[b].distanceSquared) {
          return slots_[a].distanceSquared < slots_[b].distanceSquared;
        }
        return a > b;
      });
      for (size_t i = 0; i < candidates_.size(); ++i) proximity_[i] = candidates_[i];
      SortEvents(node);

      // Each pass takes the nearest car that is due and then the next event, each only when
      // it fits in what is left: a record past the budget would put the link over its rate,
      // since an overspent budget is not carried as a debt.
      bool taken[kSlots] = {};
      size_t nextEvent = 0;
      bool statesDone = false, eventsDone = false;
      while (budget > 0 && !(statesDone && eventsDone)) {
        if (!statesDone) {
          int pick = -1;
          for (int c : candidates_) {
            const SlotStateBuffer& car = slots_[c];
            const uint8_t byte = car.receivers[slot];
            if (!taken[c] && car.active && (byte & SlotStateBuffer::kSentBit) == 0 &&
                (byte & SlotStateBuffer::kMaxAge) >= receiver.minimumAge) {
              pick = c;
              break;
            }
          }
          if (pick < 0) {
            statesDone = true;
          } else {
            SlotStateBuffer& car = slots_[pick];
            const bool back = car.sample.GetLink() == node;
            const bool full = quota > 0;
            const int cost = back ? 0 : (full ? kFullStateCost : kCompactStateCost);
            if (cost > budget) {
              statesDone = true;
            } else {
              taken[pick] = true;
              // Counted as sent to this receiver even when it is the car's own sender, so it
              // is not offered to that node again until a newer sample arrives.
              car.receivers[slot] = SlotStateBuffer::kSentBit;
              if (!back) {
                --quota;
                budget -= cost;
                if (full) {
                  Emit(&car.sample);
                } else {
                  CompactState compact;
                  compact.Pack(car.sample);
                  EventRecord& r = owned_.emplace_back();
                  r.SetHeaderBits(EventRecord::ComposeHeader(kStateClass, kCompactStateType, CompactState::kSize,
                                                             pick, car.sample.GetSessionType(), kRouteNormal));
                  r.SetArgument(car.sample.GetArgument());
                  compact.Write(r.Bytes() + EventRecord::kPayloadOffset);
                  r.SetLink(-1);
                  Emit(&r);
                }
              }
            }
          }
        }
        if (!eventsDone) {
          const int cost = nextEvent < sorted_.size() ? kRecordOverhead + sorted_[nextEvent]->PayloadSize() : 0;
          if (nextEvent >= sorted_.size() || cost > budget) {
            eventsDone = true;
          } else {
            Emit(sorted_[nextEvent++]);
            budget -= cost;
          }
        }
      }
    }
  }

  cursor_ = 0;
  if (budget >= 1) {
    const int most = std::max(0, static_cast<int>(static_cast<float>(rate) * interval));
    receiver.carry = static_cast<uint16_t>(std::min({budget, most, 0xFFFF}));
  }
}

bool NetStateBuffers::Next(EventRecord& out) {
  if (cursor_ >= output_.size()) return false;
  out = *output_[cursor_++];
  return true;
}

NetStateBuffers& GetNetStateBuffers() {
  static NetStateBuffers buffers;
  return buffers;
}
