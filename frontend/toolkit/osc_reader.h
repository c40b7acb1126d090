// OscReader: reads the screen description ("optionsLayout.osc") into a screen manager: its
// fonts, attribute sets with their frames, layers, pages and the gizmo tree with actions.
// The description is a text file (plain or gzip) of KEY=value lines and blocks between "{"
// and "}"; docs/frontend.md gives its syntax. The reader lives inside the manager
// (ScreenManager::GetOscReader) and Load runs once per front-end start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"

class AttributeSet;
class Gizmo;
class Layer;
class Page;
class ScreenManager;
class TickClock;
struct AttributeFrame;

class OscReader {
 public:
  enum Level : int { kUndefinedError = 0, kWarning = 1, kError = 2, kCriticalError = 3 };
  // Lines are read this many bytes at a time (a longer line is read as two).
  static constexpr int kLineBufferSize = 256;
  // The archive pre-pass looks at this many data lines.
  static constexpr int kPrePassLines = 33;
  // Reading takes at least this long (the rest is slept).
  static constexpr double kMinimumSeconds = 4.0;
  // CHILD and SUBANIMFRAME blocks deeper than this below their gizmo or frame are skipped.
  static constexpr int kMaxNesting = 32;
  // Layer sound names keep at most this many characters.
  static constexpr size_t kMaxLayerSound = 39;
  static constexpr const char kLogName[] = "osc.err";
  static constexpr const char kIntroMovie[] = "vms.bik";
  static constexpr const char kInGamePattern[] = "*.bik";
  static constexpr const char kNoManagerText[] = "Invalid Options Pointer in Options_OSC_Reader::ReadOptionsObject()";
  static constexpr const char kReadErrorTitle[] = "OSC Read Error";

  // What a Load does besides reading, and what it does it with. Tests, the benchmark and the
  // fuzz target switch the pauses off or give their own clock and players.
  struct Services {
    const TickClock* clock = nullptr;           // null: the system clock
    std::function<void(int)> sleepMs;           // empty: the thread sleeps
    std::function<int(const char*)> playMovie;  // empty: VidMan::PlayMovie
    std::string movieDir;                       // empty: the configuration's movie folder
    std::string inGameMovieDir;                 // empty: the configuration's in-game folder
    std::string logDir;                         // empty: the configuration's log folder
    std::function<void(ScreenManager&)> title;  // empty: ScreenManager::ShowTitle
    bool showTitle = true;
    bool minimumTime = true;
    bool movies = true;
  };
  // What every reader made from now on starts with (the runner's manager makes its own).
  static void SetDefaultServices(const Services& services);
  static const Services& DefaultServices();
  // Set at program start; cleared by the first Load.
  static bool IsFirstLoad();
  static void SetFirstLoad(bool first);

  OscReader();
  ~OscReader();
  OscReader(const OscReader&) = delete;
  OscReader& operator=(const OscReader&) = delete;

  Services& GetServices() { return services_; }

  // Reads the manager's description (the archive pre-pass, the first-load movies, the
  // title, the objects, the floor of kMinimumSeconds). 0, or -1 without a manager.
  int Load(ScreenManager* manager, int flagA, int flagB, int extra);
  // Reads top-level objects to the end of the file; 0.
  int ReadOptionsObject();
  // One gizmo and its block (the gizmo's type from a GIZMO or CHILD line); null when the
  // type makes nothing (its block is skipped).
  Gizmo* ReadGizmoObject(const char* typeName);
  void ReadFont(const char* name);
  void ReadAttributeSet(const char* name);
  void ReadLayer(const char* type);
  void ReadPage();
  void ReadActions(Gizmo* gizmo, const char* trigger);
  void ReadFrames(AttributeSet* set, AttributeFrame* parent);
  // Skips to the first line with "{" and on to its matching "}".
  void SkipBlock();
  // The next line read and prepared (blank and comment lines skipped and counted); false at
  // the end of the file.
  bool NextLine();
  // Levels 0 and 1 are ignored; 2 and 3 are logged to osc.err and end the program through
  // the front end's fatal error box.
  void ReportError(int level, const char* text);

  // --- For the kinds' CUSTOMDATA readers --------------------------------------------------
  // The current prepared line.
  const char* Line() const { return parser_.RawLine(); }
  LineParser& Parser() { return parser_; }
  // True when the line is KEY=value with that key (any case) and a value; the value is
  // copied to `out` (cut to its size) when given.
  bool KeyValue(const char* key, char* out = nullptr, size_t size = 0) const;
  // The value of KEY=value (a leading quote skipped, up to the next quote); "" when the key
  // does not match or the value is empty.
  std::string Value(const char* key) const;
  // True when the line holds "}" (the block ends).
  bool EndsBlock() const;
  // For a kind that reads its block line by line with its own parser: the description's
  // next raw line (at most size - 1 bytes; a longer line goes on as the next one), counted
  // as a line of the file so that later errors name the right line. False at the end.
  bool ReadCustomLine(char* out, size_t size);
  // Counts a line such a kind skipped as blank or comment.
  void CountSkippedLine() { ++skippedLines_; }

  ScreenManager* Manager() const { return manager_; }
  int LineNumber() const { return lineNumber_; }
  int SkippedLines() const { return skippedLines_; }
  int FlagA() const { return flagA_; }
  int FlagB() const { return flagB_; }
  const std::string& LayoutPath() const { return layoutPath_; }
  const std::string& ErrorLogPath() const { return errorLogPath_; }
  Layer* CurrentLayer() const { return currentLayer_; }
  Page* CurrentPage() const { return currentPage_; }

 private:
  // One raw line (at most size - 1 bytes) from the layout file; false at its end.
  bool ReadRawLine(char* out, size_t size);
  void ArchivePrePass();
  void PlayFirstLoadMovies();
  void CloseFiles();
  void SleepMs(int ms) const;

  DataFile layoutFile_;
  DataFile errorLog_;
  std::string layoutPath_;
  std::string errorLogPath_;
  int lineNumber_ = 0;
  int skippedLines_ = 0;
  uint8_t flagA_ = 0;
  uint8_t flagB_ = 0;
  ScreenManager* manager_ = nullptr;
  Layer* currentLayer_ = nullptr;
  Page* currentPage_ = nullptr;
  LineParser parser_;
  char line_[kLineBufferSize] = {};

  Services services_;
  bool logStarted_ = false;
  int gizmoDepth_ = 0;
  int frameDepth_ = 0;
  // Bytes read from the layout file and not yet handed out as lines.
  std::string pending_;
  size_t pendingPos_ = 0;
  bool atEnd_ = false;
};

// The name the front end's services know the reader by.
using Options_OSC_Reader = OscReader;
