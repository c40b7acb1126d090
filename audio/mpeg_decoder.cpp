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
  if (layerCode == 0 || rateCode == 3 || bitRateIndex == 15) return -1;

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
  if (nBitRateIndex == 0) {
    return AUDIO_ASSERT_FAILED("CMpegBase::ProcessHeader() : bad bit rate, returning fail");
  }
  nBitRate = tables.bitRates[(bLsf * 3 + nLayer - 1) * 16 + nBitRateIndex];
  if (nLayer == 1) {
    cFrameSize = (12000 * nBitRate / nSampleRate + bPadding) * 4 - 4;
  } else {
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
  nPhase = 1;
}
