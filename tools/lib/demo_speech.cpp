// The demo's commentary speech: the description of its event file and banks, and the voiced
// clips made by code.
#include "tools/lib/demo_speech.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/lib/mpeg_writer.h"

namespace demo_speech {

namespace {

// One spoken word of a bank: the attribute value it answers (the bit of an argument code) and
// its syllables.
struct Word {
  int value;
  const char* text;
  // Becomes the number of voiced bursts in the clip, by way of the "s" part of its audio name.
  int syllables;
};

// The id is what the "slot bank=" lines in BuildDescription refer to, so the two must change
// together.
struct WordBank {
  const char* name;
  int id;
  std::vector<Word> words;
};

// The word banks, by the codes the commentary posts.
const std::vector<WordBank>& WordBanks() {
  // Built once, on the first call. The order matters: pitches are handed out along this list, so a
  // word inserted here raises every later clip by one step. Ids 20 and 109 are left out because
  // BuildDescription writes the number and spotter banks itself.
  static const std::vector<WordBank> banks = {
      {"contact", 100, {{0, "contact", 2}, {1, "big contact", 3}}},
      {"welcome", 101, {{0, "welcome to", 3}}},
      {"passes", 102,
       {{0, "into the lead", 4}, {1, "up to second", 4}, {2, "up to third", 4}, {3, "up to fifth", 4},
        {4, "into the top ten", 5}, {5, "into the top twenty", 6}, {6, "gains a place", 3}}},
      {"finish", 103,
       {{0, "wins it", 2}, {1, "top five", 2}, {2, "top ten", 2}, {3, "top half", 2}, {4, "mid pack", 2},
        {5, "at the back", 3}, {6, "second", 2}, {7, "third", 1}}},
      {"laps", 104,
       {{0, "fifty laps", 3}, {1, "a hundred laps", 4}, {2, "two hundred laps", 4}, {3, "three hundred laps", 4},
        {4, "four hundred laps", 4}, {5, "halfway", 2}, {6, "twenty to go", 4}, {7, "ten to go", 3},
        {8, "five to go", 3}, {9, "two to go", 3}, {10, "last lap", 2}}},
      {"fuel", 105, {{4, "half a tank", 3}, {5, "fuel is low", 3}, {6, "nearly empty", 4}}},
      {"pitstop", 106, {{4, "pit stop", 2}}},
      {"dropped", 107, {{1, "back to second", 4}, {2, "back to third", 4}, {3, "back to fourth", 4},
                        {4, "out of the top five", 5}}},
      {"phase", 108, {{1, "green flag", 2}, {2, "caution", 2}, {3, "yellow", 2}, {5, "restart", 2},
                      {6, "leaders ahead", 4}}},
      {"lineup", 114, {{3, "fall in line", 3}, {4, "follow the car", 4}}},
      {"line", 115, {{0, "inside line", 3}, {1, "outside line", 4}}},
      {"crew", 116, {{0, "good stop", 2}}},
      {"pitspeed", 117,
       {{0, "thirty", 2}, {1, "thirty five", 3}, {2, "forty", 2}, {3, "forty five", 3}, {4, "fifty", 2},
        {5, "fifty five", 3}, {6, "sixty", 2}, {7, "sixty five", 3}, {8, "seventy", 3}}},
      {"warning", 118, {{0, "pit road rule", 3}, {3, "dangerous driving", 5}, {4, "too fast on pit road", 5}}},
      {"qualify", 110, {{1, "green flag lap", 3}, {4, "last lap", 2}}},
      {"gridwalk", 111, {{0, "grid walk", 2}, {1, "on the grid", 3}}},
      {"rival", 112, {{2, "a rival finishes", 5}}},
      {"point", 113, {{0, "point", 1}}},
  };
  return banks;
}

// The spotter's calls: both codes (bit values of arguments 1 and 2).
struct SpotterCall {
  // The pair is written as one "values=" entry, first before second, in the order of the two attr
  // sources of event 37. "car low" becomes "values=3,1".
  int first, second;
  const char* text;
  int syllables;
};
const SpotterCall kSpotter[] = {
    {1, 2, "three wide", 2}, {0, 2, "two alongside", 4}, {0, 1, "two high", 2},  {0, 3, "one each side", 4},
    {0, 0, "two low", 2},    {7, 2, "still there", 2},   {2, 0, "car high", 2},  {5, 4, "car high off the turn", 5},
    {3, 1, "car low", 2},    {4, 5, "car low off the turn", 5}, {6, 2, "clear", 1},
};

// The 65 words run from 280 to 664 Hz and the spotter's calls go on from 670 to 730 Hz.
constexpr double kFirstWordPitch = 280.0;
constexpr double kWordPitchStep = 6.0;
constexpr double kNumberPitchBase = 100.0;  // row r speaks at 100 + r Hz

// Writes one clip line and moves the shared pitch on, so each call gets a pitch of its own.
// "twenty to go" is the 25th word, which gives "clip values=6 audio=s4p424".
std::string Clip(const std::string& values, int syllables, double* pitch) {
  char line[96];
  std::snprintf(line, sizeof line, "  clip values=%s audio=s%dp%d\n", values.c_str(), syllables, int(*pitch));
  *pitch += kWordPitchStep;
  return line;
}

std::string BuildDescription() {
  std::string t;
  // Events, each with the arguments the commentary posts.
  t += "events a=0 b=0\n";
  t += "event 0 priority=30\n  phrase\n    slot bank=100\n      attr source=1\n    slot bank=20 arg=2 choice=row\n";
  // The slot for bank 101 names no attr source: the bank holds a single clip, so there is nothing
  // to choose between. Banks 113 and 116 are used the same way.
  t += "event 1 priority=40\n  phrase\n    slot bank=101\n    slot bank=20 arg=1 choice=row\n";
  t += "event 2 priority=20\n  phrase\n    slot bank=102\n      attr source=1\n    slot bank=20 arg=2 choice=row\n";
  t += "event 20 priority=40\n  phrase\n    slot bank=103\n      attr source=1\n";
  t += "event 26 priority=25\n  phrase\n    slot bank=104\n      attr source=1\n";
  t += "event 27 priority=25\n  phrase\n    slot bank=105\n      attr source=3\n";
  t += "event 29 priority=20\n  phrase\n    slot bank=106\n      attr source=1\n";
  t += "event 30 priority=20\n  phrase\n    slot bank=107\n      attr source=1\n";
  t += "event 34 priority=25\n  phrase\n    slot bank=108\n      attr source=1\n";
  // Two attr sources, to match the "attributes=2" of the spotter bank below.
  t += "event 37 priority=50\n  phrase\n    slot bank=109\n      attr source=1\n      attr source=2\n";
  t += "event 45 priority=30\n  phrase\n    slot bank=110\n      attr source=1\n";
  t += "event 49 priority=40\n  phrase\n    slot bank=111\n      attr source=1\n";
  t += "event 66 priority=15\n  phrase\n    slot bank=112\n      attr source=1\n";
  // The slots stand in speaking order: a number, the word "point", then a second number.
  t += "event 71 priority=10\n  phrase\n    slot bank=20 arg=1 choice=row\n    slot bank=113\n"
       "    slot bank=20 arg=2 choice=row\n";
  t += "event 90 priority=30\n  phrase\n    slot bank=114\n      attr source=1\n"
       "  phrase weight=0\n    slot bank=115\n      attr source=2\n";
  t += "event 91 priority=20\n  phrase\n    slot bank=116\n";
  t += "event 93 priority=30\n  phrase\n    slot bank=117\n      attr source=3\n";
  t += "event 97 priority=35\n  phrase\n    slot bank=118\n      attr source=1\n";

  // The numbers 0..199, one clip in 200 rows.
  t += "bank numbers id=20 rows=200\n  clip audio=n{row}\n";
  // One running pitch for the word banks and the spotter bank; starting it afresh for a bank would
  // repeat pitches already given out.
  double pitch = kFirstWordPitch;
  for (const WordBank& b : WordBanks()) {
    char line[96];
    std::snprintf(line, sizeof line, "bank %s id=%d attributes=1\n", b.name, b.id);
    t += line;
    for (const Word& w : b.words) t += Clip(std::to_string(w.value), w.syllables, &pitch);
  }
  t += "bank spotter id=109 attributes=2\n";
  for (const SpotterCall& c : kSpotter)
    t += Clip(std::to_string(c.first) + "," + std::to_string(c.second), c.syllables, &pitch);
  return t;
}

}  // namespace

const std::string& Description() {
  static const std::string text = BuildDescription();
  return text;
}

// Reads back the names that BuildDescription writes, so the two formats must stay in step. The
// outputs are set only when the result is true.
bool ClipVoice(const std::string& audio, int row, double* pitch, int* syllables) {
  int s = 0, p = 0;
  char end = 0;
  // The trailing %c catches leftover text: "s4p424" converts two fields and passes, while
  // "s4p424x" converts three and is refused.
  if (std::sscanf(audio.c_str(), "s%dp%d%c", &s, &p, &end) == 2 && s > 0 && p > 0) {
    *pitch = p;
    *syllables = s;
    return true;
  }
  // The name is compared literally, braces included; the number itself comes only from the row.
  // Row 7 gives 107 Hz and one syllable, row 42 gives 142 Hz and two, row 150 gives 250 Hz and
  // three.
  if (audio == "n{row}" && row >= 0) {
    *pitch = kNumberPitchBase + row;
    *syllables = 1 + (row >= 13) + (row >= 100);
    return true;
  }
  return false;
}

// Each syllable is a burst of pulses passed through two resonators, followed by silence. The
// syllable count must not be negative, since it is converted to an unsigned size for the reserve;
// ClipVoice only reports counts of one or more.
std::vector<int16_t> Voice(double pitch, int syllables) {
  constexpr double kRate = kSampleRate;
  constexpr double kBurst = 0.16;  // seconds voiced per syllable
  constexpr double kGap = 0.05;
  // Two resonators at vowel formants shape the pulse train.
  struct Resonator {
    double a1, a2, gain, y1 = 0, y2 = 0;
    Resonator(double freq, double bandwidth) {
      // The pole radius sets how fast the ringing dies away. It stays below 1 for a positive
      // bandwidth, which keeps the filter stable: 110 Hz at 22050 Hz gives about 0.984.
      const double r = std::exp(-M_PI * bandwidth / kRate);
      a1 = 2 * r * std::cos(2 * M_PI * freq / kRate);
      a2 = -r * r;
      gain = 1 - r;
    }
    double Step(double x) {
      // y1 and y2 are the last two outputs, so y2 has to take the old y1 before y1 is overwritten.
      const double y = gain * x + a1 * y1 + a2 * y2;
      y2 = y1;
      y1 = y;
      return y;
    }
  };
  // 3528 samples of sound and, rounded down, 1102 of silence: 4630 samples a syllable, or about
  // 0.21 s.
  const size_t burst = size_t(kBurst * kRate);
  const size_t gap = size_t(kGap * kRate);
  std::vector<int16_t> pcm;
  pcm.reserve((burst + gap) * size_t(syllables));
  double phase = 0;
  for (int s = 0; s < syllables; ++s) {
    // New resonators for each syllable start with no ringing left from the one before. Even and
    // odd syllables take different formants, so neighbouring bursts sound like different vowels.
    Resonator f1(s % 2 == 0 ? 700 : 500, 110);
    Resonator f2(s % 2 == 0 ? 1200 : 1700, 160);
    for (size_t i = 0; i < burst; ++i) {
      phase += pitch / kRate;
      // A pulse falls on the sample where the phase passes 1. Taking off 1 instead of resetting to
      // 0 keeps the remainder, so the average pitch is exact: at 280 Hz the pulses lie 78 or 79
      // samples apart.
      const double pulse = phase >= 1.0 ? 1.0 : 0.0;
      if (phase >= 1.0) phase -= 1.0;
      // A raised-cosine envelope keeps the bursts free of clicks.
      const double env = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(burst));
      const double v = f1.Step(pulse) * 3.0 + f2.Step(pulse) * 2.0;
      const double sample = std::lround(v * env * 16000.0);
      // Limited before the cast, because a value outside the 16-bit range would not survive the
      // conversion.
      pcm.push_back(int16_t(std::max(-32767.0, std::min(32767.0, sample))));
    }
    pcm.insert(pcm.end(), gap, 0);
  }
  return pcm;
}

speech::SpeechAudioSource AudioSource() {
  return [](const std::string& audio, int row, std::vector<uint8_t>* bytes) {
    double pitch = 0;
    int syllables = 0;
    // A name that ClipVoice does not know makes the source return false and leaves the caller's
    // bytes untouched.
    if (!ClipVoice(audio, row, &pitch, &syllables)) return false;
    mpeg_tools::Layer2Options options;
    // Must be the rate that Voice generates at; another value would change the pitch and length of
    // the clips when played.
    options.sampleRate = kSampleRate;
    options.mode = mpeg_tools::ChannelMode::kMono;
    options.bitRate = kBitRate;
    bytes->clear();
    return mpeg_tools::EncodeLayer2(Voice(pitch, syllables), options, bytes);
  };
}

// The description decides which clips exist, and the audio source turns their names into sound. A
// new form of audio name therefore needs a matching case in ClipVoice.
bool Build(speech::CompiledSpeech* out, std::string* error) {
  return speech::CompileSpeechData(Description(), AudioSource(), out, error);
}

}  // namespace demo_speech
