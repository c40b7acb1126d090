// PlayerInfo: one player of a network session, as each peer hands its own to the library as
// its player data and every member's sink files it. The 108-byte wire form is in
// docs/network-protocol.md; it is read and written field by field, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlayerInfo {
  static constexpr size_t kWireSize = 108;
  static constexpr size_t kTextSize = 32;  // 31 characters and the terminator
  // The kind of this machine's own record.
  static constexpr uint32_t kKindPlayer = 2;
  // The masks of the flags byte.
  static constexpr uint8_t kBound = 1;     // bound to a player index
  static constexpr uint8_t kReady = 2;     // ready
  static constexpr uint8_t kNotActive = 4; // not yet active
  static constexpr uint8_t kKnownFlags = kBound | kReady | kNotActive;
  static constexpr int kMaxConnectionType = 4;

  uint32_t kind = 0;
  char name[kTextSize] = {};
  char vehicleName[kTextSize] = {};
  // The vehicle file's name after its last backslash.
  char vehicleFile[kTextSize] = {};
  int32_t nodeId = -1;
  int8_t slot = -1;
  // 1-4 from "Net Connection Type" once the player is ready; 0 before.
  uint8_t connectionType = 0;
  uint8_t flags = 0;

  // Active: ready and no longer marked not active.
  bool IsActive() const { return (flags & kReady) != 0 && (flags & kNotActive) == 0; }
  // Texts cut at 31 characters.
  static void SetText(char (&field)[kTextSize], const char* text);

  void Encode(uint8_t (&out)[kWireSize]) const;
  // Reads at most kWireSize of `length` bytes (a short record reads as zero-filled), every
  // text terminated. False, `out` unchanged, for a slot outside -1..9, a connection type
  // above 4 or a ready record without one.
  static bool Decode(const uint8_t* bytes, size_t length, PlayerInfo* out);

  bool operator==(const PlayerInfo& other) const = default;
};
