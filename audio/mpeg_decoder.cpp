// The decoder record and frame headers.
#include "audio/mpeg_decoder.h"

#include <cstring>

#include "audio/audio_assert.h"
#include "audio/mpeg_tables.h"

int CMpegBase::ProcessHeader(uint32_t header) {
  if ((header >> 20) != 0xFFFu) return -1;
  // Refused silently besides a missing sync: the reserved layer code, the reserved
  // sample-rate code (its frames can outgrow the frame buffer) and bit-rate index 15.
  const uint32_t layerCode = (header >> 17) & 3u;
  const uint32_t rateCode = (header >> 10) & 3u;
  const uint32_t bitRateIndex = (header >> 12) & 15u;
  // Tested before any field is written, so a header refused here leaves the previous values in
  // place.
  if (layerCode == 0 || rateCode == 3 || bitRateIndex == 15) return -1;

  // The code counts down: 3 is Layer I, 2 is Layer II and 1 is Layer III.
  nLayer = static_cast<uint8_t>(4 - layerCode);
  bPadding = (header >> 9) & 1u;
  nMode = (header >> 6) & 3u;
  nModeExt = (header >> 4) & 3u;
  bProtection = (header >> 16) & 1u;
  bCopyright = (header >> 3) & 1u;
  bId = (header >> 19) & 1u;
  nBitRateIndex = static_cast<uint8_t>(bitRateIndex);
  bOriginal = (header >> 2) & 1u;
  bLsf = bId == 0 ? 1 : 0;
  bMpeg25 = 0;

  const mpeg::Tables& tables = mpeg::GetTables();
  nSampleRateIndex = static_cast<uint8_t>(rateCode + 3 * bLsf);
  nSampleRate = tables.sampleRates[nSampleRateIndex];
  cChannels = nMode == 3 ? 1 : 2;
  cSamplesPerStep = cChannels * 32;
  // Index 0 is free format, which names no rate to compute a frame length from.
  if (nBitRateIndex == 0) {
    return AUDIO_ASSERT_FAILED("CMpegBase::ProcessHeader() : bad bit rate, returning fail");
  }
  // Each row holds 16 rates, with the three layers of the lower sample rates after the first three
  // rows. Layer II with bLsf set is row 4, so index 8 reads entry 72.
  nBitRate = tables.bitRates[(bLsf * 3 + nLayer - 1) * 16 + nBitRateIndex];
  if (nLayer == 1) {
    cFrameSize = (12000 * nBitRate / nSampleRate + bPadding) * 4 - 4;
  } else {
    // Padding is a single byte here. 128 kbit/s at 44100 Hz gives 417 bytes unpadded, 413 of them
    // after the header.
    cFrameSize = 144000 * nBitRate / nSampleRate + bPadding - 4;
  }
  return 0;
}

void CMpegBase::ResetSynthesis() {
  if (mpeg::MmxPresent()) {
    std::memset(history.i, 0, sizeof history.i);
  } else {
    std::memset(history.f, 0, sizeof history.f);
  }
  // Each synthesis step lowers the phase before using it, so the first step after a reset works at
  // phase 0.
  nPhase = 1;
}

void CMpegBase::ResetForOpen() {
  ResetSynthesis();
  cPcmFrameBytes = cChannels * (nLayer == 1 ? 768 : 2304);
  cPcmStepBytes = cPcmFrameBytes;
  // A position at the end marks pcmFrame as used up, which makes the first Read decode instead of
  // handing out old PCM.
  nPcmBufferPos = cPcmStepBytes;
  nBitPos = 0;
  nNextFramePos = 0;
  cFramesDecoded = 0;
}

int CMpegBase::Open(uint32_t header, int32_t /*length*/) {
  if (bOpen) Close();
  bOpen = 1;
  // With a buffer still attached, GetHeader would parse that instead of the header word just
  // given.
  pFrameData = nullptr;
  nFrameBytes = 0;
  nReadLimit = 0;
  nFirstHeader = header;
  if (GetHeader() != 0) return AUDIO_ASSERT_FAILED("CMpegBase::Open GetHeader() failed");
  ResetForOpen();
  return 0;
}

