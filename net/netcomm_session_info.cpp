// SessionInfo's byte form.
#include "net/netcomm_session_info.h"

#include <cstring>

namespace {

// Byte offsets of the fields.
constexpr size_t kFlagsAt = 0;
constexpr size_t kHostNameAt = 4;
// The host name takes 32 bytes, 4 to 35, so the address starts at 36. Moving one offset means
// moving those after it, and the peer must use the same layout.
constexpr size_t kAddressAt = 36;
constexpr size_t kPortAt = 40;
constexpr size_t kPlayersAt = 42;
constexpr size_t kMaxPlayersAt = 43;
constexpr size_t kPingAt = 44;
constexpr size_t kRaceSettingsAt = 48;
// Four race setting words of 4 bytes fill 48 to 63. The track's 28 bytes from 64 then end at 92,
// which the assertion below checks against kWireSize.
constexpr size_t kTrackAt = 64;
static_assert(kTrackAt + SessionInfo::kTrackSize == SessionInfo::kWireSize);

void PutInfoU16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}
void PutInfoU32(uint8_t* out, uint32_t v) {
  // Shifting rather than copying memory gives the same bytes on any machine: 0x7F000001 is written
  // as 01 00 00 7F.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t GetInfoU16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }
uint32_t GetInfoU32(const uint8_t* in) {
  uint32_t v = 0;
  // The cast comes before the shift because a byte of 0x80 or more shifted by 24 would not fit a
  // signed int.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  return v;
}

void CopyInfoText(char* out, size_t size, const char* text) {
  // Clearing the whole field leaves no old text behind the terminator, which matters because
  // operator== compares the full arrays. Since at most size - 1 characters are copied, the last
  // byte stays 0; null gives an empty text.
  std::memset(out, 0, size);
  if (text != nullptr) std::strncpy(out, text, size - 1);
}

}  // namespace

void SessionInfo::SetHostName(const char* text) { CopyInfoText(hostName, sizeof hostName, text); }
void SessionInfo::SetTrack(const char* text) { CopyInfoText(track, sizeof track, text); }

void SessionInfo::Encode(uint8_t* out) const {
  std::memset(out, 0, kWireSize);
  PutInfoU32(out + kFlagsAt, flags);
  std::memcpy(out + kHostNameAt, hostName, kHostNameSize);
  // hostName is a public field and may have been filled without SetHostName, so the terminator is
  // forced in the output.
  out[kHostNameAt + kHostNameSize - 1] = 0;
  PutInfoU32(out + kAddressAt, address);
  PutInfoU16(out + kPortAt, hostPort);
  out[kPlayersAt] = players;
  out[kMaxPlayersAt] = maxPlayers;
  PutInfoU32(out + kPingAt, ping);
  for (int i = 0; i < kRaceSettingWords; ++i) PutInfoU32(out + kRaceSettingsAt + 4 * i, raceSettings[i]);
  std::memcpy(out + kTrackAt, track, kTrackSize);
  out[kTrackAt + kTrackSize - 1] = 0;
}

bool SessionInfo::Decode(std::span<const uint8_t> bytes, SessionInfo* out) {
  // The exact size check is what lets the fixed offsets below be read without further bounds
  // checks.
  if (out == nullptr || bytes.size() != kWireSize) return false;
  const uint8_t* in = bytes.data();
  SessionInfo info;
  info.flags = GetInfoU32(in + kFlagsAt);
  std::memcpy(info.hostName, in + kHostNameAt, kHostNameSize);
  info.hostName[kHostNameSize - 1] = '\0';
  info.address = GetInfoU32(in + kAddressAt);
  info.hostPort = GetInfoU16(in + kPortAt);
  info.players = in[kPlayersAt];
  info.maxPlayers = in[kMaxPlayersAt];
  info.ping = GetInfoU32(in + kPingAt);
  for (int i = 0; i < kRaceSettingWords; ++i) info.raceSettings[i] = GetInfoU32(in + kRaceSettingsAt + 4 * i);
  std::memcpy(info.track, in + kTrackAt, kTrackSize);
  info.track[kTrackSize - 1] = '\0';
  *out = info;
  return true;
}
