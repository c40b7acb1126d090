// The speech player, least form.
#include "audio/speech_player.h"

SpeechPlayer& GetSpeechPlayer() {
  static SpeechPlayer player;
  return player;
}
