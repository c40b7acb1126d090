// Fuzzes what peers hand a NetComm about themselves: player data as the library's member
// slot delivers it (any index, node, bytes and length) and the session description's user
// data as GetSessionInfo reads it. Nothing may read past the bytes, crash, or leave a text
// unterminated.
//
// Input: [kind byte][index byte][node byte][length byte][length bytes], repeated. Kind bit 0
// picks the description (else member data); bit 1 asks for the node's record afterwards.
#include <cstdint>
#include <cstring>
#include <memory>

#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/netcomm_memory_link.h"
#include "net/player_info.h"
#include "net/transport/session_desc.h"
#include "net/transport/transport_event_sink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NetComm* net = [] {
    auto* n = new NetComm();
    auto link = std::make_unique<FixedNetLink>();
    link->state = NetLink::kStateHosting;
    link->nodeId = 0;
    n->UseLink(std::move(link));
    n->Enter();
    return n;
  }();
  size_t at = 0;
  while (at + 4 <= size) {
    const uint8_t kind = data[at];
    const uint32_t index = data[at + 1];
    const uint32_t node = data[at + 2];
    const size_t length = data[at + 3];
    at += 4;
    const size_t n = length <= size - at ? length : size - at;
    const uint8_t* bytes = data + at;
    at += n;
    if ((kind & 1) != 0) {
      // The description's user data: a fresh link each time keeps the state small.
      auto fresh = std::make_unique<FixedNetLink>();
      fresh->state = NetLink::kStateHosting;
      fresh->nodeId = 0;
      fresh->hasDesc = true;
      fresh->desc.SetUserData(bytes, n);
      net->UseLink(std::move(fresh));
      net->Enter();
      SessionInfo info;
      if (net->GetSessionInfo(&info) &&
          (strnlen(info.hostName, sizeof info.hostName) == sizeof info.hostName ||
           strnlen(info.track, sizeof info.track) == sizeof info.track || info.maxPlayers > NetComm::kMaxPlayers)) {
        __builtin_trap();
      }
    } else {
      net->GetEventSink().OnMemberData(index, node, n > 0 ? bytes : nullptr, n);
    }
    if ((kind & 2) != 0) {
      PlayerInfo p;
      if (net->FindPlayer(static_cast<int32_t>(node), &p) &&
          (strnlen(p.name, sizeof p.name) == sizeof p.name || p.slot < -1 || p.slot > 9)) {
        __builtin_trap();
      }
      (void)net->GetSlotPlayerState(static_cast<int>(index % 12));
    }
  }
  return 0;
}
