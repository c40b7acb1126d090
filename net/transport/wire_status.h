// Why a transport reader took or refused its bytes. A refused datagram, record or payload is
// dropped whole; the receiver counts and traces the drop with the status's name.
#pragma once

enum class WireStatus {
  kOk = 0,
  // Fewer bytes than the lengths inside them announce.
  kTruncated,
  // A datagram whose length is not exactly one record's.
  kLengthMismatch,
  // A record header longer than any this protocol writes.
  kHeaderTooLong,
  // A fixed-size payload of another size.
  kBadSize,
  // More bytes than the field or buffer they go into can hold.
  kTooLong,
  // A length field inside the payload outside its range.
  kBadLength,
  // A text without its terminating zero.
  kNoTerminator,
  // A kind this protocol does not have.
  kUnknownKind,
};

// A short name for trace lines ("truncated", "length mismatch" ...).
const char* WireStatusName(WireStatus status);
