// The demo installation's commentary speech: its files pass the load-time check, every event
// the commentary posts has a phrase the speech-event library fills, and every clip's range of
// the data files decodes to the clip's own pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/speech_events.h"
#include "audio/speech_files.h"
#include "audio/tests/pitch_support.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/demo_speech.h"
#include "tools/lib/mpeg_writer.h"

namespace {

namespace se = SpeechEvents;

// Ends in a slash, so callers append a bank name or a relative path directly.
std::string Folder() { return std::string(VORTREK_DEMO_DIR) + "/" + demo_speech::kFolder + "/"; }

using audio_test::EstimatePitch;

TEST(DemoSpeech, TheFilesPassTheCheckAndEveryPostedEventSpeaks) {
  std::vector<uint8_t> events = test_files::ReadBytes(Folder() + "eventDat/events.evt");
  ASSERT_TRUE(speech::ValidateSpeechEventFile(events.data(), events.size()));
  const char* const names[] = {"numbers", "contact", "welcome", "passes", "finish", "laps", "fuel", "pitstop",
                               "dropped", "phase", "lineup", "line", "crew", "pitspeed", "warning", "qualify",
                               "gridwalk", "rival", "point", "spotter"};
  // The library is handed pointers into these buffers and into events, so they all stay in scope
  // until after Shutdown.
  std::vector<std::vector<uint8_t>> headers;
  for (const char* n : names) {
    headers.push_back(test_files::ReadBytes(Folder() + n + ".hdr"));
    ASSERT_TRUE(speech::ValidateSpeechBankHeader(headers.back().data(), headers.back().size())) << n;
  }

  speech::SpeechBankHeader table[32];
  // Static storage lets the callback below count without capturing anything, and a lambda with no
  // captures converts to a plain function pointer.
  static int played = 0;
  se::Init([](const se::PlaySegment&) { ++played; }, 0, se::BytesPerSecond(22050, 16, 0));
  // The table must be set before banks are registered. It has 32 places for the 20 banks named
  // above.
  se::SetBankTable(32, table);
  for (std::vector<uint8_t>& h : headers) ASSERT_GE(se::RegisterBank(h.data(), h.size()), 0);
  ASSERT_EQ(se::LoadEventFile(events.data(), events.size(), 0), 1);
  // One post of each event the commentary makes, with arguments it posts.
  struct Post {
    uint16_t id;
    std::vector<int32_t> args;
    // The number of segments the chosen phrase should play, checked against both the return value
    // and the callback's count.
    int clips;
  };
  // Some ids appear more than once with different arguments, so that more than one case of an
  // event gets a phrase. Event 71, for instance, must play three clips for {83, 45} and for {199,
  // 0}. Event 91 posts no arguments at all.
  const Post posts[] = {
      {0, {2, 7, 64, 2}, 2},  {1, {3, 1, 1}, 2},    {1, {15, 15, 1}, 2}, {2, {4, 12}, 2},
      {20, {128, 999999, 0, 0}, 1}, {26, {1024, 16}, 1}, {26, {32, 0}, 1}, {27, {4, 64, 32}, 1},
      {29, {16}, 1},          {30, {16, 1, 1, 2}, 1}, {34, {64}, 1},      {37, {128, 4, 12}, 1},
      {37, {64, 4, -1}, 1},   {45, {16}, 1},        {49, {2}, 1},        {66, {4, 3}, 1},
      {71, {83, 45}, 3},      {71, {199, 0}, 3},    {90, {16, 0, 12}, 1}, {90, {0, 2, 0}, 1},
      {91, {}, 1},            {93, {0, 0, 8}, 1},   {93, {0, 0, 256}, 1}, {97, {8, 1}, 1},
      {97, {16, 1}, 1},       {97, {1, 1}, 1},
  };
  for (const Post& p : posts) {
    // Cleared for each post, so the count belongs to this phrase alone.
    played = 0;
    // Each post is played before the next is made, so PlayNext can only be answering this one.
    ASSERT_EQ(se::PostArgs(se::MakeEventKey(0, 0, p.id), int(p.args.size()), p.args.data()), 1) << p.id;
    EXPECT_EQ(se::PlayNext(0), p.clips) << "event " << p.id;
    EXPECT_EQ(played, p.clips);
  }
  se::Shutdown();
}

TEST(DemoSpeech, EveryClipDecodesToItsOwnPitch) {
  speech::SpeechSource source;
  std::string error;
  // The parsed description supplies the banks, clips and row counts to walk through; the headers
  // and data files on disk are then checked against it.
  ASSERT_TRUE(speech::ParseSpeechSource(demo_speech::Description(), &source, &error)) << error;
  int checked = 0;
  for (const speech::BankSource& bank : source.banks) {
    const std::vector<uint8_t> header = test_files::ReadBytes(Folder() + bank.name + ".hdr");
    const std::vector<uint8_t> data = test_files::ReadBytes(Folder() + bank.name + ".dat");
    const speech::SpeechBankHeader h(header.data(), header.size());
    // The header's total must match the data file exactly, so a header and data file written at
    // different times are caught here.
    ASSERT_EQ(data.size(), h.AudioBytes()) << bank.name;
    // A bank with rows is sampled at six of them, not decoded in full. The last sample is row 199,
    // so such a bank needs at least 200 rows. A bank without rows has only row 0.
    const std::vector<int> rows = bank.rows > 0 ? std::vector<int>{0, 7, 45, 83, 150, 199} : std::vector<int>{0};
    for (size_t c = 0; c < bank.clips.size(); ++c) {
      for (int row : rows) {
        double pitch = 0;
        int syllables = 0;
        // Gives the pitch that this clip should have in this row, the expected value for the
        // estimate below.
        ASSERT_TRUE(demo_speech::ClipVoice(bank.clips[c].audio, row, &pitch, &syllables)) << bank.clips[c].audio;
        const speech::SpeechClipRange range = h.ClipRange(int(c), row);
        // Checked before the iterators are formed, since stepping past the end of data would be
        // undefined.
        ASSERT_LE(range.offset + range.length, data.size());
        // Every clip has to start on a block boundary, as counted from the start of the data file.
        ASSERT_EQ(range.offset % h.BlockBytes(), 0u);
        const std::vector<uint8_t> clip(data.begin() + long(range.offset),
                                        data.begin() + long(range.offset + range.length));
        const mpeg_tools::ReferencePcm pcm = mpeg_tools::DecodeReference(clip);
        // The zero padding after the clip's frames ends the decoding with an error, after
        // the clip's samples.
        ASSERT_FALSE(pcm.samples.empty()) << bank.name << " clip " << c << " row " << row;
        EXPECT_EQ(pcm.sampleRate, demo_speech::kSampleRate);
        EXPECT_EQ(pcm.channels, 1);
        // The tolerance is relative: a 200 Hz voice may be off by 2 Hz. A range pointing at a
        // neighbouring clip shows up here when the pitches differ by more.
        EXPECT_NEAR(EstimatePitch(pcm.samples, pcm.sampleRate), pitch, pitch * 0.01)
            << bank.name << " clip " << c << " row " << row;
        ++checked;
      }
    }
  }
  // Guards against loops that pass because they had little or nothing to check.
  EXPECT_GT(checked, 80);
}

}  // namespace
