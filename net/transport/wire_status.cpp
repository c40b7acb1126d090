// Names of the transport readers' outcomes.
#include "net/transport/wire_status.h"

// Turns a reader's outcome into a string literal, which the caller must not free.
const char* WireStatusName(WireStatus status) {
  switch (status) {
    case WireStatus::kOk: return "ok";
    case WireStatus::kTruncated: return "truncated";
    case WireStatus::kLengthMismatch: return "length mismatch";
    case WireStatus::kHeaderTooLong: return "header too long";
    case WireStatus::kBadSize: return "bad size";
    case WireStatus::kTooLong: return "too long";
    case WireStatus::kBadLength: return "bad length field";
    case WireStatus::kNoTerminator: return "no terminator";
    case WireStatus::kUnknownKind: return "unknown kind";
  }
  // Reached only by a value outside the enumerators, as each of them has a case that returns its
  // own text.
  return "unknown status";
}