int CMpegBase::Close() {
  bOpen = 0;
  nFirstHeader = 0;
  return 0;
}

// A size of zero or less counts as empty. Only the stream position rewinds; synthesis history and
// PCM left over in pcmFrame stay as they are.
void CMpegBase::AttachMemory(const uint8_t* data, int32_t size) {
  pFrameData = data;
  nFrameBytes = data != nullptr && size > 0 ? size : 0;
  nReadLimit = 0;
  nBitPos = 0;
  nNextFramePos = 0;
}

int CMpegBase::GetHeader() {
  uint32_t header = nFirstHeader;
  if (pFrameData != nullptr) {
    if (nFrameBytes < 4) return 1;
    header = (uint32_t{pFrameData[0]} << 24) | (uint32_t{pFrameData[1]} << 16) |
             (uint32_t{pFrameData[2]} << 8) | pFrameData[3];
  }
  return ProcessHeader(header) == 0 ? 0 : 1;
}

// A failed call leaves nNextFramePos alone, so the next call tries the same place again and the
// end of the buffer keeps failing.
int CMpegBase::DecodeHeader() {
  if (pFrameData == nullptr) {
    if (ProcessHeader(nFirstHeader) != 0) return -1;
    nBitPos = 32;
    nNextFramePos = nBitPos + 8 * cFrameSize;
    return 0;
  }
  // The next header and its whole body must lie inside the buffer.
  if (nNextFramePos < 0 || nNextFramePos / 8 + 4 > nFrameBytes) return -1;
  nBitPos = nNextFramePos;
  // The limit may still stand at the end of the previous frame, where the new header would read as
  // zeros, so it is widened until the body length is known.
  nReadLimit = nFrameBytes;
  const uint32_t header = ReadBits(16) << 16 | ReadBits(16);
  if (ProcessHeader(header) != 0) return -1;
  if (nBitPos / 8 + cFrameSize > nFrameBytes) return -1;
  // nBitPos is already past the header. For a first frame with a 413-byte body this gives 32 +
  // 3304 = 3336, and a read limit of 417 bytes.
  nNextFramePos = nBitPos + 8 * cFrameSize;
  nReadLimit = nNextFramePos / 8;
  return 0;
}

// Up to 7 bits of the 32-bit word lie before the position, which leaves 25 that can be returned. A
// refused n does not move the position.
inline uint32_t CMpegBase::ReadBits(int n) {
  if (n <= 0 || n > 25) return 0;
  // The big-endian word at the byte of nBitPos, bytes outside the frame reading as 0.
  const int32_t byte = nBitPos >> 3;
  uint32_t word = 0;
  if (byte >= 0 && byte + 4 <= nReadLimit) {
    word = (uint32_t{pFrameData[byte]} << 24) | (uint32_t{pFrameData[byte + 1]} << 16) |
           (uint32_t{pFrameData[byte + 2]} << 8) | pFrameData[byte + 3];
  } else {
    for (int i = 0; i < 4; ++i) {
      const int32_t at = byte + i;
      word <<= 8;
      if (at >= 0 && at < nReadLimit) word |= pFrameData[at];
    }
  }
  // With nBitPos 35 and n 4, the word starts at byte 4 and the shift is 32 - 3 - 4 = 25, which
  // brings the wanted bits down to the mask of 15.
  const uint32_t value = (word >> (32 - (nBitPos & 7) - n)) & ((1u << n) - 1u);
  // The position stops growing far past any frame, so it cannot overflow.
  if (nBitPos < (1 << 24)) nBitPos += n;
  return value;
}

