/*
 * Writes real files in a temporary folder through DataFile, plain and gzip, and reads them back to
 * check lines, offsets, name escaping, mode bits and failure results. Most tests write in an inner
 * scope, so that the stream is closed before the same path is opened again. ReadLines gathers a
 * file's lines through DataFile itself, while test_files::ReadText shows what is really on the
 * disk. Some tests also change process-wide state, such as environment variables or the file-size
 * limit, and put it back afterwards.
 */
#include "engine/util/data_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/util/line_parser.h"
#include "engine/util/tests/temp_folder.h"
#include "platform/os/os_path.h"
#include "tests/unit_support/test_files.h"

namespace {

// Lines keep their line endings, as ReadLine delivers them. The size is the whole buffer with its
// terminator, so a line of size bytes or more would come back cut. The checks are EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
std::vector<std::string> ReadLines(const std::string& path, int size = 256) {
  DataFile f;
  std::vector<std::string> lines;
  EXPECT_TRUE(f.OpenRead(path.c_str(), true)) << path;
  std::vector<char> buf(static_cast<size_t>(size));
  while (f.ReadLine(buf.data(), size) != nullptr) lines.emplace_back(buf.data());
  EXPECT_TRUE(f.Close());
  return lines;
}

// Six lines that cover the awkward cases: an empty line, a CR LF ending, a lone brace and a last
// line that ends with the file.
const char kText[] =
    "[GAME]\n"
    "NAME=\"Pit Wall\"  // comment\n"
    "\n"
    "POS=(1.5,2.5,-3.25)\r\n"
    "}\n"
    "last line without a line feed";

}  // namespace

// The same text written plain and at every gzip level reads back as the same lines.
TEST(DataFile, PlainAndGzipReadBackIdentical) {
  TempFolder tmp;
  const std::string plain = tmp / "plain.txt";
  {
    DataFile f;
    ASSERT_TRUE(f.OpenWrite(plain.c_str(), DataFile::kPlain, true, false));
    EXPECT_EQ(f.GetKind(), DataFile::kPlain);
    EXPECT_FALSE(f.IsReadMode());
    EXPECT_TRUE(f.WriteString(kText));
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.Close());  // nothing open any more
  }
  const std::vector<std::string> expected = ReadLines(plain);
  ASSERT_EQ(expected.size(), 6u);
  // The carriage return survives even though the file was opened as text, so callers have to strip
  // it themselves.
  EXPECT_EQ(expected[3], "POS=(1.5,2.5,-3.25)\r\n");
  EXPECT_EQ(expected[5], "last line without a line feed");

  for (int kind : {1, 2, 3, 4, 9}) {
    for (bool text : {true, false}) {
      const std::string path = tmp / ("level" + std::to_string(kind) + (text ? "t" : "b") + ".gz");
      DataFile f;
      ASSERT_TRUE(f.OpenWrite(path.c_str(), kind, text, false)) << kind;
      // Written in two ways: formatted and raw.
      EXPECT_TRUE(f.Printf("%s", "[GAME]\n"));
      // "[GAME]\n" is 7 bytes and went out through Printf, so the raw write starts at offset 7 and
      // both together give kText.
      const std::string rest = std::string(kText).substr(7);
      EXPECT_EQ(f.Write(rest.data(), rest.size()), rest.size());
      EXPECT_TRUE(f.Close());
      const std::string bytes = test_files::ReadText(path);
      // A gzip header takes 10 bytes and starts with 0x1f 0x8b. This proves that the file is
      // compressed; the line comparison below would also pass for a plain one.
      ASSERT_GE(bytes.size(), 10u);
      EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1f) << kind;
      EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8b) << kind;
      // The reader is not told the kind: OpenRead gets just the path and the text flag.
      EXPECT_EQ(ReadLines(path), expected) << kind;
    }
  }
}

