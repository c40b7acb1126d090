// Sound: music playlist, pit and ambient sounds.
// Least form: no sound is opened yet (Enter always goes on); the audio subsystem puts the real
// manager here.
#pragma once

class Sound {
 public:
  int Enter();
  void Setup();
  void Init();
  void Restart();
  void Update();
  void Post();
  void Exit();
  // Pause and resume every voice and stream (window deactivation); least form: nothing.
  void PauseAllSounds() {}
  void ResumeAllSounds() {}
  // The music stream's volume (0..1); least form: nothing.
  void SetMusicVolume(float /*volume*/) {}
  // Plays event sound `number` (5, 6 and 7 are the storm claps) at a volume of 0..1; least
  // form: noted in the call log, the last number and volume kept.
  void PlayEventSound(int number, float volume);
  int GetLastEventSound() const { return lastEventSound_; }
  float GetLastEventVolume() const { return lastEventVolume_; }

 private:
  int lastEventSound_ = -1;
  float lastEventVolume_ = 0.0f;
};

Sound& GetSound();
