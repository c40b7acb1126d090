// Random but valid Layer I and II frames, for decoder tests where no encoder exists.
#include <algorithm>
#include <random>

#include "audio/mpeg_tables.h"
#include "tools/lib/mpeg_writer.h"

namespace mpeg_tools {
namespace {

// Produces frames whose contents are random but whose structure follows the format. For each
// frame, FrameMaker writes the header, draws an allocation, lowers it until the frame's bit budget
// is met, and then writes side information, scale factors and samples through a BitWriter. The CRC
// is filled in last because it is computed from bits already written. One random generator serves
// all frames of a stream, so the order of the draws decides the output, and changing it changes
// what a given seed yields.
class BitWriter {
 public:
  explicit BitWriter(size_t bytes) : bytes_(bytes, 0) {}
  // Bits go in from the highest down, as MPEG streams expect. Beyond the end of the buffer nothing
  // is stored, but the position still advances.
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (pos_ / 8 < bytes_.size() && ((value >> i) & 1u)) bytes_[pos_ / 8] |= static_cast<uint8_t>(0x80u >> (pos_ % 8));
      ++pos_;
    }
  }
  size_t Position() const { return pos_; }
  int Bit(size_t at) const { return (bytes_[at / 8] >> (7 - at % 8)) & 1; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

// CRC-16 (polynomial 0x8005, start 0xFFFF) over the header's last 16 bits and the
// protected side information, written into the word behind the header.
void WriteCrc(BitWriter& w, size_t sideStart, size_t sideEnd) {
  uint32_t crc = 0xFFFF;
  auto feed = [&crc](int bit) {
    const int top = (crc >> 15) & 1;
    crc = (crc << 1) & 0xFFFF;
    if (top ^ bit) crc ^= 0x8005;
  };
  for (size_t i = 16; i < 32; ++i) feed(w.Bit(i));
  for (size_t i = sideStart; i < sideEnd; ++i) feed(w.Bit(i));
  std::vector<uint8_t>& b = w.Bytes();
  b[4] = static_cast<uint8_t>(crc >> 8);
  b[5] = static_cast<uint8_t>(crc & 0xFF);
}

struct RateCode {
  int id;
  int code;
};

// The id is 1 for the MPEG-1 rates and 0 for the half rates, and the code is the header's two-bit
// field. A rate that is not listed gets the codes of 44100.
RateCode CodeOfRate(int rate) {
  switch (rate) {
    case 48000: return {1, 1};
    case 32000: return {1, 2};
    case 22050: return {0, 0};
    case 24000: return {0, 1};
    case 16000: return {0, 2};
    default: return {1, 0};
  }
}

class FrameMaker {
 public:
  explicit FrameMaker(const RandomStreamOptions& o) : o_(o), rng_(o.seed) {
    rate_ = CodeOfRate(o.sampleRate);
    channels_ = o.mode == ChannelMode::kMono ? 1 : 2;
    // The table is flat, with 16 entries for each id and layer. Id 1, layer 2, index 14 gives (0 +
    // 2 - 1) * 16 + 14 = 30; with id 0 it is 78.
    const int row = ((rate_.id == 0 ? 3 : 0) + o.layer - 1) * 16 + o.bitRateIndex;
    kbps_ = mpeg::GetTables().bitRates[row];
  }

  void Append(std::vector<uint8_t>& out) {
    const int padding = Uniform(0, 1);
    const int bytes = o_.layer == 1 ? (12000 * kbps_ / o_.sampleRate + padding) * 4
                                    : 144000 * kbps_ / o_.sampleRate + padding;
    BitWriter w(static_cast<size_t>(bytes));
    w.Put(0xFFF, 12);
    w.Put(static_cast<uint32_t>(rate_.id), 1);
    w.Put(static_cast<uint32_t>(4 - o_.layer), 2);
    // The protection bit is inverted, so 0 announces a CRC.
    w.Put(o_.crc ? 0 : 1, 1);
    w.Put(static_cast<uint32_t>(o_.bitRateIndex), 4);
    w.Put(static_cast<uint32_t>(rate_.code), 2);
    w.Put(static_cast<uint32_t>(padding), 1);
    w.Put(0, 1);
    w.Put(static_cast<uint32_t>(o_.mode), 2);
    w.Put(static_cast<uint32_t>(o_.modeExtension), 2);
    w.Put(0, 4);  // copyright, original, emphasis
    // Holds the place of the CRC, bytes 4 and 5, which WriteCrc overwrites later.
    if (o_.crc) w.Put(0, 16);
    // An unpadded 626-byte frame without a CRC leaves 5008 - 32 = 4976 bits. What the layer does
    // not use stays zero, as the buffer starts out cleared.
    const long budget = bytes * 8L - static_cast<long>(w.Position());
    if (o_.layer == 1) Layer1(w, budget);
    else Layer2(w, budget);
    out.insert(out.end(), w.Bytes().begin(), w.Bytes().end());
  }

 private:
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // From this subband on, both channels share one allocation and one set of samples. Outside joint
  // stereo the bound equals the limit, so nothing is shared.
  int Bound(int limit) const {
    if (channels_ == 2 && o_.mode == ChannelMode::kJointStereo) {
      return std::min(limit, (o_.modeExtension + 1) * 4);
    }
    return limit;
  }
  // Scale factors between -24 dB and the quietest keep the sum of 32 subbands mostly
  // below full scale.
  int ScaleFactor() { return Uniform(12, 62); }

  void Layer1(BitWriter& w, long budget) {
    const int bound = Bound(32);
    int alloc[2][32] = {};
    for (int sb = 0; sb < 32; ++sb) {
      for (int ch = 0; ch < channels_; ++ch) {
        // About a quarter of the subbands start silent. Code 15 is forbidden in Layer I, so the
        // draw ends at 14.
        alloc[ch][sb] = Uniform(0, 3) == 0 ? 0 : Uniform(1, 14);
        if (sb >= bound && ch == 1) alloc[1][sb] = alloc[0][sb];
      }
    }
    // Must count exactly what is written below: the allocations, 6 bits per scale factor and 12
    // samples of code + 1 bits. Any difference would let the frame outgrow its budget.
    auto cost = [&] {
      long bits = 0;
      for (int sb = 0; sb < 32; ++sb) {
        bits += sb < bound ? 4L * channels_ : 4;
        for (int ch = 0; ch < channels_; ++ch) {
          if (alloc[ch][sb] == 0) continue;
          bits += 6;
          if (sb < bound || ch == 0) bits += 12L * (alloc[ch][sb] + 1);
        }
      }
      return bits;
    };
    while (cost() > budget) {
      const int sb = Uniform(0, 31);
      const int ch = sb >= bound ? 0 : Uniform(0, channels_ - 1);
      if (alloc[ch][sb] == 0) continue;
      --alloc[ch][sb];
      // The second channel follows in shared subbands, since only channel 0 is written there but
      // both are consulted for scale factors.
      if (sb >= bound && channels_ == 2) alloc[1][sb] = alloc[0][sb];
    }
    const size_t sideStart = w.Position();
    for (int sb = 0; sb < 32; ++sb) {
      for (int ch = 0; ch < (sb < bound ? channels_ : 1); ++ch) w.Put(static_cast<uint32_t>(alloc[ch][sb]), 4);
    }
    const size_t sideEnd = w.Position();
    for (int sb = 0; sb < 32; ++sb) {
      for (int ch = 0; ch < channels_; ++ch) {
        if (alloc[ch][sb] != 0) w.Put(static_cast<uint32_t>(ScaleFactor()), 6);
      }
    }
    for (int round = 0; round < 12; ++round) {
      for (int sb = 0; sb < 32; ++sb) {
        for (int ch = 0; ch < (sb < bound ? channels_ : 1); ++ch) {
          const int bits = alloc[ch][sb] + 1;
          // The code of all ones is forbidden for a sample: with 3 bits the draw covers 0 to 6 and
          // leaves out 7.
          if (alloc[ch][sb] != 0) w.Put(static_cast<uint32_t>(Uniform(0, (1 << bits) - 2)), bits);
        }
      }
    }
    if (o_.crc) WriteCrc(w, sideStart, sideEnd);
  }

  void Layer2(BitWriter& w, long budget) {
    const mpeg::Tables& t = mpeg::GetTables();
    // The half rates use one fixed table. Otherwise the row comes from rate and channel count, so
    // 48000 Hz mono takes row 1 * 2 + 1 = 3.
    const int table = rate_.id == 0 ? 4 : t.allocSelect[rate_.code * 2 + (channels_ == 1 ? 1 : 0)][o_.bitRateIndex];
    const mpeg::AllocTable& at = t.alloc[table];
    const int limit = at.sbLimit;
    const int bound = Bound(limit);
    int alloc[2][32] = {};
    int select[2][32] = {};
    for (int sb = 0; sb < limit; ++sb) {
      const int width = at.rows[sb][0].bits;
      for (int ch = 0; ch < channels_; ++ch) {
        alloc[ch][sb] = Uniform(0, 3) == 0 ? 0 : Uniform(1, (1 << width) - 1);
        select[ch][sb] = Uniform(0, 3);
        if (sb >= bound && ch == 1) alloc[1][sb] = alloc[0][sb];
      }
    }
    // Scale factor bits for each selection code: 18, 12 or 6 bits carry three, two or one factors
    // of 6 bits.
    static const int kScaleBits[4] = {18, 12, 6, 12};
    auto cost = [&] {
      long bits = 0;
      for (int sb = 0; sb < limit; ++sb) {
        bits += static_cast<long>(at.rows[sb][0].bits) * (sb < bound ? channels_ : 1);
        for (int ch = 0; ch < channels_; ++ch) {
          const int a = alloc[ch][sb];
          if (a == 0) continue;
          bits += 2 + kScaleBits[select[ch][sb]];
          const mpeg::AllocEntry e = at.rows[sb][a];
          // A positive d marks grouping, where one code of e.bits holds three samples; otherwise
          // each of the three has its own. Either way this repeats for 12 granules.
          if (sb < bound || ch == 0) bits += 12L * (e.d > 0 ? e.bits : 3 * e.bits);
        }
      }
      return bits;
    };
    while (cost() > budget) {
      const int sb = Uniform(0, limit - 1);
      const int ch = sb >= bound ? 0 : Uniform(0, channels_ - 1);
      if (alloc[ch][sb] == 0) continue;
      --alloc[ch][sb];
      if (sb >= bound && channels_ == 2) alloc[1][sb] = alloc[0][sb];
    }
    const size_t sideStart = w.Position();
    for (int sb = 0; sb < limit; ++sb) {
      for (int ch = 0; ch < (sb < bound ? channels_ : 1); ++ch) {
        w.Put(static_cast<uint32_t>(alloc[ch][sb]), at.rows[sb][0].bits);
      }
    }
    for (int sb = 0; sb < limit; ++sb) {
      for (int ch = 0; ch < channels_; ++ch) {
        if (alloc[ch][sb] != 0) w.Put(static_cast<uint32_t>(select[ch][sb]), 2);
      }
    }
    // The selection codes belong to the protected side information in Layer II, so the end is
    // taken after them and before the scale factors.
    const size_t sideEnd = w.Position();
    for (int sb = 0; sb < limit; ++sb) {
      for (int ch = 0; ch < channels_; ++ch) {
        if (alloc[ch][sb] == 0) continue;
        const int count = kScaleBits[select[ch][sb]] / 6;
        for (int i = 0; i < count; ++i) w.Put(static_cast<uint32_t>(ScaleFactor()), 6);
      }
    }
    for (int granule = 0; granule < 12; ++granule) {
      for (int sb = 0; sb < limit; ++sb) {
        for (int ch = 0; ch < (sb < bound ? channels_ : 1); ++ch) {
          const int a = alloc[ch][sb];
          if (a == 0) continue;
          const mpeg::AllocEntry e = at.rows[sb][a];
          if (e.d > 0) {
            // Three samples of d steps combine into one code: for d = 3 there are 27 combinations,
            // 0 to 26.
            w.Put(static_cast<uint32_t>(Uniform(0, e.d * e.d * e.d - 1)), e.bits);
          } else {
            for (int i = 0; i < 3; ++i) w.Put(static_cast<uint32_t>(Uniform(0, (1 << e.bits) - 2)), e.bits);
          }
        }
      }
    }
    if (o_.crc) WriteCrc(w, sideStart, sideEnd);
  }

  RandomStreamOptions o_;
  std::mt19937 rng_;
  RateCode rate_{};
  int channels_ = 2;
  int kbps_ = 0;
};

}  // namespace

std::vector<uint8_t> WriteRandomStream(const RandomStreamOptions& options) {
  std::vector<uint8_t> out;
  FrameMaker maker(options);
  for (int i = 0; i < options.frames; ++i) maker.Append(out);
  return out;
}

}  // namespace mpeg_tools
