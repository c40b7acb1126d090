// MPEG audio decoder (Layers I and II): the decoding state, frame headers and frames.
// Layer III headers are recognised but their frames are not decoded here.
#pragma once

#include <cstdint>

#include "audio/mpeg_synth.h"

class CMpegBase {
 public:
  CMpegBase() = default;
  virtual ~CMpegBase() = default;
  CMpegBase(const CMpegBase&) = delete;
  CMpegBase& operator=(const CMpegBase&) = delete;

  // Parses a header word (the stream's first four bytes, big-endian) into the fields
  // below. 0, or -1 for a missing sync, a refused header, or free format (which asserts).
  int ProcessHeader(uint32_t header);

  // Clears the synthesis history of the form in force and sets the phase to 1.
  void ResetSynthesis();

  mpeg::SynthesisHistory history{};
  int16_t pcmFrame[1152 * 2] = {};  // one decoded frame of interleaved PCM
  int32_t nSampleRate = 0;
  int32_t cPcmFrameBytes = 0;  // channels * 768 (Layer I) or channels * 2304
  uint8_t nLayer = 0;          // 1, 2, 3 (4: reserved code)
  int32_t nBitRate = 0;        // kbit/s
  int32_t cFrameSize = 0;      // frame length in bytes less the 4-byte header
  int32_t cPcmStepBytes = 0;
  const uint8_t* pFrameData = nullptr;
  int32_t nBitPos = 0;
  int32_t nNextFramePos = 0;
  int32_t nSbLimit = 0;
  uint8_t nPhase = 1;
  uint8_t bMpeg25 = 0;
  uint8_t bLsf = 0;
  uint8_t bId = 0;
  uint8_t bProtection = 0;
  uint8_t nBitRateIndex = 0;
  uint8_t nSampleRateIndex = 0;  // into the nine-entry rate table (+3 for the lower rates)
  uint8_t bPadding = 0;
  uint8_t nMode = 0;
  uint8_t nModeExt = 0;
  uint8_t bCopyright = 0;
  uint8_t bOriginal = 0;
  int32_t cChannels = 0;
  int32_t cSamplesPerStep = 0;  // cChannels * 32
  int32_t cFramesDecoded = 0;
  int32_t nPcmBufferPos = 0;
  uint8_t bOpen = 0;
  uint32_t nFirstHeader = 0;
};
