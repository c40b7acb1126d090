// Control packets: each kind's payload round-trips through a record, and hostile payloads are
// refused with their reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/util/byte_io.h"
#include "net/transport/control_payloads.h"
#include "net/transport/packet.h"
#include "net/transport/record_framing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the control packet codecs from both sides: payloads are encoded, carried through a record
// and a datagram by ThroughDatagram, decoded and compared with the source, while malformed byte
// strings go straight to CheckControlPayload, which must name the reason. SampleDesc builds a
// description whose user data length the caller picks, and Valid builds an accepted payload that
// the refusal test then shortens, lengthens or patches. The tests share no state. Bytes patched by
// hand, the name at offset 4 and the user data length at offset 40, tie them to the encoded layout
// of SessionDesc, so a layout change must be followed here.
SessionDesc SampleDesc(uint8_t userData) {
  SessionDesc d;
  d.sessionNumber = 0x01020304;
  d.SetName("Saturday Night Oval");
  d.ownerBytes[0] = 7;
  d.ownerBytes[1] = 8;
  d.ownerBytes[2] = 9;
  d.maxNodes = 12;
  // The argument is a length, not a value: the parentheses make that many zero bytes, which are
  // then numbered from 0x40. At length 255 the cast wraps, so byte 192 is 0x40 + 0xC0 = 0x100,
  // stored as 0.
  Bytes data(userData);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x40 + i);
  d.SetUserData(data.data(), data.size());
  d.udpPort = 3397;
  d.address = 0xC0A80017;
  return d;
}

// Sends the payload as a control packet of `kind` through a datagram and gives back the
// payload the receiver sees.
Bytes ThroughDatagram(uint32_t kind, const Bytes& payload) {
  Packet out;
  // EXPECT is needed here because gtest's ASSERT macros return without a value, which does not
  // compile in a function returning Bytes. After a failure the caller therefore still gets
  // whatever was read.
  EXPECT_TRUE(SetControlHeader(&out, kind));
  out.AppendPayload(payload.data(), payload.size());
  ByteWriter w;
  WriteRecord(out, w);
  Packet in;
  EXPECT_EQ(ReadDatagram(w.Bytes(), &in), WireStatus::kOk);
  EXPECT_EQ(in.GetApplicationFlag(), 0u);
  EXPECT_EQ(in.GetKind(), kind);
  // Copied out because the local packet is gone on return. Callers hand the temporary straight to
  // a decoder, and it lives until that full expression ends.
  return Bytes(in.GetPayloadData(), in.GetPayloadData() + in.GetPayloadSize());
}

TEST(ControlHeaders, EachKindGoesWithItsReliableFlagChannelAndValue) {
  struct Row {
    uint32_t kind, reliable, channel, value;
  };
  // Columns are kind, reliable flag, channel and default value. Kinds 3 to 10 are reliable and the
  // others are not; 14 and 15 use channel 3, and 14 is the one whose default value is not 0xFFFF.
  // Plain numbers keep the table from moving along with the kControl constants.
  const Row rows[] = {{1, 0, 2, 0xFFFF}, {2, 0, 1, 0xFFFF},  {3, 1, 2, 0xFFFF},  {4, 1, 1, 0xFFFF},
                      {5, 1, 1, 0xFFFF}, {6, 1, 2, 0xFFFF},  {7, 1, 2, 0xFFFF},  {8, 1, 2, 0xFFFF},
                      {9, 1, 2, 0xFFFF}, {10, 1, 1, 0xFFFF}, {11, 0, 2, 0xFFFF}, {12, 0, 2, 0xFFFF},
                      {13, 0, 1, 0xFFFF}, {14, 0, 3, 500},   {15, 0, 3, 0xFFFF}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    Packet p;
    ASSERT_TRUE(SetControlHeader(&p, r.kind));
    EXPECT_EQ(p.GetApplicationFlag(), 0u);
    EXPECT_EQ(p.GetKind(), r.kind);
    EXPECT_EQ(p.GetReliableFlag(), r.reliable);
    EXPECT_EQ(p.GetChannel(), r.channel);
    EXPECT_EQ(p.GetValue(), r.value);
  }
  Packet p;
  // A value given by the caller replaces the 0xFFFF that kind 13 gets by default.
  EXPECT_TRUE(SetControlHeader(&p, kControlBundle, 1234));
  EXPECT_EQ(p.GetValue(), 1234u);
  // 0 and 16 lie just outside the kinds 1 to 15. The payload check refuses them by kind even with
  // nothing to read.
  EXPECT_FALSE(SetControlHeader(&p, 0));
  EXPECT_FALSE(SetControlHeader(&p, 16));
  EXPECT_EQ(CheckControlPayload(0, {}), WireStatus::kUnknownKind);
  EXPECT_EQ(CheckControlPayload(16, {}), WireStatus::kUnknownKind);
}

