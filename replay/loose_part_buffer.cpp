/*
 * Keeps, for each pair of type and object, the nearest recorded state on either side of a playback
 * time, and interpolates between the two. Add files incoming records by their time against time_;
 * MoveTo shifts that time, re-sorts the held states and passes the blended ones to a callback.
 * Records are borrowed from the small record pool and must be given back, while emptied item slots
 * are reused through the indices in free_.
 */
#include "replay/loose_part_buffer.h"

#include <cmath>

#include "race/packed_state.h"
#include "replay/record_pool.h"
#include "vehicles/vehicle_state.h"

namespace {

// The size check has to pass before ObjectOf unpacks the payload, and the time must be finite
// because a NaN would fail every comparison that sorts states.
bool IsLoosePart(const EventRecord& r) {
  return r.GetClass() == EventRecord::kClassState && r.GetType() >= 1 && r.GetType() <= 6 &&
         r.GetSize() == PackedState::kObjectStateSize && std::isfinite(r.GetArgumentFloat());
}

int ObjectOf(const EventRecord& r) { return PackedState::UnpackObjectState(r.Payload()).index; }

float TimeOf(const EventRecord* r) { return r->GetArgumentFloat(); }

EventRecord* Copy(const EventRecord& r) {
  EventRecord* copy = GetSmallRecordPool().Take();
  copy->CopyFrom(r);
  return copy;
}

}  // namespace

LoosePartBuffer::~LoosePartBuffer() { Reset(); }

// Blanks the slot but leaves free_ alone; the caller must add the index itself.
void LoosePartBuffer::Release(Item& item) {
  if (item.before != nullptr) GetSmallRecordPool().Give(item.before);
  if (item.after != nullptr) GetSmallRecordPool().Give(item.after);
  item = Item();
}

void LoosePartBuffer::Reset() {
  // Cleared first, or slots that were already free would be listed twice. Filling it from the end
  // makes slot 0 the next one handed out.
  free_.clear();
  for (size_t i = items_.size(); i-- > 0;) {
    Release(items_[i]);
    free_.push_back(static_cast<int>(i));
  }
  time_ = kNoTime;
}

LoosePartBuffer::Item* LoosePartBuffer::Find(int type, int object) {
  for (Item& item : items_) {
    if (item.used && item.type == type && item.object == object) return &item;
  }
  return nullptr;
}

bool LoosePartBuffer::FindItem(int type, int object, bool* hasBefore, bool* hasAfter) const {
  for (const Item& item : items_) {
    if (!item.used || item.type != type || item.object != object) continue;
    if (hasBefore != nullptr) *hasBefore = item.before != nullptr;
    if (hasAfter != nullptr) *hasAfter = item.after != nullptr;
    return true;
  }
  return false;
}

int LoosePartBuffer::GetItemCount() const {
  int n = 0;
  for (const Item& item : items_) n += item.used ? 1 : 0;
  return n;
}

bool LoosePartBuffer::Add(const EventRecord& record) {
  if (!IsLoosePart(record)) return false;
  const int type = record.GetType();
  const int object = ObjectOf(record);
  const float t = record.GetArgumentFloat();
  Item* item = Find(type, object);
  // A state exactly at the buffer's time counts as before; MoveTo sorts by the same rule.
  const bool earlier = t <= time_;
  if (item != nullptr) {
    EventRecord*& slot = earlier ? item->before : item->after;
    // The nearer state to the buffer's time is kept.
    if (slot != nullptr && (earlier ? TimeOf(slot) >= t : TimeOf(slot) <= t)) return false;
    if (slot == nullptr) slot = GetSmallRecordPool().Take();
    slot->CopyFrom(record);
    return true;
  }
  if (free_.empty()) {
    items_.emplace_back();
    item = &items_.back();
  } else {
    item = &items_[static_cast<size_t>(free_.back())];
    free_.pop_back();
  }
  item->used = true;
  item->type = type;
  item->object = object;
  item->lastTime = t;
  (earlier ? item->before : item->after) = Copy(record);
  return true;
}

void LoosePartBuffer::MoveTo(float time, const std::function<void(const EventRecord&)>& apply) {
  if (!std::isfinite(time)) return;
  time_ = time;
  EventRecord out;
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    if (!item.used) continue;
    // A state on the wrong side of the new time moves to the other side when nearer than
    // what is there, or goes.
    if (item.before != nullptr && TimeOf(item.before) > time) {
      if (item.after == nullptr || TimeOf(item.before) < TimeOf(item.after)) std::swap(item.before, item.after);
      if (item.before != nullptr && TimeOf(item.before) > time) {
        GetSmallRecordPool().Give(item.before);
        item.before = nullptr;
      }
    }
    // The mirror case, after a step forward: with 10 and 12 and a new time of 15, 12 becomes the
    // before state and 10 is given back.
    if (item.after != nullptr && TimeOf(item.after) <= time) {
      if (item.before == nullptr || TimeOf(item.after) > TimeOf(item.before)) std::swap(item.before, item.after);
      if (item.after != nullptr && TimeOf(item.after) <= time) {
        GetSmallRecordPool().Give(item.after);
        item.after = nullptr;
      }
    }
    if (item.before == nullptr || item.after == nullptr) {
      // With one side missing nothing is applied. The item waits for its partner until the time is
      // kStaleDistance away from its last interpolation, or from its first state if there was
      // none.
      if (std::fabs(item.lastTime - time) >= kStaleDistance) {
        Release(item);
        free_.push_back(static_cast<int>(i));
      }
      continue;
    }
    // Here before <= time < after, so the interval is never zero. The one output record is reused
    // for every item, so the callback must copy what it wants to keep.
    VehicleState::InterpolateTyped(*item.before, *item.after, time, out);
    item.lastTime = out.GetArgumentFloat();
    if (apply) apply(out);
  }
}
