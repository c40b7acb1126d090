// SessionInfo: the description of a session as a host advertises it; its 92-byte form is
// the user data of the transport's session description (docs/network-protocol.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct SessionInfo {
  static constexpr size_t kWireSize = 92;
  static constexpr size_t kHostNameSize = 32;  // 31 characters and the terminator
  static constexpr size_t kTrackSize = 28;     // 27 characters and the terminator
  static constexpr int kRaceSettingWords = 4;
  // Flags word.
  static constexpr uint32_t kFlagPassword = 2;
  static constexpr uint32_t kFlagDedicatedHost = 4;

  uint32_t flags = 0;
  char hostName[kHostNameSize] = {};
  // IPv4, host order (0x7F000001 is 127.0.0.1).
  uint32_t address = 0;
  uint16_t hostPort = 0;
  uint8_t players = 0;
  uint8_t maxPlayers = 0;
  // Milliseconds. A server whose query timed out reports its send time here, which is far
  // above anything the game list shows.
  uint32_t ping = 0;
  uint32_t raceSettings[kRaceSettingWords] = {};
  // The scene file's name without folders.
  char track[kTrackSize] = {};

  void SetHostName(const char* text);
  void SetTrack(const char* text);

  // Field by field, little-endian; `out` holds kWireSize bytes.
  void Encode(uint8_t* out) const;
  // Exactly kWireSize bytes; false (out unchanged) otherwise. Texts are cut at their last
  // byte, so they always end.
  static bool Decode(std::span<const uint8_t> bytes, SessionInfo* out);

  bool operator==(const SessionInfo& other) const = default;
};
