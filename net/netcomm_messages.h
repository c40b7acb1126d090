// NetComm's messages: the classes, types and routing of the records peers exchange, the
// receive gate every message from a peer passes first, and the pure rules of chat text and
// time synchronisation. docs/netcomm-messages.md describes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "race/event_record.h"

namespace netmsg {

// Classes NetComm reads.
constexpr int kClassVehicleState = 1;
constexpr int kClassControl = 4;

// Class 1 types.
constexpr int kStateFull = 0;
constexpr int kStateCompact = 7;
constexpr int kFullStateSize = 52;
constexpr int kWireStateSize = 40;
constexpr int kCompactStateSize = 14;

// Class 4 (NetComm control) types.
constexpr int kNone0 = 0;
constexpr int kNone1 = 1;
constexpr int kNextSession = 2;
constexpr int kServerOkRequest = 3;
constexpr int kServerVerify = 4;
constexpr int kNextTrack = 5;
constexpr int kChat = 6;
constexpr int kBoot = 32;
constexpr int kDatabaseStep = 35;
constexpr int kFileCheck = 36;
constexpr int kClosingTrack = 46;
constexpr int kOpeningTrack = 47;
constexpr int kVehicleClaim = 48;
constexpr int kClaimAccepted = 49;
constexpr int kClaimRefused = 50;
constexpr int kTimeSync = 51;
// The host's rules for the session (the next-session record's layout), to a player who joined
// it: its read-outs and its race follow the host's.
constexpr int kSessionRules = 52;

// Routing flags of the header.
constexpr int kRouteNormal = 0;
constexpr int kRouteLocalOnly = 1;
constexpr int kRouteEveryone = 3;

// Delivery kinds SendMessage takes.
constexpr int kDeliveryPlain = 0;
constexpr int kDeliveryDatagram = 1;
constexpr int kDeliveryGuaranteed = 2;

// Times-to-live (ms).
constexpr int kNoTimeToLive = -1;
constexpr int kRelayTimeToLive = 1000;
constexpr int kSendStepTimeToLive = 2000;

// A message on the wire: header and argument, then the payload.
constexpr size_t kMinMessage = EventRecord::kHeaderBytes;
constexpr size_t kMaxMessage = EventRecord::kHeaderBytes + EventRecord::kPayloadCapacity;

// Chat text: at most 127 characters and a terminator.
constexpr int kChatTextSize = 128;
constexpr int kMaxChatText = kChatTextSize - 1;
// Race control's own texts carry this sub index.
constexpr int kRaceControlSender = EventRecord::kNoCar;

// Records taken from the library in one frame.
constexpr int kMaxRecordsPerFrame = 256;

// Why the gate dropped a message (kTaken: it did not).
enum class GateResult {
  kTaken,
  kBadLength,     // fewer than 8 or more than 140 bytes
  kSizeMismatch,  // the size field is not the length - 8
  kBadTypeSize,   // the type's payload has another size
  kWrongSender,   // a control type this peer may not send to this machine
};
const char* GateResultName(GateResult r);

// Is the class-4 type one that NetComm itself handles (not a race event)?
bool IsNetCommControlType(int type);
// Class-4 types only a host sends, and those only a client sends.
bool IsHostOnlyControlType(int type);
bool IsClientOnlyControlType(int type);

// Checks `length` bytes from a peer and, when they pass, fills `out` with them (the rest of
// the record zero, the link word the sender's node). `atHost`: this machine hosts;
// `fromHost`: the sender is the host's node.
GateResult CheckMessage(const uint8_t* bytes, size_t length, int32_t senderNode, bool atHost, bool fromHost,
                        EventRecord* out);
// The payload-size rule alone, for a record of this class and type.
bool IsPayloadSizeAllowed(int eventClass, int type, int size);

// The chat text of a type-6 record: at most its size and 127 characters, cut at a zero,
// carriage returns and line feeds as blanks, every "|" (the front end's line break) removed.
std::string ChatText(const EventRecord& record);

// The host's time-sync value: seconds clamped to -5..5, in 0.25 ms steps, + 0.5, truncated.
constexpr double kTimeSyncQuantum = 0.00025;
constexpr double kTimeSyncRange = 5.0;
int16_t EncodeTimeSync(double seconds);
inline double DecodeTimeSync(int16_t value) { return value * kTimeSyncQuantum; }

// The client's sync tolerance after one comparison of its time t with the host's h: grows by
// 0.025 s (and `*failed` set) when |t - h| exceeds it or t is negative; else shrinks by
// clamp(T x 0.05, 0.0005, 0.01), never below 0.01 s.
constexpr float kMinSyncTolerance = 0.01f;
constexpr float kSyncToleranceGrowth = 0.025f;
float NextSyncTolerance(float tolerance, double t, double h, bool* failed);

}  // namespace netmsg