namespace {

// Subbands below the bound carry their own allocation and samples per channel; from the
// bound up (joint stereo) one allocation and one set of samples serve both channels.
int StereoBound(const CMpegBase& d, int limit) {
  if (d.cChannels == 2 && d.nMode == 1) {
    // Extensions 0 to 3 give bounds of 4, 8, 12 and 16. In other modes the bound equals the limit,
    // so no subband is treated as shared.
    const int bound = (d.nModeExt + 1) * 4;
    return bound < limit ? bound : limit;
  }
  return limit;
}

int16_t Saturate16(int32_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

}  // namespace

int CMpegBase::DecodeFrame(int16_t* dst) {
  if (DecodeHeader() != 0) return -1;
  if (pFrameData == nullptr) return -1;  // a header without its frame
  if (nLayer == 1) return DecodeLayer1(dst);
  if (nLayer == 2) return DecodeLayer2(dst);
  // A Layer III frame ends here after DecodeHeader has moved past it, so the next call goes on
  // with the following frame.
  return -1;
}

// dst is a reference so that it moves on by one row per step and the next call continues there.
// When it is null the history still advances, but no PCM is written.
void CMpegBase::SynthesizeRows(int16_t*& dst, int first, int steps) {
  for (int n = 0; n < steps; ++n) {
    if (mpeg::MmxPresent()) {
      mpeg::SynthesizeMmx(*this, dst, rowsFixed_[first + n]);
    } else {
      mpeg::SynthesizeFloat(*this, dst, rowsFloat_[first + n]);
    }
    if (dst != nullptr) dst += cSamplesPerStep;
  }
}

// Fields are read strictly in stream order, since a skipped or extra read would shift all that
// follow. The float form synthesizes each round from row 0; the fixed form gathers all 12 rows
// first.
int CMpegBase::DecodeLayer1(int16_t* dst) {
  const mpeg::Tables& t = mpeg::GetTables();
  const bool fixed = mpeg::MmxPresent() != 0;
  // The word must still be consumed, or the allocations would start 16 bits early.
  if (bProtection == 0) ReadBits(16);  // the CRC word, not verified
  const int channels = cChannels;
  const int bound = StereoBound(*this, 32);
  for (int sb = 0; sb < 32; ++sb) {
    if (sb < bound) {
      for (int ch = 0; ch < channels; ++ch) allocation_[ch][sb] = static_cast<uint8_t>(ReadBits(4));
    } else {
      allocation_[0][sb] = allocation_[1][sb] = static_cast<uint8_t>(ReadBits(4));
    }
  }
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      // Each channel has its own scale factor even above the bound, where only the allocation and
      // the samples are shared.
      if (allocation_[ch][sb] != 0) scaleFactors_[ch][sb][0] = static_cast<uint8_t>(ReadBits(6));
    }
  }
  // The allocated subbands with their sample width, offset and requantisation factor;
  // unallocated ones stay zero for the whole frame.
  struct Band {
    int index;  // channel * 32 + subband
    int bits;
    int32_t offset;
    float factor;
    int32_t fixedFactor;
    bool shared;  // joint stereo above the bound: channel 1 takes channel 0's sample
  };
  Band bands[64];
  int count = 0;
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      const int a = allocation_[ch][sb];
      if (a == 0) continue;
      const int sf = scaleFactors_[ch][sb][0];
      // Allocation a means samples of a + 1 bits, so 4 gives 5-bit samples. Channel 0's entry
      // directly precedes channel 1's for the same subband, an order the shared samples rely on.
      bands[count++] = {ch * 32 + sb, a + 1, t.offsets[a], t.requantF[a + 1][sf], t.requantM[a + 1][sf],
                        sb >= bound && ch == 1};
    }
  }
  if (fixed) {
    std::memset(rowsFixed_, 0, sizeof rowsFixed_);
  } else {
    std::memset(rowsFloat_, 0, sizeof rowsFloat_);
  }
  for (int round = 0; round < 12; ++round) {
    // Declared outside the band loop so that a shared band finds the value just read for channel 0
    // and applies its own factor to it.
    int32_t sample = 0;
    for (int b = 0; b < count; ++b) {
      const Band& band = bands[b];
      if (!band.shared) sample = static_cast<int32_t>(ReadBits(band.bits)) + band.offset;
      if (fixed) {
        rowsFixed_[round][band.index] = Saturate16((band.fixedFactor * sample) >> 12);
      } else {
        // Every round overwrites the same bands, so clearing the row once per frame is enough.
        rowsFloat_[0][band.index] = static_cast<float>(sample) * band.factor;
      }
    }
    if (!fixed) SynthesizeRows(dst, 0, 1);
  }
  if (fixed) SynthesizeRows(dst, 0, 12);
  return 0;
}

