// The list stream cipher.
#include "net/query/stream_cipher.h"

#include <utility>

namespace query {
namespace {

// The shuffle of the cards and the five indices, shared by both directions; returns the
// keystream byte for this position (before the cipher byte is known).
inline uint8_t Stir(StreamCipherState* s) {
  uint8_t* c = s->cards;
  // The byte casts wrap the indices at 256, which keeps them inside the cards. After a keyless
  // Init, ratchet becomes 3 + 254 = 257, kept as 1, and rotor becomes 2.
  s->ratchet = static_cast<uint8_t>(s->ratchet + c[s->rotor]);
  s->rotor = static_cast<uint8_t>(s->rotor + 1);
  // Passes four cards round a ring through t, so the cards stay a permutation of 0..255. The order
  // matters, as each slot is read before it is overwritten.
  const uint8_t t = c[s->lastCipher];
  c[s->lastCipher] = c[s->ratchet];
  c[s->ratchet] = c[s->lastPlain];
  c[s->lastPlain] = c[s->rotor];
  c[s->rotor] = t;
  s->avalanche = static_cast<uint8_t>(s->avalanche + c[t]);
  // From the keyless start, the first index is 239 + 244 = 483, kept as 227, and the second 253 +
  // 254 + 248 = 755, kept as 243; the result is 28 ^ 243 = 239.
  return static_cast<uint8_t>(c[static_cast<uint8_t>(c[s->avalanche] + c[s->rotor])] ^
                              c[c[static_cast<uint8_t>(c[s->lastPlain] + c[s->lastCipher] + c[s->ratchet])]]);
}

constexpr int kTriesBeforeModulo = 11;

}  // namespace

unsigned StreamCipher::KeyRandom(const StreamCipherState& state, unsigned limit, const uint8_t* key,
                                 int keyLength, uint8_t* runningSum, int* keyPosition) {
  if (limit == 0) return 0;
  unsigned mask = 1;
  while (mask < limit) mask = (mask << 1) + 1;
  int tries = 0;
  unsigned value = 0;
  do {
    *runningSum = static_cast<uint8_t>(state.cards[*runningSum] + key[*keyPosition]);
    ++*keyPosition;
    if (*keyPosition >= keyLength) {
      *keyPosition = 0;
      *runningSum = static_cast<uint8_t>(*runningSum + keyLength);
    }
    // Values above the limit are drawn again: for limit 5 the mask is 7, so 6 and 7 are rejected.
    value = mask & *runningSum;
    // Bounds the loop: the twelfth draw is reduced below the limit and so ends it, 7 becoming 2
    // for limit 5.
    if (++tries > kTriesBeforeModulo) value %= limit;
  } while (value > limit);
  return value;
}

void StreamCipher::Init(StreamCipherState* state, const uint8_t* key, int keyLength) {
  if (key == nullptr || keyLength <= 0) {
    state->rotor = 1;
    state->ratchet = 3;
    state->avalanche = 5;
    state->lastPlain = 7;
    state->lastCipher = 11;
    for (int i = 0; i < 256; ++i) state->cards[i] = static_cast<uint8_t>(255 - i);
    return;
  }
  for (int i = 0; i < 256; ++i) state->cards[i] = static_cast<uint8_t>(i);
  uint8_t runningSum = 0;
  int keyPosition = 0;
  // The sum and key position carry through the whole shuffle, so each swap depends on the draws
  // before it. At i = 0 KeyRandom returns 0 and uses no key byte.
  for (int i = 255; i >= 0; --i) {
    const unsigned j = KeyRandom(*state, static_cast<unsigned>(i), key, keyLength, &runningSum, &keyPosition);
    std::swap(state->cards[i], state->cards[j]);
  }
  state->rotor = state->cards[1];
  state->ratchet = state->cards[3];
  state->avalanche = state->cards[5];
  state->lastPlain = state->cards[7];
  state->lastCipher = state->cards[runningSum];
}

void StreamCipher::Decrypt(StreamCipherState* state, uint8_t* buffer, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // Saved before the in-place write, because the next stir needs both bytes. The state carries
    // over between calls, so a stream may be split anywhere but must be processed in order.
    const uint8_t cipher = buffer[i];
    buffer[i] = static_cast<uint8_t>(cipher ^ Stir(state));
    state->lastPlain = buffer[i];
    state->lastCipher = cipher;
  }
}

void StreamCipher::Encrypt(StreamCipherState* state, uint8_t* buffer, size_t length) {
  // The same stirring; the cipher byte is what comes out here, and what fed the stir next.
  for (size_t i = 0; i < length; ++i) {
    const uint8_t plain = buffer[i];
    buffer[i] = static_cast<uint8_t>(plain ^ Stir(state));
    // Both directions feed the same plain and cipher bytes back, which keeps their keystreams
    // equal.
    state->lastPlain = plain;
    state->lastCipher = buffer[i];
  }
}

}  // namespace query
