// MPEG audio decoder (Layers I and II): the decoding state, frame headers, frame
// decoding and the PCM read loop. Layer III headers are recognised but their frames are
// not decoded here. `CMpegBase` alone decodes a stream held in memory; `CMpegFilePlayer`
// pulls frames from a reader.
#pragma once

#include <cstdint>

#include "audio/mpeg_reader.h"
#include "audio/mpeg_synth.h"

class CMpegBase {
 public:
  CMpegBase() = default;
  virtual ~CMpegBase() { CMpegBase::Close(); }
  CMpegBase(const CMpegBase&) = delete;
  CMpegBase& operator=(const CMpegBase&) = delete;

  // Opens the decoder on the stream's first header word (big-endian) and its data length.
  // 0, or -1 after the assertion when the header is refused. An open decoder is closed
  // first.
  virtual int Open(uint32_t header, int32_t length);
  // Makes the next frame ready in pFrameData: 0, or -1.
  virtual int DecodeHeader();
  // Parses the first header: 0 on success (this form: 1 on failure).
  virtual int GetHeader();
  int Close();

  // The bare form's stream: a memory buffer holding whole frames from its first header.
  // Call after Open.
  void AttachMemory(const uint8_t* data, int32_t size);

  // Decodes the next frame into `dst` (cPcmFrameBytes bytes): 0, or -1 when no frame
  // could be read or the frame is not Layer I or II (then nothing is written).
  int DecodeFrame(int16_t* dst);
  // Places `count` bytes of PCM in `dst`, decoding frames as needed; a frame that fails
  // is written as silence. Returns the bytes of decoded PCM placed.
  int Read(void* dst, int count);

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

 protected:
  // Opening steps shared by both forms once the header was accepted.
  void ResetForOpen();
  // Bytes held at pFrameData, and the end of the current frame there: the bit reader reads
  // bits past the frame as 0.
  int32_t nFrameBytes = 0;
  int32_t nReadLimit = 0;

 private:
  uint32_t ReadBits(int n);
  int DecodeLayer1(int16_t* dst);
  int DecodeLayer2(int16_t* dst);
  // Synthesis of `steps` rows from the row buffers of the form in force.
  void SynthesizeRows(int16_t*& dst, int first, int steps);

  // Per-frame scratch, kept per decoder so that decoders on different threads never share
  // state.
  uint8_t allocation_[2][32] = {};
  uint8_t scaleFactors_[2][32][3] = {};
  float rowsFloat_[3][64] = {};
  int16_t rowsFixed_[36][64] = {};
};

// Pulls frames from a reader positioned in a sound bank (or any byte source).
class CMpegFilePlayer : public CMpegBase {
 public:
  // The reader is not owned and must outlive the player.
  CMpegFilePlayer(MpegReader* reader, int32_t startOffset);

  // `header` holds the stream's first four bytes in memory order (0: read them from the
  // reader). 0, or -1 after an assertion.
  int Open(uint32_t header, int32_t length) override;
  int DecodeHeader() override;
  // Reads four bytes and parses them: 0, or -1.
  int GetHeader() override;

  static constexpr int kFrameBufferSize = 2112;

 private:
  alignas(64) uint8_t frameBuffer_[kFrameBufferSize] = {};
  MpegReader* pReader;
  int32_t nStartOffset;
  uint8_t bHeaderPending = 1;
};
