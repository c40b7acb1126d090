// The list stream cipher: a 256-card permutation stirred by five index bytes, driven by the
// text it has already seen. Server lists from a list server arrive encrypted with it; the
// encrypt direction serves the project's own list-server stand-in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace query {

struct StreamCipherState {
  uint8_t cards[256];
  uint8_t rotor;
  uint8_t ratchet;
  uint8_t avalanche;
  uint8_t lastPlain;
  uint8_t lastCipher;
};

class StreamCipher {
 public:
  // Without a key (null or length 0 or less) the fixed start; with one the cards shuffled
  // by the key.
  static void Init(StreamCipherState* state, const uint8_t* key, int keyLength);
  // In place.
  static void Decrypt(StreamCipherState* state, uint8_t* buffer, size_t length);
  static void Encrypt(StreamCipherState* state, uint8_t* buffer, size_t length);

  // A key-driven value in 0..limit for the shuffle; `runningSum` and `keyPosition` carry
  // from one call to the next. 0 for a limit of 0.
  static unsigned KeyRandom(const StreamCipherState& state, unsigned limit, const uint8_t* key,
                            int keyLength, uint8_t* runningSum, int* keyPosition);
};

}  // namespace query
