// Rebuilding the packets of a bundle.
#include "net/transport/bundle_reader.h"

#include "net/transport/packet.h"

// Checks both length bytes of the entry at pos_ against the bytes left before touching the packet,
// then steps pos_ past the entry; once the status turns bad, later calls return false at once.
bool BundleReader::Next(Packet* packet) {
  if (status_ != WireStatus::kOk || pos_ >= bundle_.size()) return false;
  const size_t left = bundle_.size() - pos_;
  const uint8_t* p = bundle_.data() + pos_;
  const size_t h = p[0];
  // The left-hand test has to come first: it proves that p[1 + h] lies inside the bundle. With h =
  // 2 and m = 3 an entry takes 7 bytes.
  if (1 + h + 1 > left || 1 + h + 1 + p[1 + h] > left) {
    status_ = WireStatus::kTruncated;
    return false;
  }
  const size_t m = p[1 + h];
  packet->ResetForRead();
  packet->SetHeaderBytes(p + 1, h);
  packet->AppendPayload(p + 2 + h, m);
  packet->SetSender(sender_);
  pos_ += 2 + h + m;
  ++count_;
  return true;
}
