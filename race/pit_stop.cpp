// PitStop, least form: the pit events race events carry.
#include "race/pit_stop.h"

#include "audio/commentary.h"
#include "shell/call_log.h"
#include "vehicles/vehicle_slot.h"

void PitStop::ApplyEvent(int state) {
  LogCall("PitStop::ApplyEvent", owner_ != nullptr ? owner_->GetSlotId() : -1);
  state_ = state;
}

void PitStop::ClearPenalty() { LogCall("PitStop::ClearPenalty", owner_ != nullptr ? owner_->GetSlotId() : -1); }

void PitStop::EnterPitLane() {
  LogCall("PitStop::EnterPitLane", owner_ != nullptr ? owner_->GetSlotId() : -1);
  ++pitLaneCrossings_;
  if (owner_ != nullptr) GetCommentary().OnPitSpeedLimit(owner_->GetSlotId());
}

void PitStop::LeavePitLane() {
  LogCall("PitStop::LeavePitLane", owner_ != nullptr ? owner_->GetSlotId() : -1);
  ++pitLaneCrossings_;
}

void PitStop::ReportWrongEntrance() { LogCall("PitStop::ReportWrongEntrance", owner_ != nullptr ? owner_->GetSlotId() : -1); }
