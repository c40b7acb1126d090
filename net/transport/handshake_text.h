// The connection handshake's texts, sent as raw UDP datagrams outside the record format,
// each starting with the tag "<<DWWsock>> ":
//   request  tag "TCPReq" <application name>
//   refusal  tag "TCPDeny" <code> [" (" <host's application name> ")" for code 2]
//   offer    tag "TCPInfo" " <number> <a>.<b>.<c>.<d>:<port>"
// The parser takes exactly these forms and nothing after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct HandshakeText {
  static constexpr const char* kTag = "<<DWWsock>> ";
  // The application name field holds 32 bytes with its zero.
  static constexpr size_t kMaxApplicationName = 31;
  // The refusal code that carries the host's application name.
  static constexpr int32_t kDenyWrongApplication = 2;

  enum class Kind { kRequest, kDeny, kInfo };

  Kind kind = Kind::kRequest;
  // Request: the joining node's name; refusal with code 2: the host's. Cut at 31 characters.
  std::string applicationName;
  int32_t denyCode = 0;
  // Offer: the host's number and the address (host order) and port of its TCP listener.
  int32_t number = 0;
  uint32_t address = 0;
  uint16_t port = 0;

  static std::string FormatRequest(const std::string& applicationName);
  static std::string FormatDeny(int32_t code, const std::string& hostApplicationName);
  static std::string FormatInfo(int32_t number, uint32_t address, uint16_t port);
  // The handshake the datagram holds, or nothing when it is not exactly one of the forms.
  static std::optional<HandshakeText> Parse(std::span<const uint8_t> datagram);
  // True when the datagram starts with the tag (a handshake rather than a record).
  static bool HasTag(std::span<const uint8_t> datagram);
};
