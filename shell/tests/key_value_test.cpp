/*
 * Checks that settings held in typed entries survive being written as text and read back, and that
 * odd input leaves them in range or unchanged. Each test builds a Record, whose entries join its
 * list in the order of their Init calls; WriteAll and ReadAll then run that list against one file
 * in the fixture's temporary folder. Which list is open for joining is state kept outside the
 * records, so a list has to be closed again before unrelated entries are set up.
 */
#include "shell/key_value.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/tests/temp_folder.h"
#include "tests/unit_support/test_files.h"

namespace {

// A settings record of every kind, declared in file order while its list registers.
struct Record {
  // Init takes no list: an entry joins whichever list is registering at that moment. The calls
  // must therefore stand between SetRegistering(1) and SetRegistering(0), and their order becomes
  // the order of the lines in the file.
  Record() {
    list.SetRegistering(1);
    game.Init("Game");
    realism.Init("Realism", 1, 0, 1);
    port.Init("Port", 30000, 1025, 65535, "first port");
    laps.Init("Race Laps", 20, 1, 500, "laps of a race");
    gain.Init("Gain", 0.5f, 0.0f, 1.0f);
    binding.Init("Control - Horn", 0, 89);
    name.Init("Name", "Driver", "never written");
    sound.Init("Sound");
    volume.Init("Volume", 80, 0, 100);
    list.SetRegistering(0);
  }
  // Declared first, so it is built before the entries that join it and destroyed after them.
  KeyValueList list;
  KeyValueSection game;
  KeyValueBool realism;
  KeyValueShort port;
  KeyValueInt laps;
  KeyValueFloat gain;
  KeyValueIntPair binding;
  KeyValueString name;
  KeyValueSection sound;
  KeyValueInt volume;
};

class KeyValueTest : public ::testing::Test {
 protected:
  std::string Path() const { return folder_ / "settings.txt"; }
  // The temporary stream is closed at the end of the statement, so the text is complete before a
  // test reads it. Binary mode keeps "\r" and "\n" exactly as given.
  void WriteText(const std::string& text) { std::ofstream(Path(), std::ios::binary) << text; }
  std::string ReadText() const {
    return test_files::ReadText(Path());
  }
  // Reads the record from the file; returns how many entries were found.
  int ReadInto(Record& record) {
    DataFile file;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns an
    // int.
    EXPECT_TRUE(file.OpenRead(Path().c_str(), true));
    return record.list.ReadAll(file);
  }
  TempFolder folder_;
};

TEST_F(KeyValueTest, WriteThenReadRoundTripsEveryKind) {
  Record out;
  out.realism.Set(0);
  // Above 32767, so a signed 16-bit value would come back negative.
  out.port.Set(40404);
  out.laps.Set(-7);  // clamped on setting too
  out.gain.Set(0.123456f);
  out.binding.Set(1, 157);
  // The inner quotes are written without escapes, so the reader must not end the value at the
  // first quote it meets after the opening one.
  out.name.Set("Jo \"Fast\" Doe");
  out.volume.Set(55);
  {
    // The block ends the life of the file object before ReadText opens the same path.
    DataFile file;
    ASSERT_TRUE(file.OpenWrite(Path().c_str(), DataFile::kPlain, true, false));
    ASSERT_TRUE(out.list.WriteAll(file, "// heading\n"));
  }
  EXPECT_EQ(ReadText(),
            "// heading\n"
            "\n[ Game ]\n"
            "Realism=\"0\"\n"
            "Port=\"40404\" // first port\n"
            "Race Laps=\"1\" // laps of a race\n"
            "Gain=\"0.12346\"\n"
            "Control - Horn=\"(1, 157)\"\n"
            "Name=\"Jo \"Fast\" Doe\"\n"
            "\n[ Sound ]\n"
            "Volume=\"55\"\n");

  Record in;
  // Section headings count as found entries too: seven values and two sections make 9.
  EXPECT_EQ(ReadInto(in), in.list.GetCount());
  EXPECT_EQ(in.realism.Get(), 0);
  EXPECT_EQ(in.port.Get(), 40404);
  EXPECT_EQ(in.laps.Get(), 1);
  EXPECT_FLOAT_EQ(in.gain.Get(), 0.12346f);
  EXPECT_EQ(in.binding.GetFirst(), 1);
  EXPECT_EQ(in.binding.GetSecond(), 157);
  EXPECT_STREQ(in.name.Get(), "Jo \"Fast\" Doe");
  EXPECT_EQ(in.volume.Get(), 55);
}

TEST_F(KeyValueTest, KeysInAnyOrderAreFoundByRescan) {
  // The lines stand in the reverse of the registration order. "[ Game ]" is sought first and found
  // on the last line, so every later entry lies before the place where the previous one was found.
  WriteText(
      "Volume=\"12\"\n"
      "Name=\"Rescan\"\n"
      "[ Sound ]\n"
      "Gain=\"0.25\"\n"
      "// a comment between\n"
      "\n"
      "Control - Horn=\"(0, 30)\"\n"
      "Race Laps=\"99\"\n"
      "Port=\"2000\"\n"
      "Realism=\"0\"\n"
      "[ Game ]\n");
  Record in;
  EXPECT_EQ(ReadInto(in), in.list.GetCount());
  EXPECT_EQ(in.volume.Get(), 12);
  EXPECT_STREQ(in.name.Get(), "Rescan");
  EXPECT_FLOAT_EQ(in.gain.Get(), 0.25f);
  EXPECT_EQ(in.binding.GetSecond(), 30);
  EXPECT_EQ(in.laps.Get(), 99);
  EXPECT_EQ(in.port.Get(), 2000);
  EXPECT_EQ(in.realism.Get(), 0);
}

TEST_F(KeyValueTest, ValuesAreClampedAndCutOnReading) {
  struct Case {
    const char* line;
    int laps;  // Race Laps: 1..500, default 20
  };
  const Case cases[] = {
      {"Race Laps=\"501\"", 500},
      {"Race Laps=\"-3\"", 1},
      {"Race Laps=\"99999999999999999999\"", 500},
      {"Race Laps=\"42 // the usual\"", 42},  // "//" inside the value cuts it
      {"Race Laps=\"7\" // comment", 7},
      {"Race Laps=\"\"", 20},                 // no value: unchanged
      {"Race Laps=\"many\"", 20},
      {"Race Laps=33", 33},                   // quotes may be left out
      {"Race Laps=\"8\"\r", 8},
      {"race laps=\"9\"", 20},                // keys compare case-sensitively
      {"Race Laps =\"9\"", 20},
  };
  for (const Case& c : cases) {
    WriteText(std::string(c.line) + "\n");
    // A new record for each line, so that 20 in the result means the value was left at its
    // default.
    Record in;
    ReadInto(in);
    EXPECT_EQ(in.laps.Get(), c.laps) << c.line;
  }

  WriteText(
      "Port=\"80\"\n"             // below 1025
      "Gain=\"7.5\"\n"            // above 1
      "Volume=\"-1\"\n"
      "Realism=\"yes\"\n"         // anything but "0" is true
      "Control - Horn=\"(4)\"\n"  // half a pair: unchanged
      "Name=\"a//b\"\n");
  Record in;
  // The default is already 1; starting from 0 shows that "yes" was really read.
  in.realism.Set(0);
  ReadInto(in);
  EXPECT_EQ(in.port.Get(), 1025);
  EXPECT_FLOAT_EQ(in.gain.Get(), 1.0f);
  EXPECT_EQ(in.volume.Get(), 0);
  EXPECT_EQ(in.realism.Get(), 1);
  EXPECT_EQ(in.binding.GetFirst(), 0);
  EXPECT_EQ(in.binding.GetSecond(), 89);
  EXPECT_STREQ(in.name.Get(), "a");

  WriteText("Port=\"70000\"\nGain=\"nan\"\nRealism=\"0\"\n");
  Record other;
  ReadInto(other);
  // The limit has to be applied before narrowing: 70000 cut to 16 bits is 4464, which would pass
  // as a valid port.
  EXPECT_EQ(other.port.Get(), 65535);
  EXPECT_FLOAT_EQ(other.gain.Get(), 0.5f);  // not a number: unchanged
  EXPECT_EQ(other.realism.Get(), 0);
}

TEST_F(KeyValueTest, MissingKeyLeavesValueAndPositionAlone) {
  WriteText("Race Laps=\"30\"\nVolume=\"10\"\n");
  Record in;
  in.gain.Set(0.75f);
  DataFile file;
  ASSERT_TRUE(file.OpenRead(Path().c_str(), true));
  const long start = file.Tell();
  // A single Read looks only onward from the current position, and when it fails it puts the
  // position back.
  EXPECT_FALSE(in.gain.Read(file));
  EXPECT_EQ(file.Tell(), start);
  EXPECT_FLOAT_EQ(in.gain.Get(), 0.75f);

  // In order: each read leaves the file after its line.
  EXPECT_TRUE(in.laps.Read(file));
  const long afterLaps = file.Tell();
  EXPECT_GT(afterLaps, start);
  // Out of order: Volume is found, the file goes back to where the search began.
  EXPECT_FALSE(in.laps.Read(file));
  // Had the failed search stayed at the end of the file, the read of Volume below would find
  // nothing.
  EXPECT_EQ(file.Tell(), afterLaps);
  EXPECT_TRUE(in.volume.Read(file));
  EXPECT_EQ(in.laps.Get(), 30);
  EXPECT_EQ(in.volume.Get(), 10);
}

TEST_F(KeyValueTest, RegistrationAndReset) {
  Record record;
  ASSERT_EQ(record.list.GetCount(), 9);
  const char* const keys[] = {"[ Game ]", "Realism", "Port", "Race Laps", "Gain",
                              "Control - Horn", "Name", "[ Sound ]", "Volume"};
  // A section's key is its whole heading line, brackets and blanks included, though Init got the
  // bare name.
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(record.list.GetEntry(i)->GetKey(), keys[i]);
  EXPECT_EQ(GetRegisteringList(), nullptr);

  // Nothing joins a list that stopped registering.
  KeyValueInt stray;
  stray.Init("Stray", 1, 0, 2);
  EXPECT_EQ(record.list.GetCount(), 9);

  record.laps.Set(3);
  record.binding.Set(5, 6);
  record.name.Set("changed");
  record.list.ResetAll();
  EXPECT_EQ(record.laps.Get(), 20);
  EXPECT_EQ(record.binding.GetSecond(), 89);
  EXPECT_STREQ(record.name.Get(), "changed");  // text entries have no default to return to

  // A list destroyed while registering leaves no list open.
  {
    KeyValueList temporary;
    temporary.SetRegistering(1);
    EXPECT_EQ(GetRegisteringList(), &temporary);
  }
  // The destructor has to close the registration, or the next Init would join a list that no
  // longer exists.
  EXPECT_EQ(GetRegisteringList(), nullptr);
}

TEST_F(KeyValueTest, GzipSettingsFileReadsTheSame) {
  {
    DataFile file;
    ASSERT_TRUE(file.OpenWrite(Path().c_str(), DataFile::kGzipFast, true, false));
    ASSERT_TRUE(file.WriteString("Volume=\"3\"\nRace Laps=\"4\"\n"));
  }
  Record in;
  // Only the two entries present are counted. Race Laps is sought before Volume but stands after
  // it, so going back must work in compressed data as well.
  EXPECT_EQ(ReadInto(in), 2);
  EXPECT_EQ(in.volume.Get(), 3);
  EXPECT_EQ(in.laps.Get(), 4);
}

}  // namespace
