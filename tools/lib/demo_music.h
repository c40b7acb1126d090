// The demo installation's music and event sounds, made by code: three pieces in the music
// folder (MPEG-1 Layer II, 44.1 kHz stereo, 192 kbit/s, named ".mp3" and ending in an ID3v1
// tag; one of them the opening title, one copied under a ".djs" name), the front end's and
// the weather's event sounds and the pit lane's loop under the sound folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo_music {
inline constexpr char kMusicFolder[] = "Audio/Music/";  // MUSICDIR below the installation
inline constexpr char kSoundFolder[] = "Audio/";        // SOUNDDIR
inline constexpr int kPieces = 3;
inline constexpr int kMusicRate = 44100;
inline constexpr int kMusicKbps = 192;
// The copy of piece 2 that plays as an MPEG file section.
inline constexpr char kSectionFile[] = "night_laps.djs";
inline constexpr char kPitFile[] = "Pit/pitSounds.mp3";  // below SOUNDDIR
// The music of replay playback, below the installation folder.
inline constexpr char kReplayMusicFile[] = "Ambient/replay.mp3";
inline constexpr double kReplayMusicSeconds = 30.0;
}  // namespace demo_music

struct DemoMusicPiece {
  std::string file;  // in the music folder
  std::string title, artist, album;
  double seconds;
};
// The three pieces: the first is "vortrek_theme.mp3".
std::vector<DemoMusicPiece> DemoMusicPieces();
// A piece as interleaved stereo samples at 44.1 kHz: a chord progression over a bass line
// and a drum pattern.
std::vector<int16_t> DemoMusicPcm(int piece);
// The whole file: the Layer II stream and its 128-byte ID3v1 tag; empty when the encoder
// fails.
std::vector<uint8_t> DemoMusicFile(int piece);
// The replay music: 30 s in the pieces' manner, encoded and tagged as they are.
std::vector<uint8_t> DemoReplayMusicFile();
// The ID3v1 tag of the fields given.
std::vector<uint8_t> Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album);

// A sound under SOUNDDIR: its path (with "/") and its bytes.
struct DemoEventSound {
  std::string path;
  std::vector<uint8_t> bytes;
};
// The nine event sounds (16-bit mono 22050 Hz WAVs) and the pit lane's Layer II loop.
std::vector<DemoEventSound> DemoEventSounds();
