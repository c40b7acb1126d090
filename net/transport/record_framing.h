// Record framing: every packet travels as u16 header length h, u16 payload length m (both
// little-endian), the h header bytes and the m payload bytes. An unreliable packet is one
// UDP datagram holding exactly one record; a reliable one is the same record in a TCP stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "net/transport/wire_status.h"

class ByteReader;
class ByteWriter;
class Packet;

// The longest record header a reader takes; no header this protocol writes comes near it.
constexpr uint32_t kMaxRecordHeaderSize = 16;
// The record's two length words.
constexpr uint32_t kRecordPrefixSize = 4;

// Appends the packet's record.
void WriteRecord(const Packet& packet, ByteWriter& out);
// Reads one record at the reader's position into `packet` (reset first): the header is
// taken only when h equals the packet's own header size, otherwise the fresh header stays.
// kTruncated when the bytes run out (the reader is then failed), kHeaderTooLong for h above
// kMaxRecordHeaderSize; `packet` is reset on any refusal.
WireStatus ReadRecord(ByteReader& in, Packet* packet);
// One UDP datagram: exactly one record, 4 + h + m equal to its length (kLengthMismatch
// otherwise, also when bytes are missing).
WireStatus ReadDatagram(std::span<const uint8_t> datagram, Packet* packet);
