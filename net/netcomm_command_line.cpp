// NetComm's command line: autohost, autojoin, the game's name and password, the network
// player name and the maximum players.
//
// The line is the program's arguments joined with blanks, an argument that holds a blank
// standing in double quotes (JoinCommandLine). It is split back into arguments, and a switch
// is an argument of its own: a game name or password that holds "+host" or "+connect x:1"
// never switches a mode on, because the value is taken as the argument after its switch.
#include "net/netcomm_command_line.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/netcomm.h"
#include "net/netcomm_impl.h"
#include "player/plrfile.h"

namespace {

constexpr size_t kPlayerNameLength = 30;
// Ports an autojoin address may not name: the profile's own port takes their place.
constexpr long kUnsetPort = 0;
constexpr long kReservedPort = 6500;
constexpr long kHighestPort = 65535;


// The value cut to `length` characters once its double quotes are gone.
std::string StoredValue(const std::string& value, size_t length) { return RemoveDoubleQuotes(value).substr(0, length); }

// A whole decimal number, optionally signed; a number beyond the range of long reads as
// LONG_MIN or LONG_MAX (it is clamped afterwards anyway). False for anything else.
bool ReadNumber(const std::string& text, long* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0') return false;
  // strtol skips leading white space: the text must start with the number itself.
  if (text[0] != '-' && text[0] != '+' && (text[0] < '0' || text[0] > '9')) return false;
  *out = n;
  return true;
}

}  // namespace

// The arguments of a joined command line. An argument that starts with a double quote runs
// to the next double quote (to the end of the line when none follows), without the quotes;
// any other runs to the next blank, a double quote inside it included.
std::vector<std::string> SplitArguments(const char* line) {
  std::vector<std::string> arguments;
  const char* p = line;
  while (*p != '\0') {
    while (*p == ' ') ++p;
    if (*p == '\0') break;
    const char* start = p;
    if (*p == '"') {
      start = ++p;
      while (*p != '\0' && *p != '"') ++p;
      arguments.emplace_back(start, p);
      if (*p == '"') ++p;
    } else {
      while (*p != '\0' && *p != ' ') ++p;
      arguments.emplace_back(start, p);
    }
  }
  return arguments;
}

std::string RemoveDoubleQuotes(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '"') out += c;
  }
  return out;
}

// What the line sets is traced at level 2; a switch that cannot take effect is an error
// (level 1), so that the player who asked for it sees why.
void NetComm::ParseCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return;
  Impl& s = *impl_;
  NETCOMM_TRACE(2, "NetComm checking command line: \"%s\"", commandLine);
  const std::vector<std::string> arguments = SplitArguments(commandLine);
  // A switch given twice keeps its first value.
  bool havePassword = false, haveAddress = false, haveGameName = false, haveName = false, haveMaxPlayers = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "+host") {
      s.autoHost = true;
      NETCOMM_TRACE(2, "NetComm activated autohost mode");
      continue;
    }
    if (a == "+dedicated") {
      s.startedAsServer = true;
      continue;
    }
    const bool takesValue =
        a == "+password" || a == "+connect" || a == "+gamename" || a == "+name" || a == "+maxplayers";
    // A switch at the end of the line has no value and sets nothing.
    if (!takesValue || i + 1 >= arguments.size()) continue;
    const std::string& value = arguments[++i];
    if (a == "+password") {
      if (havePassword) continue;
      havePassword = true;
      s.gamePassword = StoredValue(value, Impl::kPasswordLength);
      if (!s.gamePassword.empty()) NETCOMM_TRACE(2, "Setting Game Password to: \"%s\"", s.gamePassword.c_str());
    } else if (a == "+gamename") {
      if (haveGameName) continue;
      haveGameName = true;
      s.gameName = StoredValue(value, Impl::kGameNameLength);
      if (!s.gameName.empty()) NETCOMM_TRACE(2, "Setting Game Name to: \"%s\"", s.gameName.c_str());
    } else if (a == "+name") {
      if (haveName) continue;
      haveName = true;
      s.playerName = StoredValue(value, kPlayerNameLength);
      if (!s.playerName.empty()) NETCOMM_TRACE(2, "NetComm set network name to \"%s\"", s.playerName.c_str());
    } else if (a == "+maxplayers") {
      if (haveMaxPlayers) continue;
      long n = 0;
      if (!ReadNumber(value, &n)) {
        NETCOMM_TRACE(1, "NetComm ignored the maximum players \"%s\": not a number", value.c_str());
        continue;
      }
      haveMaxPlayers = true;
      s.commandLineMaxPlayers = static_cast<int>(n < kMinPlayers ? kMinPlayers : n > kMaxPlayers ? kMaxPlayers : n);
      NETCOMM_TRACE(2, "NetComm set maximum players to %d", s.commandLineMaxPlayers);
    } else if (a == "+connect") {
      if (haveAddress) continue;
      haveAddress = true;
      std::string address = value.substr(0, Impl::kAddressLength);
      const size_t colon = address.rfind(':');
      if (colon == std::string::npos || colon + 1 == address.size()) {
        NETCOMM_TRACE(1, "No port specified for autojoin, will not enable the feature");
        continue;
      }
      const std::string portText = address.substr(colon + 1);
      long port = 0;
      if (portText.find_first_not_of("0123456789") != std::string::npos || !ReadNumber(portText, &port) ||
          port > kHighestPort) {
        NETCOMM_TRACE(1, "Autojoin address \"%s\" has no valid port, will not enable the feature", address.c_str());
        continue;
      }
      if (port == kUnsetPort || port == kReservedPort) {
        const int own = GetPlayerFile().multiplayer.portStart.Get();
        NETCOMM_TRACE(2, "*** Autojoin address specified port 0 (or other reserved port), assigning plrfile port of %d",
                      own);
        address = address.substr(0, colon + 1) + std::to_string(own);
        NETCOMM_TRACE(2, "*** New address string = \"%s\"", address.c_str());
      }
      s.joinAddress = address;
      s.autoJoin = true;
      NETCOMM_TRACE(2, "NetComm activated autojoin mode");
    }
  }
}
