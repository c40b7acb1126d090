// SpeechPlayer: plays the announcer's speech events.
// Least form: the calls the profile makes; the audio subsystem puts the real player here.
#pragma once

class SpeechPlayer {
 public:
  // Stops what is being said and drops the queue; least form: nothing.
  void StopAll() {}
};

SpeechPlayer& GetSpeechPlayer();