TEST(DataFile, TellAndSeekReturnToTheSameLine) {
  TempFolder tmp;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "LINE=" + std::to_string(i) + "\n";
  for (int kind : {0, 4}) {
    const std::string path = tmp / ("seek" + std::to_string(kind));
    {
      // No Close here: leaving the scope has to flush and close the stream before the file is
      // read.
      DataFile f;
      ASSERT_TRUE(f.OpenWrite(path.c_str(), kind, true, false));
      EXPECT_TRUE(f.WriteString(text.c_str()));
    }
    DataFile f;
    ASSERT_TRUE(f.OpenRead(path.c_str(), true));
    char line[64];
    for (int i = 0; i < 1500; ++i) ASSERT_NE(f.ReadLine(line, sizeof(line)), nullptr);
    const long at = f.Tell();
    EXPECT_EQ(at, static_cast<long>(text.find("LINE=1500\n")));
    ASSERT_NE(f.ReadLine(line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "LINE=1500\n");
    // One more line is read first, so the seek has to go back over two lines, from 13910 to 13890.
    ASSERT_NE(f.ReadLine(line, sizeof(line)), nullptr);
    EXPECT_EQ(f.Seek(at), at);
    ASSERT_NE(f.ReadLine(line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "LINE=1500\n") << kind;
    // On a stream being read the result is the new position: 13900 - 10 = 13890. On the written
    // stream further down it is 0 for success.
    EXPECT_EQ(f.SeekRelative(-10), at);  // back over "LINE=1500\n"
    ASSERT_NE(f.ReadLine(line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "LINE=1500\n") << kind;
    EXPECT_TRUE(f.Rewind());
    ASSERT_NE(f.ReadLine(line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "LINE=0\n") << kind;
  }
  // A plain stream being written seeks with stdio's results.
  DataFile w;
  ASSERT_TRUE(w.OpenWrite((tmp / "w.txt").c_str(), DataFile::kPlain, false, false));
  EXPECT_TRUE(w.WriteString("0123456789"));
  EXPECT_EQ(w.Seek(4), 4);
  // The 0 is a success code in the manner of fseek, not a position; Tell shows that the stream
  // moved from 4 to 6.
  EXPECT_EQ(w.SeekRelative(2), 0);
  EXPECT_EQ(w.Tell(), 6);
  EXPECT_TRUE(w.SeekEnd());
  EXPECT_EQ(w.Tell(), 10);
}

TEST(DataFile, AppendIsPlainOnly) {
  TempFolder tmp;
  const std::string path = tmp / "results.txt";
  {
    DataFile f;
    ASSERT_TRUE(f.OpenWrite(path.c_str(), DataFile::kPlain, true, false));
    EXPECT_TRUE(f.Printf("first %d\n", 1));
  }
  DataFile f;
  // The requested gzip level is dropped without an error, so a caller that needs to know the kind
  // has to ask GetKind. The raw text at the end shows that the second line was added uncompressed.
  ASSERT_TRUE(f.OpenAppend(path.c_str(), DataFile::kGzipBest, true, false));
  EXPECT_EQ(f.GetKind(), DataFile::kPlain);
  EXPECT_TRUE(f.Printf("second %s\n", "2"));
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(test_files::ReadText(path), "first 1\nsecond 2\n");
}

TEST(DataFile, OpenReadOfMissingFile) {
  TempFolder tmp;
  DataFile f;
  EXPECT_FALSE(f.OpenRead((tmp / "missing.txt").c_str(), true));
  // The kind and the mode are set even though the open failed, so neither tells whether a file is
  // open; IsOpen does.
  EXPECT_EQ(f.GetKind(), 1);
  EXPECT_TRUE(f.IsReadMode());
  EXPECT_FALSE(f.IsOpen());
  char line[8];
  EXPECT_EQ(f.ReadLine(line, sizeof(line)), nullptr);
  // A folder of the file's name is never opened as the file.
  ASSERT_TRUE(os::MakeDirectory((tmp / "folder.txt").c_str()));
  EXPECT_FALSE(f.OpenRead((tmp / "folder.txt").c_str(), true));
}

// Printf on a gzip stream: an empty text is refused; a text longer than the format buffer is
// written whole.
TEST(DataFile, GzipPrintf) {
  TempFolder tmp;
  const std::string path = tmp / "printf.gz";
  const std::string longText(5000, 'z');
  {
    DataFile f;
    ASSERT_TRUE(f.OpenWrite(path.c_str(), DataFile::kGzipHigh, true, false));
    EXPECT_FALSE(f.Printf("%s", ""));
    EXPECT_TRUE(f.Printf("%s\n", longText.c_str()));
    EXPECT_TRUE(f.Flush());
  }
  DataFile f;
  ASSERT_TRUE(f.OpenRead(path.c_str(), true));
  // The buffer is larger than the 5001 bytes expected, so cutting it to Read's count checks the
  // length as well as the content.
  std::string back(6000, '\0');
  back.resize(f.Read(back.data(), back.size()));
  EXPECT_EQ(back, longText + "\n");
  DataFile p;
  ASSERT_TRUE(p.OpenWrite((tmp / "plain").c_str(), DataFile::kPlain, true, false));
  // A plain stream accepts the same empty text that the gzip stream refuses.
  EXPECT_TRUE(p.Printf("%s", ""));
}

// A line longer than the reader's buffer comes back cut, and its rest is not read as a
// further line.
TEST(DataFile, OverlongLineIsCutAndItsRestDropped) {
  TempFolder tmp;
  const std::string longLine = "KEY=" + std::string(496, 'x');  // 500 bytes
  for (int kind : {0, 2}) {
    const std::string path = tmp / ("long" + std::to_string(kind));
    {
      DataFile f;
      ASSERT_TRUE(f.OpenWrite(path.c_str(), kind, true, false));
      // The 500-byte line comes back as its first 383 bytes; the other 117 and the line feed must
      // vanish, or NEXT=1 would not be the next line read.
      EXPECT_TRUE(f.Printf("%s\nNEXT=1\n%s", longLine.c_str(), std::string(383, 'y').c_str()));
      EXPECT_TRUE(f.Printf("\nEND=2\n"));
    }
    DataFile f;
    LineParser p;
    ASSERT_TRUE(f.OpenRead(path.c_str(), true));
    ASSERT_NE(f.ReadLine(p.RawLine(), LineParser::kLineSize), nullptr);
    EXPECT_EQ(std::string(p.RawLine()), longLine.substr(0, LineParser::kLineSize - 1));
    ASSERT_NE(f.ReadLine(p.RawLine(), LineParser::kLineSize), nullptr);
    EXPECT_STREQ(p.RawLine(), "NEXT=1\n") << kind;
    // The 383 letters and the terminator fill the buffer before the line feed is reached. ReadLine
    // has to swallow that line feed too, otherwise the next call would return a line holding
    // nothing else.
    ASSERT_NE(f.ReadLine(p.RawLine(), LineParser::kLineSize), nullptr);  // exactly fills
    EXPECT_EQ(std::string(p.RawLine()), std::string(383, 'y'));
    ASSERT_NE(f.ReadLine(p.RawLine(), LineParser::kLineSize), nullptr);  // its line feed went
    EXPECT_STREQ(p.RawLine(), "END=2\n") << kind;
    EXPECT_EQ(f.ReadLine(p.RawLine(), LineParser::kLineSize), nullptr);
  }
}

// Names below a known root are opened under their escaped form.
TEST(DataFile, NamesAreEscapedBelowARoot) {
  TempFolder tmp;
  // The root holds a blank and a non-ASCII letter on purpose: both must stay as they are while the
  // name below the root is escaped.
  ScopedEnv env("XDG_DATA_HOME", (tmp / "data ö").c_str());
  ASSERT_TRUE(os::MakeDirectories(os::DataHome().c_str()));
  const std::string name = os::DataHome() + "Lap*Times?.txt";
  DataFile f;
  ASSERT_TRUE(f.OpenWrite(name.c_str(), DataFile::kPlain, true, false));
  // The star is byte 0x2a and the question mark 0x3f, hence "+~2a" and "+~3f". Path() gives the
  // name really opened, not the one passed in.
  EXPECT_EQ(std::string(f.Path()), os::DataHome() + "Lap+~2aTimes+~3f.txt");
  EXPECT_TRUE(f.WriteString("x\n"));
  EXPECT_TRUE(f.Close());
  EXPECT_TRUE(os::FileExists((os::DataHome() + "Lap+~2aTimes+~3f.txt").c_str()));
  // Reading by the unescaped name finds the file because OpenRead escapes it in the same way.
  EXPECT_EQ(ReadLines(name), std::vector<std::string>{"x\n"});
  ASSERT_TRUE(f.OpenWrite((os::DataHome() + "aux.txt").c_str(), DataFile::kGzipFast, true, false));
  // A device name has no forbidden character, so its first letter is escaped instead: "a" is 0x61.
  EXPECT_EQ(std::string(f.Path()), os::DataHome() + "+~61ux.txt");
}

TEST(DataFile, EnsureWritableUsesTheModeBits) {
  TempFolder tmp;
  const std::string path = tmp / "locked.ini";
  EXPECT_TRUE(EnsureWritable(path.c_str()));  // missing files are writable
  {
    DataFile f;
    ASSERT_TRUE(f.OpenWrite(path.c_str(), DataFile::kPlain, true, false));
  }
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_TRUE(EnsureWritable(path.c_str()));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // 0444 with the owner's write bit 0200 added is 0644. The mode is compared instead of trying a
  // write, which root could do on a 0444 file anyway.
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // the write bit is added, nothing taken away
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  DataFile f;
  // With the last argument true, OpenWrite makes the locked file writable before it opens it.
  EXPECT_TRUE(f.OpenWrite(path.c_str(), DataFile::kPlain, true, true));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(DataFile, CopyFileData) {
  TempFolder tmp;
  const std::string source = tmp / "source.bin";
  std::string bytes;
  // Steps of 7 run through all 256 byte values, zeros and line feeds included, so a copy that
  // treats the data as text would show up.
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>(i * 7));
  {
    std::ofstream out(source, std::ios::binary);
    out << bytes;
  }
  EXPECT_TRUE(CopyFileData(source.c_str(), (tmp / "copy.bin").c_str()));
  EXPECT_EQ(test_files::ReadText(tmp / "copy.bin"), bytes);
  EXPECT_FALSE(CopyFileData((tmp / "missing").c_str(), (tmp / "copy2.bin").c_str()));
  // The copy does not create missing target folders.
  EXPECT_FALSE(CopyFileData(source.c_str(), (tmp / "no/such/folder/copy.bin").c_str()));
  // A full disk: every write to /dev/full fails, but only the close reports it.
  if (::access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(CopyFileData(source.c_str(), "/dev/full"));
  }
  // A file-size limit below the source's size: the writes come up short.
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write fails with an error that CopyFileData can report.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Just the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without privileges.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept until the limit and the handler are restored, so that gtest does not report
  // under the limit.
  const bool copied = CopyFileData(source.c_str(), (tmp / "limited.bin").c_str());
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(copied);
}

// A home folder whose name holds a byte of 128 or more, a blank and a device-like "con"
// component: per-user files are made, found and read under it unchanged.
TEST(DataFile, PerUserFilesUnderAnOddHome) {
  TempFolder tmp;
  const std::string home = tmp / "H\xc3\xb6me dir/con";
  ScopedEnv homeEnv("HOME", home.c_str());
  // With both XDG variables given as null, the data and config folders come out below HOME.
  ScopedEnv dataEnv("XDG_DATA_HOME", nullptr);
  ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
  ASSERT_EQ(os::DataHome(), home + "/.local/share/vortrek/");
  ASSERT_TRUE(os::MakeDirectories((os::DataHome() + "Profiles\\Ann Lee").c_str()));
  // The folder was made as "Profiles" but is opened as "PROFILES", with backslashes. Both must
  // lead to the folder that exists, not to a second one.
  const std::string name = os::DataHome() + "PROFILES\\Ann Lee\\Ann Lee.PLR";
  {
    DataFile f;
    ASSERT_TRUE(f.OpenWrite(name.c_str(), DataFile::kGzipBest, true, true));
    EXPECT_TRUE(f.Printf("[DRIVER]\nName=\"%s\"\n", "Ann Lee"));
  }
  // std::filesystem neither folds case nor takes a backslash as a separator on Linux, so this pins
  // the exact spelling on the disk.
  EXPECT_TRUE(std::filesystem::exists(home + "/.local/share/vortrek/Profiles/Ann Lee/Ann Lee.PLR"));
  EXPECT_EQ(ReadLines(name), (std::vector<std::string>{"[DRIVER]\n", "Name=\"Ann Lee\"\n"}));
  const std::string config = os::ConfigHome() + "Config.ini";
  ASSERT_TRUE(os::MakeDirectories(os::ConfigHome().c_str()));
  {
    DataFile f;
    ASSERT_TRUE(f.OpenWrite(config.c_str(), DataFile::kPlain, true, true));
    EXPECT_TRUE(f.WriteString("VERSION=1.006"));
  }
  EXPECT_EQ(test_files::ReadText(home + "/.config/vortrek/Config.ini"), "VERSION=1.006");
}
