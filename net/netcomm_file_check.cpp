// The file check between peers: each peer sums its car's vehicle file, the tracks'
// "terrain.ini" and its track's ".gdb" under a seed of its own and sends the sums (type 36);
// every receiver sums its own copies with the sender's seed and reports each difference.
// docs/network-protocol.md gives the payload.
#include <cstdio>
#include <cstring>

#include "engine/util/ascii.h"
#include "engine/util/file_names.h"
#include "net/netcomm.h"
#include "net/netcomm_impl.h"
#include "net/netcomm_messages.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "shell/message_log.h"
#include "shell/vidman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_list.h"

namespace netcomm_check {

constexpr int kSumCount = 3;
constexpr int kSeedOffset = 12;
constexpr int kNameOffset = 16;
// The vehicle file's name and its terminator fill the rest of the payload at most.
constexpr size_t kMaxName = EventRecord::kPayloadCapacity - kNameOffset - 1;
// Seeded moduli never fall below this, so no seed gives a short cycle of weights.
constexpr uint32_t kModulusBase = 128;
constexpr uint32_t kModulusBits = 0x7F;
constexpr int kReportLevel = 1;
constexpr const char* kTerrainFile = "terrain.ini";

const NetComm::CheckedFile kKinds[kSumCount] = {NetComm::CheckedFile::kVehicle, NetComm::CheckedFile::kTerrain,
                                                NetComm::CheckedFile::kTrackDatabase};

// A name a peer sent is looked up, never joined to a folder: only a plain file name passes.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

std::string BaseName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The game's own copies: the vehicle file the car list holds under that name, the tracks'
// "terrain.ini" and the current scene's ".gdb".
std::string GameFile(NetComm::CheckedFile kind, const std::string& vehicleFile) {
  switch (kind) {
    case NetComm::CheckedFile::kVehicle: {
      const VehicleList& list = GetVehicleList();
      for (int i = 0; i < list.GetCount(); ++i) {
        const VehicleDefinition* d = list.GetDefinition(i);
        if (d != nullptr && AsciiEqualNoCase(d->fileName, vehicleFile.c_str())) return d->filePath;
      }
      return std::string();
    }
    case NetComm::CheckedFile::kTerrain: {
      char path[512];
      GetTerrainIniPath(path, sizeof path);
      return path;
    }
    case NetComm::CheckedFile::kTrackDatabase: {
      const SceneEntry* scene = GetSceneList().GetCurrent();
      return scene != nullptr && scene->path[0] != '\0' ? std::string(scene->path) + ".gdb" : std::string();
    }
  }
  return std::string();
}

}  // namespace netcomm_check

bool NetComm::SeededChecksum(const char* path, uint32_t seed, uint32_t* sum) {
  const auto modulus = static_cast<uint8_t>(netcomm_check::kModulusBase + (seed & netcomm_check::kModulusBits));
  const auto startWeight = static_cast<uint8_t>((seed >> 8) & 0xFFu);
  return FileChecksum(path, modulus, startWeight, sum);
}

void NetComm::Impl::TakeNewFileCheckSeed() {
  if (nextSeedForTest) {
    fileCheckSeed = *nextSeedForTest;
    nextSeedForTest.reset();
    return;
  }
  // A stream of its own: the simulation's seeded draws stay the same with or without a check.
  fileCheckSeed = static_cast<uint32_t>(seedStream());
}

std::string NetComm::Impl::ResolveFile(CheckedFile kind, const std::string& vehicleFile) const {
  return fileResolver ? fileResolver(kind, vehicleFile) : netcomm_check::GameFile(kind, vehicleFile);
}