// Twelve granules of three rows make 36 rows of 32, the 1152 samples per channel of a frame.
int CMpegBase::DecodeLayer2(int16_t* dst) {
  const mpeg::Tables& t = mpeg::GetTables();
  const bool fixed = mpeg::MmxPresent() != 0;
  const int channels = cChannels;
  // With bLsf set one table serves all rates. Otherwise the row comes from sample rate and channel
  // count: rate index 1 in mono reads row 3.
  const int tableIndex =
      bLsf ? 4 : t.allocSelect[nSampleRateIndex * 2 + (channels == 1 ? 1 : 0)][nBitRateIndex];
  const mpeg::AllocTable& table = t.alloc[tableIndex];
  nSbLimit = table.sbLimit;
  const int bound = StereoBound(*this, nSbLimit);
  if (bProtection == 0) ReadBits(16);  // the CRC word, not verified

  for (int sb = 0; sb < nSbLimit; ++sb) {
    // Entry 0 of a row gives the width of the allocation field itself; it is free for this because
    // allocation 0 means no samples.
    const int width = table.rows[sb][0].bits;
    if (sb < bound) {
      for (int ch = 0; ch < channels; ++ch) allocation_[ch][sb] = static_cast<uint8_t>(ReadBits(width));
    } else {
      allocation_[0][sb] = allocation_[1][sb] = static_cast<uint8_t>(ReadBits(width));
    }
  }
  uint8_t selection[2][32] = {};
  for (int sb = 0; sb < nSbLimit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (allocation_[ch][sb] != 0) selection[ch][sb] = static_cast<uint8_t>(ReadBits(2));
    }
  }
  for (int sb = 0; sb < nSbLimit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (allocation_[ch][sb] == 0) continue;
      uint8_t* sf = scaleFactors_[ch][sb];
      // The selection says how the three scale factors were sent, and every case fills all three.
      // Twelve bits holding 5 and 10 become 5, 5, 10 in case 1 and 5, 10, 10 in the default case.
      switch (selection[ch][sb]) {
        case 0: {
          const uint32_t v = ReadBits(18);
          sf[0] = (v >> 12) & 63;
          sf[1] = (v >> 6) & 63;
          sf[2] = v & 63;
          break;
        }
        case 1: {
          const uint32_t v = ReadBits(12);
          sf[0] = sf[1] = (v >> 6) & 63;
          sf[2] = v & 63;
          break;
        }
        case 2:
          sf[0] = sf[1] = sf[2] = static_cast<uint8_t>(ReadBits(6));
          break;
        default: {
          const uint32_t v = ReadBits(12);
          sf[0] = (v >> 6) & 63;
          sf[1] = sf[2] = v & 63;
          break;
        }
      }
    }
  }

  // Per subband and channel: the class of its code (bits 0 when unallocated) and where its
  // grouped codewords find their requantisation rows.
  mpeg::AllocEntry entries[2][32] = {};
  const uint8_t(*groups[2][32])[3] = {};
  for (int sb = 0; sb < nSbLimit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      const int a = allocation_[ch][sb];
      if (a == 0) continue;
      entries[ch][sb] = table.rows[sb][a];
      // A positive d marks a grouped class, where one codeword stands for three samples; otherwise
      // d is the offset added to each code.
      if (entries[ch][sb].d > 0) groups[ch][sb] = mpeg::GroupTable(entries[ch][sb].d);
    }
  }
  // Unallocated subbands stay zero for the whole frame.
  if (fixed) {
    std::memset(rowsFixed_, 0, sizeof rowsFixed_);
  } else {
    std::memset(rowsFloat_, 0, sizeof rowsFloat_);
  }
  for (int granule = 0; granule < 12; ++granule) {
    // Granules 0 to 3, 4 to 7 and 8 to 11 use scale factors 0, 1 and 2.
    const int part = granule / 4;
    // Granule 5 fills rows 15 to 17 in the fixed form; the float form reuses rows 0 to 2 because
    // it synthesizes after every granule.
    const int firstRow = fixed ? granule * 3 : 0;
    for (int sb = 0; sb < nSbLimit; ++sb) {
      // Requantisation rows (grouped) or offset samples (ungrouped) of the three rows.
      int codes[2][3];
      for (int ch = 0; ch < channels; ++ch) {
        const mpeg::AllocEntry entry = entries[ch][sb];
        if (entry.bits == 0) continue;
        if (sb >= bound && ch == 1) {
          // The shared allocation gives both channels the same class, so codes[0] has just been
          // filled; no bits are read here.
          for (int i = 0; i < 3; ++i) codes[1][i] = codes[0][i];
        } else if (entry.d > 0) {
          const uint8_t* rows = groups[ch][sb][ReadBits(entry.bits)];
          for (int i = 0; i < 3; ++i) codes[ch][i] = rows[i];
        } else {
          for (int i = 0; i < 3; ++i) codes[ch][i] = static_cast<int>(ReadBits(entry.bits)) + entry.d;
        }
        const int sf = scaleFactors_[ch][sb][part];
        if (fixed) {
          for (int i = 0; i < 3; ++i) {
            // A grouped code selects a table row that already includes the sample value, so
            // nothing is multiplied.
            rowsFixed_[firstRow + i][ch * 32 + sb] =
                entry.d > 0 ? Saturate16(t.requantM[codes[ch][i]][sf] >> 12)
                            : Saturate16((t.requantM[entry.bits][sf] * codes[ch][i]) >> 12);
          }
        } else if (entry.d > 0) {
          for (int i = 0; i < 3; ++i) rowsFloat_[i][ch * 32 + sb] = t.requantF[codes[ch][i]][sf];
        } else {
          const float factor = t.requantF[entry.bits][sf];
          for (int i = 0; i < 3; ++i) rowsFloat_[i][ch * 32 + sb] = static_cast<float>(codes[ch][i]) * factor;
        }
      }
    }
    if (!fixed) SynthesizeRows(dst, 0, 3);
  }
  if (fixed) SynthesizeRows(dst, 0, 36);
  return 0;
}

