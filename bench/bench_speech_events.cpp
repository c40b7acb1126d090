// The speech-event library: a post and PlayNext for a typical sentence of a few slots, and for
// a phrase of twelve slots with phrase variables whose search runs to the combination cap
// (every combination over the longest-sentence limit).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "audio/speech_events.h"
#include "tools/lib/speech_compiler.h"

namespace {

namespace se = SpeechEvents;

// Discards each segment, so the timings cover choosing the sentence and not playing it.
void NoPlay(const se::PlaySegment&) {}

// Declared in the benchmark's own scope so that the compiled bytes and the bank table handed to
// the library last until Shutdown.
struct Loaded {
  speech::CompiledSpeech compiled;
  speech::SpeechBankHeader table[8];
};

// Compiles the description and loads it into a fresh library.
bool Start(Loaded& l, const std::string& text) {
  std::string error;
  // Supplies no audio for any clip; the descriptions give each clip's length in blocks instead.
  const speech::SpeechAudioSource silence = [](const std::string&, int, std::vector<uint8_t>*) { return false; };
  if (!speech::CompileSpeechData(text, silence, &l.compiled, &error)) return false;
  se::Init(&NoPlay, 0, 44100);
  // The table has to be in place before the banks are registered, and the event file, whose slots
  // name those banks, is loaded last.
  se::SetBankTable(8, l.table);
  for (speech::CompiledBank& b : l.compiled.banks) se::RegisterBank(b.header.data(), b.header.size());
  return se::LoadEventFile(l.compiled.eventFile.data(), l.compiled.eventFile.size(), 0) == 1;
}

void BM_SpeechTypicalSentence(benchmark::State& state) {
  Loaded l;
  // Two number slots around a word slot. The number bank has 200 rows, so the posted 83 and 45 are
  // both in range, and five of the six word clips carry value 0.
  const bool ok = Start(l,
                        "event 71\n"
                        "  phrase\n"
                        "    slot bank=20 arg=1 choice=row\n"
                        "    slot bank=21\n"
                        "      attr source=any allowed=0x1\n"
                        "    slot bank=20 arg=2 choice=row\n"
                        "bank numbers id=20 rows=200\n"
                        "  clip blocks=8\n"
                        "bank words id=21 attributes=1 history=4\n"
                        "  clip values=0 blocks=4\n  clip values=0 blocks=4\n  clip values=1 blocks=4\n"
                        "  clip values=0 blocks=4\n  clip values=0 blocks=4\n  clip values=0 blocks=4\n");
  if (!ok) {
    state.SkipWithError("the description did not load");
    return;
  }
  int played = 0;
  for (auto _ : state) {
    // Posted afresh in each iteration, so that PlayNext has an event to work on.
    se::Post(se::MakeEventKey(0, 0, 71), 2, 83, 45);
    played += se::PlayNext(0);
  }
  benchmark::DoNotOptimize(played);
  se::Shutdown();
}
BENCHMARK(BM_SpeechTypicalSentence);

void BM_SpeechCombinationCap(benchmark::State& state) {
  // One clip of 100 blocks already reaches the longest limit, so twelve slots, 1200 blocks, are
  // far over it whichever clips are tried.
  std::string text = "events longest=100\nevent 1 flags=held\n  phrase vars=2\n";
  text += "    slot bank=21\n      attr source=bind pvar=0\n";
  text += "    slot bank=21\n      attr source=bind pvar=1\n";
  // Slots 2 to 11 alternate between the two variables that the first two slots bind.
  for (int s = 2; s < 12; ++s) text += "    slot bank=21\n      attr source=match pvar=" + std::to_string(s % 2) + "\n";
  text += "bank words id=21 attributes=1\n";
  // Eight clips share the values 0 to 3, two clips to a value. With 8 choices in each binding slot
  // and 2 in each of the ten matching ones, there are 8 x 8 x 1024 = 65536 combinations.
  for (int c = 0; c < 8; ++c) text += "  clip values=" + std::to_string(c % 4) + " blocks=100\n";
  Loaded l;
  if (!Start(l, text)) {
    state.SkipWithError("the description did not load");
    return;
  }
  se::SetChannelMode(1, 0);
  int played = 0;
  for (auto _ : state) {
    se::Post(se::MakeEventKey(0, 0, 1), 0);
    played += se::PlayNext(0);
  }
  benchmark::DoNotOptimize(played);
  se::Shutdown();
}
BENCHMARK(BM_SpeechCombinationCap)->Unit(benchmark::kMillisecond);

}  // namespace