TEST(ControlPayloads, EveryKindRoundTripsThroughADatagram) {
  {
    SessionQuery q;
    // The step of 5 is odd, so the stored byte does not repeat within 256 positions and a shifted
    // copy would fail the comparison.
    for (size_t i = 0; i < sizeof q.startRecord; ++i) q.startRecord[i] = static_cast<uint8_t>(i * 5 + 3);
    q.time = 12.75f;
    ByteWriter w;
    EncodeSessionQuery(q, w);
    ASSERT_EQ(w.Size(), 52u);
    SessionQuery back;
    ASSERT_EQ(DecodeSessionQuery(ThroughDatagram(kControlSessionQuery, w.Bytes()), &back), WireStatus::kOk);
    EXPECT_EQ(back, q);
  }
  // No user data, the least, and the most a one-byte length can state.
  for (uint8_t n : {0, 1, 255}) {
    SCOPED_TRACE(static_cast<int>(n));
    SessionAnswer a{SampleDesc(n), 99.5f};
    ByteWriter w;
    EncodeSessionAnswer(a, w);
    // 47 fixed bytes, the user data, then the 4-byte time: 47 + 255 + 4 = 306 at the largest.
    ASSERT_EQ(w.Size(), 47u + n + 4u);
    SessionAnswer back;
    ASSERT_EQ(DecodeSessionAnswer(ThroughDatagram(kControlSessionAnswer, w.Bytes()), &back), WireStatus::kOk);
    EXPECT_EQ(back, a);
    // The description sent alone is the same encoding without the trailing time, so it is 4 bytes
    // shorter.
    ByteWriter d;
    EncodeSessionDescPayload(a.desc, d);
    ASSERT_EQ(d.Size(), 47u + n);
    SessionDesc desc;
    ASSERT_EQ(DecodeSessionDescPayload(ThroughDatagram(kControlSessionDesc, d.Bytes()), &desc), WireStatus::kOk);
    EXPECT_EQ(desc, a.desc);
  }
  // The last one has exactly 16 characters, the longest password that is not cut.
  for (const char* password : {"", "pit", "sixteen-letters!"}) {
    ByteWriter w;
    EncodePassword(password, w);
    // Starting from other text shows that decoding replaces the string, which matters most for the
    // empty password.
    std::string back = "stale";
    ASSERT_EQ(DecodePassword(ThroughDatagram(kControlPassword, w.Bytes()), &back), WireStatus::kOk);
    EXPECT_EQ(back, password);
  }
  {
    ByteWriter w;
    EncodeNodeId(0xBEEF, w);
    uint16_t v = 0;
    ASSERT_EQ(DecodeNodeId(ThroughDatagram(kControlNodeId, w.Bytes()), &v), WireStatus::kOk);
    EXPECT_EQ(v, 0xBEEF);
    ByteWriter r;
    EncodeRefusal(5, r);
    // v still holds 0xBEEF here, so the 5 can only come from this decode.
    ASSERT_EQ(DecodeRefusal(ThroughDatagram(kControlRefusal, r.Bytes()), &v), WireStatus::kOk);
    EXPECT_EQ(v, 5);
  }
  {
    const SocketAddress a = SocketAddress::Ipv4(0x0A000102, 3397);
    ByteWriter w;
    EncodeAddress(a, w);
    EXPECT_EQ(w.Bytes(), (Bytes{2, 0, 0x0D, 0x45, 10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
    SocketAddress back;
    ASSERT_EQ(DecodeAddress(ThroughDatagram(kControlAddress, w.Bytes()), &back), WireStatus::kOk);
    EXPECT_EQ(back, a);
    EXPECT_EQ(back.GetPort(), 3397);
    EXPECT_EQ(back.GetAddress(), 0x0A000102u);
  }
  EXPECT_EQ(CheckControlPayload(kControlLeave, ThroughDatagram(kControlLeave, {})), WireStatus::kOk);
  // The size_t braces matter: a loop over a braced list needs all its elements to have one type,
  // that of kMaxData.
  for (size_t n : {size_t{0}, size_t{3}, MemberRecord::kMaxData}) {
    MemberRecord m;
    m.data.resize(n);
    for (size_t i = 0; i < n; ++i) m.data[i] = static_cast<uint8_t>(i ^ 0x5A);
    m.status = 2;
    m.nodeId = 0x11223344;
    m.flag = 1;
    ByteWriter w;
    ASSERT_TRUE(EncodeMemberRecord(m, w));
    // Eleven bytes go with the data whatever its size, so an empty record takes 11, the least
    // length the refusal test accepts.
    ASSERT_EQ(w.Size(), n + 11);
    MemberRecord back;
    ASSERT_EQ(DecodeMemberRecord(ThroughDatagram(kControlMember, w.Bytes()), &back), WireStatus::kOk);
    EXPECT_EQ(back, m);
  }
  {
    ByteWriter w;
    EncodeRemoveNode(0xCAFEF00D, w);
    uint32_t v = 0;
    ASSERT_EQ(DecodeRemoveNode(ThroughDatagram(kControlRemoveNode, w.Bytes()), &v), WireStatus::kOk);
    EXPECT_EQ(v, 0xCAFEF00Du);
    ByteWriter t;
    EncodeTimeRequest(42, t);
    ASSERT_EQ(DecodeTimeRequest(ThroughDatagram(kControlTimeRequest, t.Bytes()), &v), WireStatus::kOk);
    EXPECT_EQ(v, 42u);
  }
  for (uint32_t kind : {kControlPingRequest, kControlPingReply}) {
    ByteWriter w;
    EncodePingTime(-3.125f, w);
    float t = 0;
    ASSERT_EQ(DecodePingTime(ThroughDatagram(kind, w.Bytes()), &t), WireStatus::kOk);
    // -3.125 has an exact binary form, so exact equality is a fair test; the same holds for the
    // other times used here.
    EXPECT_EQ(t, -3.125f);
  }
  for (size_t extra : {size_t{0}, size_t{1}, TimeReply::kMaxExtra}) {
    TimeReply r;
    r.requestNumber = 7;
    r.hostTime = 1234.0625;
    r.extra.assign(extra, 0xEE);
    ByteWriter w;
    ASSERT_TRUE(EncodeTimeReply(r, w));
    TimeReply back;
    ASSERT_EQ(DecodeTimeReply(ThroughDatagram(kControlTimeReply, w.Bytes()), &back), WireStatus::kOk);
    EXPECT_EQ(back, r);
  }
}

TEST(ControlPayloads, TextsFromTheWireAreCutAndTerminated) {
  // A session name that fills its field without a zero keeps 31 characters.
  ByteWriter w;
  SampleDesc(2).Encode(w);
  // Offset 4 skips the session number. Filling the whole field wipes the zero the encoder wrote,
  // so Decode has to supply one; no length changes, hence the status stays kOk.
  std::memset(w.Bytes().data() + 4, 'N', SessionDesc::kNameSize);
  SessionDesc d;
  ASSERT_EQ(SessionDesc::Decode(w.Bytes(), &d), WireStatus::kOk);
  EXPECT_EQ(std::string(d.name), std::string(31, 'N'));
  d.SetName(std::string(40, 'x').c_str());
  EXPECT_EQ(std::strlen(d.name), 31u);
  // Encoders keep to their limits.
  ByteWriter p;
  EncodePassword(std::string(20, 'p'), p);
  // 20 letters are cut to 16, and the terminator makes 17.
  EXPECT_EQ(p.Size(), 17u);
  MemberRecord big;
  big.data.resize(MemberRecord::kMaxData + 1);
  ByteWriter m;
  // A refused record must leave the writer untouched. The time reply below reuses this writer and
  // relies on that for its own size check.
  EXPECT_FALSE(EncodeMemberRecord(big, m));
  EXPECT_EQ(m.Size(), 0u);
  TimeReply r;
  r.extra.resize(TimeReply::kMaxExtra + 1);
  EXPECT_FALSE(EncodeTimeReply(r, m));
  EXPECT_EQ(m.Size(), 0u);
}

// Kinds without a case yield an empty payload. A kind added to the list of sized kinds needs a
// case here, since that loop steps back from the payload's end and would be undefined on an empty
// one.
Bytes Valid(uint32_t kind) {
  ByteWriter w;
  switch (kind) {
    case kControlSessionQuery: EncodeSessionQuery(SessionQuery(), w); break;
    case kControlSessionAnswer: EncodeSessionAnswer(SessionAnswer{SampleDesc(3), 1.0f}, w); break;
    case kControlNodeId: EncodeNodeId(1, w); break;
    case kControlRefusal: EncodeRefusal(3, w); break;
    case kControlAddress: EncodeAddress(SocketAddress::Ipv4(1, 2), w); break;
    case kControlRemoveNode: EncodeRemoveNode(1, w); break;
    case kControlSessionDesc: SampleDesc(3).Encode(w); break;
    case kControlPingRequest:
    case kControlPingReply: EncodePingTime(1.0f, w); break;
    case kControlTimeRequest: EncodeTimeRequest(1, w); break;
    case kControlTimeReply: EncodeTimeReply(TimeReply{1, 2.0, {1, 2, 3}}, w); break;
    default: break;
  }
  return w.Bytes();
}

TEST(ControlPayloads, HostilePayloadsAreRefusedWithTheirReason) {
  // Fixed-size kinds one byte short and one byte long; descriptions whose length byte
  // disagrees with the payload by one either way.
  const uint32_t sized[] = {kControlSessionQuery, kControlSessionAnswer, kControlNodeId,
                            kControlRefusal,      kControlAddress,       kControlRemoveNode,
                            kControlSessionDesc,  kControlPingRequest,   kControlPingReply,
                            kControlTimeRequest};
  for (uint32_t kind : sized) {
    SCOPED_TRACE(kind);
    Bytes ok = Valid(kind);
    EXPECT_EQ(CheckControlPayload(kind, ok), WireStatus::kOk);
    Bytes shorter(ok.begin(), ok.end() - 1);
    Bytes longer = ok;
    longer.push_back(0);
    // Only a refusal is asked for, because the reason differs by kind; exact reasons are checked
    // in the table further down.
    EXPECT_NE(CheckControlPayload(kind, shorter), WireStatus::kOk);
    EXPECT_NE(CheckControlPayload(kind, longer), WireStatus::kOk);
    EXPECT_NE(CheckControlPayload(kind, {}), WireStatus::kOk);
  }

  struct Bad {
    const char* what;
    uint32_t kind;
    Bytes payload;
    WireStatus status;
  };
  // Writes L low byte first into a zeroed record, with L and the real size chosen apart so that
  // they can disagree: 769 = 0x0301 becomes 01 03. The size must be at least 2, which is why the
  // one-byte case is written out by hand.
  auto member = [](uint16_t length, size_t size) {
    Bytes b(size, 0);
    b[0] = static_cast<uint8_t>(length);
    b[1] = static_cast<uint8_t>(length >> 8);
    return b;
  };
  Bytes descRunsPast = Valid(kControlSessionDesc);
  // With 3 bytes of user data the description takes 47 + 3 = 50; n = 200 would need 247.
  descRunsPast[40] = 200;  // n: far more data than follows
  Bytes answerRunsPast = Valid(kControlSessionAnswer);
  // The answer holds 47 + 3 + 4 = 54 bytes, and n = 4 asks for 55.
  answerRunsPast[40] = 4;  // one byte more than the answer holds
  Bytes descShortOfN = Valid(kControlSessionDesc);
  // n = 2 accounts for 49 of the 50 bytes; the one left over is refused as well.
  descShortOfN[40] = 2;
  Bytes timeReply255(12 + 255, 0);
  Bytes noZero = {'s', 'e', 'c', 'r', 'e', 't'};
  // Properly terminated but one character over the limit of 16, so the length and not the missing
  // zero is the reason.
  Bytes seventeen(17, 'a');
  seventeen.push_back(0);
  const Bad bad[] = {
      {"member L = 0", kControlMember, member(0, 20), WireStatus::kBadLength},
      {"member L = 10", kControlMember, member(10, 20), WireStatus::kBadLength},
      {"member L = payload + 1", kControlMember, member(21, 20), WireStatus::kBadLength},
      {"member of 769 bytes", kControlMember, member(769, 769), WireStatus::kTooLong},
      {"member of one byte", kControlMember, Bytes{11}, WireStatus::kTruncated},
      {"description n runs past", kControlSessionDesc, descRunsPast, WireStatus::kBadLength},
      {"description n leaves bytes", kControlSessionDesc, descShortOfN, WireStatus::kBadLength},
      {"answer n runs past", kControlSessionAnswer, answerRunsPast, WireStatus::kBadLength},
      {"description of 46 bytes", kControlSessionDesc, Bytes(46, 0), WireStatus::kBadSize},
      {"time reply with 255 extra", kControlTimeReply, timeReply255, WireStatus::kTooLong},
      {"time reply of 11 bytes", kControlTimeReply, Bytes(11, 0), WireStatus::kBadSize},
      {"password without terminator", kControlPassword, noZero, WireStatus::kNoTerminator},
      {"empty password payload", kControlPassword, {}, WireStatus::kNoTerminator},
      {"password of 17 characters", kControlPassword, seventeen, WireStatus::kTooLong},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(CheckControlPayload(b.kind, b.payload), b.status);
  }
  // The largest member record that fits the receiver's buffer is taken; bytes after the
  // record are not read.
  EXPECT_EQ(CheckControlPayload(kControlMember, member(768, 768)), WireStatus::kOk);
  // L = 11 is the smallest accepted, one above the refused 10; the 19 bytes behind it do no harm
  // to the status.
  EXPECT_EQ(CheckControlPayload(kControlMember, member(11, 30)), WireStatus::kOk);
}

}  // namespace