int CMpegBase::Read(void* dst, int count) {
  uint8_t* out = static_cast<uint8_t*>(dst);
  int produced = 0;
  int offset = 0;
  // A step of zero bytes would keep the loop below from ever advancing.
  if (count <= 0 || out == nullptr || cPcmStepBytes <= 0) return 0;
  while (offset < count) {
    // Equality means pcmFrame has nothing left to hand out, so leftover bytes always go out before
    // a new frame is decoded.
    if (nPcmBufferPos == cPcmStepBytes && count - offset >= cPcmStepBytes) {
      // A whole frame fits: decode it straight into the caller's buffer when the room
      // left holds the largest frame any layer can give, since a later frame of the
      // stream may decode to more bytes than the first one set (another layer or
      // channel count). Otherwise, and for a destination not aligned for 16-bit
      // values, it goes through pcmFrame and is copied.
      const bool roomForAny = count - offset >= static_cast<int>(sizeof(pcmFrame));
      int16_t* direct = roomForAny && reinterpret_cast<uintptr_t>(out + offset) % alignof(int16_t) == 0
                            ? reinterpret_cast<int16_t*>(out + offset)
                            : pcmFrame;
      if (DecodeFrame(direct) != 0) {
        AudioPrint(kAudioInfoLevel, "mpeg fail 1 %d\n", cPcmStepBytes);
        // offset moves over this silence too, so the caller's buffer is filled in full, while
        // produced leaves it out.
        std::memset(out + offset, 0, static_cast<size_t>(cPcmStepBytes));
      } else {
        if (direct == pcmFrame) std::memcpy(out + offset, pcmFrame, static_cast<size_t>(cPcmStepBytes));
        produced += cPcmStepBytes;
      }
      ++cFramesDecoded;
      offset += cPcmStepBytes;
      continue;
    }
    bool failed = false;
    if (nPcmBufferPos >= cPcmStepBytes) {
      ++cFramesDecoded;
      nPcmBufferPos = 0;
      if (DecodeFrame(pcmFrame) != 0) {
        failed = true;
        AudioPrint(kAudioInfoLevel, "mpeg fail 2 %d\n", cPcmStepBytes);
        std::memset(pcmFrame, 0, static_cast<size_t>(cPcmStepBytes));
      }
    }
    // With 4608-byte frames, a first Read of 1000 leaves 3608 bytes here; a following Read of 4000
    // takes those and then 392 from a new frame.
    int k = cPcmStepBytes - nPcmBufferPos;
    if (k > count - offset) k = count - offset;
    std::memcpy(out + offset, reinterpret_cast<const uint8_t*>(pcmFrame) + nPcmBufferPos, static_cast<size_t>(k));
    nPcmBufferPos += k;
    offset += k;
    if (!failed) produced += k;
  }
  return produced;
}

