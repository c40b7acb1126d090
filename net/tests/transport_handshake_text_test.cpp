// The handshake datagrams: the three forms round-trip, anything else is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "net/transport/handshake_text.h"

namespace {

// Pins the handshake text in both directions: the formatters are compared with literal strings,
// and the parser runs over a table of accepted and refused inputs, reached through ParseText. That
// helper passes a string's bytes with its full size, so embedded zeros reach the parser instead of
// ending the text. A refusal is an empty optional that carries no reason, so refused rows check
// only that nothing was returned.
std::optional<HandshakeText> ParseText(const std::string& text) {
  return HandshakeText::Parse(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(HandshakeText, FormsAreWrittenAsTheProtocolSpellsThem) {
  EXPECT_EQ(HandshakeText::FormatRequest("Vortrek 1.000"), "<<DWWsock>> TCPReqVortrek 1.000");
  EXPECT_EQ(HandshakeText::FormatDeny(2, "Vortrek 1.100"), "<<DWWsock>> TCPDeny2 (Vortrek 1.100)");
  // Code 4 carries no name, so the one passed in is dropped.
  EXPECT_EQ(HandshakeText::FormatDeny(4, "ignored"), "<<DWWsock>> TCPDeny4");
  EXPECT_EQ(HandshakeText::FormatInfo(17, 0xC0A80017, 3397), "<<DWWsock>> TCPInfo 17 192.168.0.23:3397");
  // 12 characters of tag with its space, 6 of TCPReq, and the name cut from 40 to 31 make 49.
  EXPECT_EQ(HandshakeText::FormatRequest(std::string(40, 'n')).size(), 12u + 6u + 31u);
}

TEST(HandshakeText, TheParserTakesExactlyTheThreeForms) {
  using Kind = HandshakeText::Kind;
  const std::string tag = "<<DWWsock>> ";
  const std::string name40(40, 'n');
  struct Case {
    std::string text;
    bool accepted;
    Kind kind;
    std::string name;
    int32_t code;    // deny code or info number
    uint32_t address;
    uint16_t port;
  };
  // Long names are cut to 31 characters, not refused, but a deny name still needs its closing
  // parenthesis. Limits are tried on both sides: ports 1 and 65535 against 0 and 70000, and
  // 2147483647 against one more. The request built with length 24 needs that length: 22
  // characters, the written zero and the literal's own terminator. Without it the string would
  // stop at 22 and be a valid request.
  const Case cases[] = {
      {tag + "TCPReqVortrek 1.000", true, Kind::kRequest, "Vortrek 1.000", 0, 0, 0},
      {tag + "TCPReq", true, Kind::kRequest, "", 0, 0, 0},
      {tag + "TCPReq" + name40, true, Kind::kRequest, std::string(31, 'n'), 0, 0, 0},
      {tag + "TCPDeny2 (Vortrek 1.100)", true, Kind::kDeny, "Vortrek 1.100", 2, 0, 0},
      {tag + "TCPDeny2 (" + name40 + ")", true, Kind::kDeny, std::string(31, 'n'), 2, 0, 0},
      {tag + "TCPDeny3", true, Kind::kDeny, "", 3, 0, 0},
      {tag + "TCPDeny4", true, Kind::kDeny, "", 4, 0, 0},
      {tag + "TCPInfo 17 192.168.0.23:3397", true, Kind::kInfo, "", 17, 0xC0A80017, 3397},
      {tag + "TCPInfo -2147483648 0.0.0.0:1", true, Kind::kInfo, "", INT32_MIN, 0, 1},
      {tag + "TCPInfo 2147483647 255.255.255.255:65535", true, Kind::kInfo, "", INT32_MAX, 0xFFFFFFFF, 65535},
      // Refused.
      {tag + "TCPInfo 1 256.0.0.1:80", false, Kind::kInfo, "", 0, 0, 0},
      {tag + "TCPInfo 1 1.2.3.4:0", false, Kind::kInfo, "", 0, 0, 0},
      {tag + "TCPInfo 1 1.2.3.4:70000", false, Kind::kInfo, "", 0, 0, 0},
      {tag + "TCPInfo 1 1.2.3.4", false, Kind::kInfo, "", 0, 0, 0},
      {tag + "TCPInfo 1 1.2.3.4 80", false, Kind::kInfo, "", 0, 0, 0},
      {tag + "TCPInfo 1 1.2.3.4:80x", false, Kind::kInfo, "", 0, 0, 0},
      {tag + "TCPInfo 1 1.2.3.4:80 ", false, Kind::kInfo, "", 0, 0, 0},
      {tag + "TCPInfo 2147483648 1.2.3.4:80", false, Kind::kInfo, "", 0, 0, 0},
      {tag + "TCPInfo 1 1.-2.3.4:80", false, Kind::kInfo, "", 0, 0, 0},
      {tag + "TCPInfo 1 1.2.3:80", false, Kind::kInfo, "", 0, 0, 0},
      {tag + "TCPInfo  1 1.2.3.4:80", false, Kind::kInfo, "", 0, 0, 0},
      {tag + "TCPInfo", false, Kind::kInfo, "", 0, 0, 0},
      {tag + "TCPDeny4 (Vortrek)", false, Kind::kDeny, "", 0, 0, 0},
      {tag + "TCPDeny2", false, Kind::kDeny, "", 0, 0, 0},
      {tag + "TCPDeny2 (Vortrek", false, Kind::kDeny, "", 0, 0, 0},
      {tag + "TCPDeny", false, Kind::kDeny, "", 0, 0, 0},
      {tag + "TCPDeny4\n", false, Kind::kDeny, "", 0, 0, 0},
      {std::string("<<DWWsock>> TCPReqname\0", 24), false, Kind::kRequest, "", 0, 0, 0},
      {"<<DWWSock>> TCPReqVortrek", false, Kind::kRequest, "", 0, 0, 0},
      {"<<DWWsock>>TCPReqVortrek", false, Kind::kRequest, "", 0, 0, 0},
      {tag + "TCPreqVortrek", false, Kind::kRequest, "", 0, 0, 0},
      {tag, false, Kind::kRequest, "", 0, 0, 0},
      {"", false, Kind::kRequest, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<HandshakeText> h = ParseText(c.text);
    // A mismatch ends the whole test, so later rows are not run; the trace shows which text
    // failed.
    ASSERT_EQ(h.has_value(), c.accepted);
    // In refused rows the columns after the accepted flag are fillers and are not compared.
    if (!h) continue;
    EXPECT_EQ(h->kind, c.kind);
    EXPECT_EQ(h->applicationName, c.name);
    // The code column serves two forms, so it is compared with the deny code here and with the
    // info number below. The name is compared for all forms and must be empty where the form has
    // none.
    if (c.kind == Kind::kDeny) {
      EXPECT_EQ(h->denyCode, c.code);
    }
    if (c.kind == Kind::kInfo) {
      EXPECT_EQ(h->number, c.code);
      EXPECT_EQ(h->address, c.address);
      EXPECT_EQ(h->port, c.port);
    }
  }
  // What the formatters write, the parser reads back.
  const std::optional<HandshakeText> info = ParseText(HandshakeText::FormatInfo(-5, 0x7F000001, 1));
  // Must stop the test on failure, since the lines below read through the optional.
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->number, -5);
  EXPECT_EQ(info->address, 0x7F000001u);
  EXPECT_EQ(info->port, 1);
}

}  // namespace
