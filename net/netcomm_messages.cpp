// The receive gate and the pure rules of NetComm's messages.
#include "net/netcomm_messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace netmsg {

const char* GateResultName(GateResult r) {
  switch (r) {
    case GateResult::kTaken: return "taken";
    case GateResult::kBadLength: return "bad length";
    case GateResult::kSizeMismatch: return "size field differs from the length";
    case GateResult::kBadTypeSize: return "wrong payload size for its type";
    case GateResult::kWrongSender: return "control type from a peer that may not send it";
  }
  // Reached only by a value outside the enumerators, since the switch has no default and each
  // named result returns above.
  return "?";
}

// The ranges cover 0 to 6 and 46 to 52, with 32, 35 and 36 apart. A class 4 type left out here
// skips the sender check in CheckMessage, so a new control type must be added here too.
bool IsNetCommControlType(int type) {
  return (type >= kNone0 && type <= kChat) || type == kBoot || type == kDatabaseStep || type == kFileCheck ||
         (type >= kClosingTrack && type <= kSessionRules);
}

// Types 0 and 1 are in neither this list nor the client's, so a host refuses them while a client
// takes them from any peer.
bool IsHostOnlyControlType(int type) {
  switch (type) {
    case kNextSession: case kServerVerify: case kNextTrack: case kBoot: case kDatabaseStep:
    case kClosingTrack: case kOpeningTrack: case kClaimAccepted: case kClaimRefused: case kTimeSync:
    case kSessionRules:
      return true;
    default:
      return false;
  }
}

bool IsClientOnlyControlType(int type) {
  return type == kServerOkRequest || type == kChat || type == kFileCheck || type == kVehicleClaim;
}

// Types without a rule here pass at any size within the payload capacity; their contents are still
// unchecked when the gate lets them through.
bool IsPayloadSizeAllowed(int eventClass, int type, int size) {
  if (size < 0 || size > EventRecord::kPayloadCapacity) return false;
  if (eventClass == kClassVehicleState) {
    if (type == kStateFull) return size == kFullStateSize || size == kWireStateSize;
    if (type == kStateCompact) return size == kCompactStateSize;
    return true;  // the race-event dispatcher checks the other state types
  }
  if (eventClass != kClassControl) return true;
  switch (type) {
    case kNone0: case kNone1: case kServerOkRequest: case kNextTrack: case kClosingTrack: case kOpeningTrack:
    case kClaimAccepted: case kClaimRefused:
      return size == 0;
    case kNextSession: case kSessionRules: return size == 42;
    case kServerVerify: return size == 44;
    case kChat: return size >= 1 && size <= kMaxChatText;
    case kBoot: return size == 4;
    case kDatabaseStep: case kTimeSync: return size == 2;
    case kFileCheck: return size >= 17 && size <= EventRecord::kPayloadCapacity;
    case kVehicleClaim: return size == EventRecord::kPayloadCapacity;
    default: return true;  // a race event: the dispatcher's own checks decide
  }
}

GateResult CheckMessage(const uint8_t* bytes, size_t length, int32_t senderNode, bool atHost, bool fromHost,
                        EventRecord* out) {
  // Must come first: it keeps the header reads and the subtraction below in bounds, and caps the
  // copy into the record.
  if (bytes == nullptr || length < kMinMessage || length > kMaxMessage) return GateResult::kBadLength;
  // Assembled byte by byte as little-endian, so neither the machine's byte order nor the buffer's
  // alignment matters.
  const uint32_t header = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  // Bits 6 to 15 hold the payload size: a 60-byte message must carry 52 here, as 60 - 8 = 52.
  const int size = static_cast<int>((header >> 6) & 1023u);
  if (static_cast<size_t>(size) != length - kMinMessage) return GateResult::kSizeMismatch;
  const int eventClass = static_cast<int>(header >> 28);
  const int type = static_cast<int>((header >> 16) & 63u);
  if (!IsPayloadSizeAllowed(eventClass, type, size)) return GateResult::kBadTypeSize;
  if (eventClass == kClassControl && IsNetCommControlType(type)) {
    // A host takes only what clients send; a client takes the host's types from the host.
    if (atHost ? !IsClientOnlyControlType(type) : (IsHostOnlyControlType(type) && !fromHost)) {
      return GateResult::kWrongSender;
    }
  }
  // A null `out` only asks for the verdict; on a refusal `out` keeps its old contents.
  if (out != nullptr) {
    *out = EventRecord();
    std::memcpy(out->Bytes(), bytes, length);
    out->SetLink(senderNode);
  }
  return GateResult::kTaken;
}

std::string ChatText(const EventRecord& record) {
  const int size = std::min(record.PayloadSize(), kMaxChatText);
  std::string text;
  text.reserve(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) {
    const char c = static_cast<char>(record.Payload()[i]);
    // A zero ends the text even when the size field counts more bytes.
    if (c == '\0') break;
    if (c == '|') continue;
    // Each character is replaced on its own, so "a|b\r\nc" becomes "ab", two blanks and "c".
    text.push_back(c == '\r' || c == '\n' ? ' ' : c);
  }
  return text;
}

int16_t EncodeTimeSync(double seconds) {
  // std::clamp passes NaN through, and converting NaN to an integer is undefined.
  if (std::isnan(seconds)) seconds = 0.0;
  const double clamped = std::clamp(seconds, -kTimeSyncRange, kTimeSyncRange);
  // The clamp keeps the result within int16_t: 5 s gives 20000 and -5 s gives -19999, as
  // truncation goes toward zero.
  return static_cast<int16_t>(std::trunc(clamped / kTimeSyncQuantum + 0.5));
}

float NextSyncTolerance(float tolerance, double t, double h, bool* failed) {
  const double d = std::fabs(t - h);
  // Written as a negated <= so that a NaN difference counts as a failure.
  const bool fail = !(d <= tolerance) || t < 0.0;
  if (failed != nullptr) *failed = fail;
  if (fail) return tolerance + kSyncToleranceGrowth;
  // A tolerance of 0.1 shrinks by 0.005 to 0.095; at 0.4 the 5% would be 0.02, so the step is
  // capped at 0.01.
  const float step = std::clamp(tolerance * 0.05f, 0.0005f, 0.01f);
  return std::max(tolerance - step, kMinSyncTolerance);
}

}  // namespace netmsg