bool NetComm::SendFileCheck() {
  Impl& s = *impl_;
  if (IsDedicatedServer() || !IsNetworkGame()) return false;
  const int slot = IsHost() ? 0 : s.OwnSlot();
  if (slot < 0) return false;
  char name[PlayerInfo::kTextSize * 4] = {};
  GetPlayerFile().GetVehicleFileName(name, sizeof name);
  const size_t length = strnlen(name, netcomm_check::kMaxName);
  EventRecord check;
  check.SetHeader(netmsg::kClassControl, netmsg::kFileCheck, static_cast<int>(netcomm_check::kNameOffset + length + 1),
                  slot, static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
  for (int i = 0; i < netcomm_check::kSumCount; ++i) {
    uint32_t sum = 0;
    const std::string path = s.ResolveFile(netcomm_check::kKinds[i], name);
    SeededChecksum(path.c_str(), s.fileCheckSeed, &sum);
    check.SetU32(4 * i, sum);
  }
  check.SetU32(netcomm_check::kSeedOffset, s.fileCheckSeed);
  std::memcpy(check.Bytes() + EventRecord::kPayloadOffset + netcomm_check::kNameOffset, name, length);
  // A client's check goes to the host, which relays it to the other players.
  const int32_t to = IsHost() ? Impl::kNoNode : static_cast<int32_t>(NetLink::kHostNode);
  return SendMessage(check, netmsg::kDeliveryGuaranteed, to, netmsg::kNoTimeToLive);
}

void NetComm::Impl::HandleFileCheck(const EventRecord& record) {
  const int sender = record.GetSubIndex();
  if (sender < 0 || sender >= kPlayers || playerNodes[sender] == kNoNode) return;
  // A peer's own check may come back through the host's relay.
  if (playerNodes[sender] == static_cast<int32_t>(localNodeId)) return;
  const int size = record.GetSize();
  if (size <= netcomm_check::kNameOffset) return;
  const auto* text = reinterpret_cast<const char*>(record.Payload() + netcomm_check::kNameOffset);
  const std::string vehicleFile(text, strnlen(text, static_cast<size_t>(size - netcomm_check::kNameOffset)));
  const uint32_t seed = record.GetU32(netcomm_check::kSeedOffset);
  const std::string player = players[sender].name.empty() ? "?" : players[sender].name;
  for (int i = 0; i < netcomm_check::kSumCount; ++i) {
    const CheckedFile kind = netcomm_check::kKinds[i];
    const bool vehicle = kind == CheckedFile::kVehicle;
    std::string path;
    if (!vehicle || netcomm_check::IsPlainFileName(vehicleFile)) path = ResolveFile(kind, vehicleFile);
    uint32_t mine = 0;
    const uint32_t theirs = record.GetU32(4 * i);
    // A file missing here is a difference too, unless the sender had none either: a missing
    // file sums to 0 on both sides.
    const bool found = !path.empty() && SeededChecksum(path.c_str(), seed, &mine);
    if (found ? mine == theirs : theirs == 0) continue;
    std::string shown = vehicleFile;
    if (kind == CheckedFile::kTerrain) shown = netcomm_check::kTerrainFile;
    if (kind == CheckedFile::kTrackDatabase) shown = path.empty() ? ".gdb" : netcomm_check::BaseName(path);
    char line[EventRecord::kPayloadCapacity];
    std::snprintf(line, sizeof line, "%s \"%s\" %s", player.c_str(), shown.c_str(), "mismatch");
    NETCOMM_TRACE(1, "NetComm file check: %s", line);
    fileCheckReports.push_back(line);
    // A peer sending checks over and over must not grow the list without end.
    if (fileCheckReports.size() > kPendingChatLines) fileCheckReports.erase(fileCheckReports.begin());
    GetMessageLog().AddMessage(line, netcomm_check::kReportLevel);
    owner->SendChatMessage(line);
  }
}

void NetComm::SetFileResolver(FileResolver resolver) { impl_->fileResolver = std::move(resolver); }
uint32_t NetComm::GetFileCheckSeed() const { return impl_->fileCheckSeed; }
void NetComm::SetFileCheckSeedForTest(uint32_t seed) { impl_->nextSeedForTest = seed; }
const std::vector<std::string>& NetComm::GetFileCheckReports() const { return impl_->fileCheckReports; }