CMpegFilePlayer::CMpegFilePlayer(MpegReader* reader, int32_t startOffset)
    : pReader(reader), nStartOffset(startOffset) {}

int CMpegFilePlayer::Open(uint32_t header, int32_t /*length*/) {
  if (bOpen) Close();
  bOpen = 1;
  pFrameData = frameBuffer_;
  nFrameBytes = kFrameBufferSize;
  nReadLimit = 0;
  // Zero cannot be a valid header, as it lacks the sync, so it can stand for reading the header
  // from the reader's current position.
  if (header != 0) {
    // The four stream bytes as they lie in memory: the first byte is the lowest.
    const uint32_t word = __builtin_bswap32(header);
    if (ProcessHeader(word) != 0) return AUDIO_ASSERT_FAILED("CMpegFilePlayer::Open GetHeader() failed 1");
  } else if (GetHeader() != 0) {
    return AUDIO_ASSERT_FAILED("CMpegFilePlayer::Open GetHeader() failed 2");
  }
  ResetForOpen();
  // Reading the header may have consumed four bytes, and DecodeHeader expects to read the first
  // frame's header itself, so the stream goes back to its start offset.
  if (pReader != nullptr) pReader->Seek(nStartOffset, 0);
  bHeaderPending = 1;
  return 0;
}

int CMpegFilePlayer::GetHeader() {
  uint8_t bytes[4];
  if (pReader == nullptr || pReader->Read(bytes, 4, 0) < 4) return -1;
  const uint32_t header = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                          (uint32_t{bytes[2]} << 8) | bytes[3];
  return ProcessHeader(header) == 0 ? 0 : -1;
}

// Works in two stages, header then body, with bHeaderPending telling which one the next call
// begins with.
int CMpegFilePlayer::DecodeHeader() {
  if (pReader == nullptr) return -1;
  if (bHeaderPending) {
    uint8_t bytes[4];
    if (pReader->Read(bytes, 4, 0) < 4) {
      AudioPrint(kAudioInfoLevel, "waiting for cd access\n");
      return -1;
    }
    const uint32_t header = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                            (uint32_t{bytes[2]} << 8) | bytes[3];
    if (ProcessHeader(header) != 0) return -1;
    if (cFrameSize < 4 || cFrameSize > kFrameBufferSize) {
      // Unreachable with the header refusals; kept so that no length can overrun the buffer.
      AudioPrint(kAudioInfoLevel,
                 "CMpegFilePlayer::DecodeHeader : returned a corrupted mpeg header : header = %08X cFrameSize %d\n",
                 header, cFrameSize);
      return -1;
    }
  }
  const int got = pReader->Read(frameBuffer_, cFrameSize, 0);
  if (got < cFrameSize) {
    // The header is consumed and its fields still hold, so the next call goes straight to the body
    // instead of taking body bytes for a header.
    bHeaderPending = 0;
    return -1;
  }
  // The buffer holds the body without its header, so reading starts at bit 0. The limit keeps
  // bytes left from a longer earlier frame out of reach.
  nReadLimit = cFrameSize;
  nBitPos = 0;
  bHeaderPending = 1;
  return 0;
}
