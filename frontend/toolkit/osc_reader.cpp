// OscReader: reads the screen description's fonts, attribute sets, layers, pages and gizmos.
#include "frontend/toolkit/osc_reader.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "engine/timer/timer.h"
#include "engine/util/dir_list.h"
#include "engine/util/saturate.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/error_box.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/gizmo_factory.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/screen_manager.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "shell/random.h"
#include "shell/vidman.h"

namespace {

// Turns the text of a screen description into live objects: it reads the layout line by line,
// matches lines against the keys of the current block, and hands fonts, attribute sets, layers,
// pages and gizmos to the ScreenManager. Load drives the work: it opens archives in a short first
// pass, rewinds, then runs ReadOptionsObject, whose readers call one another down the nesting of
// the blocks. They share one file position and one current line, so lines a nested reader leaves
// unread are read by its caller. Attribute sets and pages are looked up while reading, so they
// must stand before the lines naming them.
bool g_firstLoad = true;

// The static sits inside the function so that it is constructed on first use, whatever the order
// in which other static objects start up.
OscReader::Services& DefaultServicesStore() {
  static OscReader::Services services;
  return services;
}

// ReportError indexes this table with the level itself, so the order must follow the level
// constants.
const char* const kLevelNames[] = {"Undefined Error", "Warning", "Error", "Critical Error"};

// Floats become pixels by truncation toward zero, held within +-2^20 (the tab bar's bound):
// a description may hold any number, and places and sizes are added together later.
constexpr int kPixelLimit = 1 << 20;
int Pixel(float value) { return std::clamp(TruncateToInt(value), -kPixelLimit, kPixelLimit); }
uint16_t Point(float value) { return static_cast<uint16_t>(TruncateToInt(value)); }

// Each channel is masked to its low byte, so a value out of range wraps and does not spill into
// its neighbour: 300 becomes 44. For example (255, 128, 0, 64) packs to 0xFF800040.
uint32_t PackArgb(int a, int r, int g, int b) {
  return (static_cast<uint32_t>(a & 0xFF) << 24) | (static_cast<uint32_t>(r & 0xFF) << 16) |
         (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}

// The path of a file in a folder that ends in a separator (or is empty).
std::string InFolder(const std::string& folder, const char* name) { return folder + name; }

}  // namespace

// --- The manager's reader ----------------------------------------------------------------

void ScreenManager::OscReaderDeleter::operator()(OscReader* reader) const { delete reader; }

// The reader is made on first request and then kept by the manager, so state such as logStarted_
// lasts from one Load to the next.
OscReader& ScreenManager::GetOscReader() {
  if (!oscReader_) oscReader_.reset(new OscReader());
  return *oscReader_;
}

// --- Program-wide state ------------------------------------------------------------------

void OscReader::SetDefaultServices(const Services& services) { DefaultServicesStore() = services; }
const OscReader::Services& OscReader::DefaultServices() { return DefaultServicesStore(); }
bool OscReader::IsFirstLoad() { return g_firstLoad; }
void OscReader::SetFirstLoad(bool first) { g_firstLoad = first; }

OscReader::OscReader() : services_(DefaultServicesStore()) {}
OscReader::~OscReader() = default;

// --- Lines -------------------------------------------------------------------------------

bool OscReader::ReadRawLine(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  size_t used = 0;
  // One byte is kept back for the terminator. A line longer than the buffer is therefore returned
  // in pieces: the rest stays in pending_ and comes out of the next call as if it were a line of
  // its own.
  while (used + 1 < size) {
    if (pendingPos_ >= pending_.size()) {
      if (atEnd_ || !layoutFile_.IsOpen()) break;
      char chunk[4096];
      const size_t got = layoutFile_.Read(chunk, sizeof(chunk));
      if (got == 0) {
        atEnd_ = true;
        break;
      }
      // The file is read in chunks that usually run past the line wanted, so the file's own
      // position is ahead of the reader's. Whoever rewinds or closes the file must also clear
      // pending_, pendingPos_ and atEnd_.
      pending_.assign(chunk, got);
      pendingPos_ = 0;
    }
    const char c = pending_[pendingPos_++];
    out[used++] = c;
    if (c == '\n') break;
  }
  out[used] = '\0';
  // The newline is kept in the text, so a blank line still returns true; false means that no byte
  // was left.
  return used > 0;
}

bool OscReader::NextLine() {
  for (;;) {
    if (!ReadRawLine(line_, sizeof(line_))) {
      // At the end of the data the parser is given an empty line, so that Value and EndsBlock
      // cannot match the last line a second time.
      parser_.SetLine("");
      return false;
    }
    // Counted before the blank and comment test, so that the numbers in error messages agree with
    // the lines of the file, not with the lines that held data.
    ++lineNumber_;
    parser_.SetLine(line_);
    const int kind = parser_.Prepare();
    if (kind == LineParser::kEmpty || kind == LineParser::kCommentOnly || parser_.RawLine()[0] == '\0') {
      ++skippedLines_;
      continue;
    }
    return true;
  }
}

// Gives the line as it stands, without the parser: comments and blank lines are returned too, and
// the parser keeps its earlier line. It draws on the same buffer as NextLine, so calls to the two
// can be mixed without losing text.
bool OscReader::ReadCustomLine(char* out, size_t size) {
  if (!ReadRawLine(out, size)) return false;
  ++lineNumber_;
  return true;
}

// The whole text before the equals sign must match the key, ignoring case, so FONT does not match
// a FONT1 line. NAME="Start" gives Start; without quotes everything after the equals sign is
// returned. A missing key and an empty value both give an empty string, which is why callers treat
// a key with an empty value as absent. For numeric keys callers use this only as the test and let
// the parser fetch the numbers.
std::string OscReader::Value(const char* key) const {
  const char* line = parser_.RawLine();
  const char* equals = std::strchr(line, '=');
  if (key == nullptr || equals == nullptr) return {};
  const size_t keyLength = static_cast<size_t>(equals - line);
  if (keyLength != std::strlen(key) || strncasecmp(line, key, keyLength) != 0) return {};
  const char* value = equals + 1;
  if (*value == '"') ++value;
  const char* end = std::strchr(value, '"');
  return end != nullptr ? std::string(value, static_cast<size_t>(end - value)) : std::string(value);
}

// A value too long for the buffer is cut to size - 1 characters and still reported as found. A
// null buffer turns the call into a plain test for the key.
bool OscReader::KeyValue(const char* key, char* out, size_t size) const {
  const std::string value = Value(key);
  if (value.empty()) return false;
  if (out != nullptr && size > 0) {
    const size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
  }
  return true;
}

// A closing brace anywhere in the line ends the block, even inside a value, and the loops that
// test this do not read any key on that line.
bool OscReader::EndsBlock() const { return std::strchr(parser_.RawLine(), '}') != nullptr; }

// Starts with the line after the current one and returns once the braces balance: lines of "{",
// "{", "}", "}" take the depth through 1, 2, 1 and 0. Closing braces before the first opening one
// are ignored, so the block's opening brace is expected on a line after its header.
void OscReader::SkipBlock() {
  int depth = 0;
  bool opened = false;
  while (NextLine()) {
    for (const char* c = parser_.RawLine(); *c != '\0'; ++c) {
      if (*c == '{') {
        ++depth;
        opened = true;
      } else if (*c == '}' && opened) {
        --depth;
      }
    }
    if (opened && depth <= 0) return;
  }
}

// --- Errors ------------------------------------------------------------------------------

void OscReader::ReportError(int level, const char* text) {
  // Levels below kError end here, with neither a log entry nor a box.
  if (level < kError || level > kCriticalError) return;
  std::string message;
  char head[96];
  std::snprintf(head, sizeof(head), "OSC %s on line %d : ", kLevelNames[level], lineNumber_);
  message = head;
  if (text != nullptr) {
    message += '"';
    message += text;
    message += "\"\n";
  }
  // The log is opened at the first message that needs it, so a reading without reported errors
  // leaves the log file untouched.
  if (!errorLog_.IsOpen()) {
    const std::string folder = services_.logDir.empty() ? GetConfig().GetLogDir() : services_.logDir;
    errorLogPath_ = InFolder(folder, kLogName);
    // The first message of the reader's life starts the log afresh; later ones add to it.
    if (logStarted_) errorLog_.OpenAppend(errorLogPath_.c_str(), DataFile::kPlain, true, true);
    else errorLog_.OpenWrite(errorLogPath_.c_str(), DataFile::kPlain, true, true);
    logStarted_ = true;
  }
  if (errorLog_.IsOpen()) {
    errorLog_.Printf("%s\n", message.c_str());
    // Flushed before the box goes up, because the box may not return here normally and the message
    // should already be in the file.
    errorLog_.Flush();
  }
  if (manager_ != nullptr) manager_->ShowErrorBox(message.c_str());
  else frontend::ShowErrorBox(kReadErrorTitle, message.c_str(), true);
}

// --- Load --------------------------------------------------------------------------------

void OscReader::CloseFiles() {
  // logStarted_ is left alone on purpose of the log's life: closing ends this use of the file, and
  // the next message reopens it for appending.
  layoutFile_.Close();
  errorLog_.Close();
  pending_.clear();
  pendingPos_ = 0;
  atEnd_ = false;
}

void OscReader::SleepMs(int ms) const {
  if (ms <= 0) return;
  if (services_.sleepMs) services_.sleepMs(ms);
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void OscReader::ArchivePrePass() {
  // Looks at no more than kPrePassLines lines that hold data; an archive named further down is not
  // opened, since the main pass has no branch for SOURCE_MAS. A failed archive is reported and the
  // pass goes on.
  for (int data = 0; data < kPrePassLines && NextLine(); ++data) {
    const std::string archive = Value("SOURCE_MAS");
    if (archive.empty()) continue;
    if (!manager_->OpenArchive(archive.c_str())) {
      const std::string text = "unable to load archive " + archive;
      ReportError(kWarning, text.c_str());
    }
  }
  layoutFile_.Rewind();
  // Rewinding the file is not enough: bytes already buffered would be read first, and a set atEnd_
  // would stop the main pass at once. The counters restart so that error messages number lines
  // from the top again.
  pending_.clear();
  pendingPos_ = 0;
  atEnd_ = false;
  lineNumber_ = 0;
  skippedLines_ = 0;
}

void OscReader::PlayFirstLoadMovies() {
  auto play = [this](const std::string& path) {
    if (services_.playMovie) services_.playMovie(path.c_str());
    else GetVidMan().PlayMovie(path.c_str());
  };
  const std::string movies = services_.movieDir.empty() ? GetConfig().GetMovieDir() : services_.movieDir;
  play(InFolder(movies, kIntroMovie));
  const std::string inGame =
      services_.inGameMovieDir.empty() ? GetConfig().GetInGameMovieDir() : services_.inGameMovieDir;
  DirList list;
  list.Scan(kInGamePattern, false, inGame.c_str(), false);
  list.Sort(DirList::kNewestFirst);
  if (list.Count() <= 0) return;
  // The empty list was turned away above, so the remainder never divides by zero. With 5 movies
  // and a random number of 13 the pick is 3: First and then three calls of Next reach the fourth
  // entry.
  const uint32_t pick = GetRandom().Next() % static_cast<uint32_t>(list.Count());
  if (!list.First()) return;
  for (uint32_t i = 0; i < pick; ++i) {
    if (!list.Next()) return;
  }
  if (const char* path = list.GetFullPath()) play(path);
}

// Returns -1 for a null manager and otherwise the result of ReadOptionsObject. A layout that does
// not open gives no lines, so that result is 0 as well; the title, the minimum time and the
// first-load flag are handled the same way in both cases.
int OscReader::Load(ScreenManager* manager, int flagA, int flagB, int /*extra*/) {
  if (manager == nullptr) return -1;
  const char* layout = manager->GetLayoutFile();
  layoutPath_ = layout != nullptr ? layout : "";
  flagA_ = static_cast<uint8_t>(flagA);
  flagB_ = static_cast<uint8_t>(flagB);
  manager_ = manager;
  currentLayer_ = nullptr;
  currentPage_ = nullptr;
  // Both nesting counters are reset here because a throw out of a nested block skips the decrement
  // after the recursive call.
  gizmoDepth_ = 0;
  frameDepth_ = 0;
  lineNumber_ = 0;
  skippedLines_ = 0;

  // The files are closed however the reading ends (a fatal error's box may return by
  // throwing in tests).
  struct Closer {
    OscReader* reader;
    ~Closer() { reader->CloseFiles(); }
  } closer{this};
  // Clears what an earlier reading may have left in the line buffer before the new layout is
  // opened.
  CloseFiles();
  if (layoutFile_.OpenRead(layoutPath_.c_str(), true)) {
    layoutFile_.Rewind();
    ArchivePrePass();
  }

  if (g_firstLoad && services_.movies) PlayFirstLoadMovies();
  if (services_.showTitle) {
    if (services_.title) services_.title(*manager);
    else manager->ShowTitle();
  }
  // Started after the movies and the title call, so the minimum time covers the reading alone. The
  // clock can be supplied by the services, which lets the wait be tested without real time
  // passing.
  Timer stopwatch = services_.clock != nullptr ? Timer(*services_.clock) : Timer();
  stopwatch.Init(Timer::kModeCounter);
  const int result = ReadOptionsObject();
  // Closed before the wait below, so the layout and the log are not held open while the reader
  // sleeps.
  CloseFiles();
  const double elapsed = stopwatch.Elapsed();
  if (services_.minimumTime && elapsed < kMinimumSeconds) {
    // Only the missing part is slept: a reading that ends 0.25 seconds short of the minimum waits
    // 250 ms.
    SleepMs(static_cast<int>(std::lround((kMinimumSeconds - elapsed) * 1000.0)));
  }
  // Cleared only when the reading has come through; after a throw the next Load still counts as
  // the first and plays the movies again.
  g_firstLoad = false;
  return result;
}

// --- Top level ---------------------------------------------------------------------------

int OscReader::ReadOptionsObject() {
  if (manager_ == nullptr) {
    ReportError(kCriticalError, kNoManagerText);
    return 0;
  }
  // Runs to the end of the file and does not stop at a closing brace. Lines with other keys are
  // passed over, which lets ReadFont and ReadAttributeSet turn down a block without skipping it.
  while (NextLine()) {
    std::string value;
    if (!(value = Value("OPTIONSFONT")).empty()) {
      ReadFont(value.c_str());
    } else if (!(value = Value("ATTRIBUTESET")).empty()) {
      ReadAttributeSet(value.c_str());
    } else if (!(value = Value("LAYER")).empty()) {
      ReadLayer(value.c_str());
    } else if (!(value = Value("GIZMO")).empty()) {
      if (Gizmo* gizmo = ReadGizmoObject(value.c_str())) manager_->RegisterGizmo(gizmo, gizmo->Name().c_str());
    } else if (!(value = Value("DOPAGE")).empty()) {
      // Acts at once, on what has been read so far. The same holds for the loading screen's page
      // and for disabling a gizmo, so these lines belong after the objects they name.
      manager_->GoToPage(value.c_str(), false);
    } else if (!(value = Value("LOADINGSCREENPAGE")).empty()) {
      manager_->SetLoadingScreenPage(manager_->FindPage(value.c_str()));
    } else if (!(value = Value("SYSTEMFONT")).empty()) {
      manager_->SetSystemFont(value.c_str());
    } else if (!(value = Value("DISABLE_GIZMO")).empty()) {
      if (Gizmo* gizmo = manager_->FindGizmo(value.c_str())) gizmo->SetDisabled(true);
    }
  }
  return 0;
}

// --- Fonts and attribute sets ------------------------------------------------------------

void OscReader::ReadFont(const char* name) {
  // A nameless or known font ends the object here: its lines follow at the top level.
  if (name == nullptr || name[0] == '\0' || manager_->HasFont(name)) return;
  ScreenManager::OptionsFont font;
  font.name = name;
  while (NextLine() && !EndsBlock()) {
    std::string value;
    int a = 0, r = 0, g = 0, b = 0;
    float x = 0.0f, y = 0.0f;
    if (!(value = Value("FILE")).empty()) {
      font.file = value;
    } else if (!Value("COLORARGB").empty()) {
      // The colour is replaced only when the numbers parse; otherwise the font keeps the default
      // of OptionsFont.
      if (parser_.GetInts("COLORARGB", &a, &r, &g, &b)) font.colour = PackArgb(a, r, g, b);
    } else if (!Value("SCALE").empty()) {
      if (parser_.GetFloats("SCALE", &x, &y)) {
        font.scaleX = x;
        font.scaleY = y;
      }
    }
  }
  // A font whose file loads neither way is dropped by the manager.
  manager_->AddFont(font);
}

void OscReader::ReadAttributeSet(const char* name) {
  // The first set of a name wins. The rest of a refused block is read at the top level, where none
  // of its keys means anything; a new key here must not share its name with a top-level one.
  if (name == nullptr || name[0] == '\0' || manager_->FindAttributeSet(name) != nullptr) return;
  auto set = std::make_unique<AttributeSet>(manager_);
  set->SetName(name);
  static const struct {
    const char* key;
    AttributeSet::Sound sound;
  } kSounds[] = {{"SOUND_CLICK", AttributeSet::kSoundClick},
                 {"SOUND_RELEASE", AttributeSet::kSoundRelease},
                 {"SOUND_FOCUS", AttributeSet::kSoundFocus},
                 {"SOUND_LOSTFOCUS", AttributeSet::kSoundLostFocus},
                 {"SOUND_DRAG", AttributeSet::kSoundDrag}};
  static const char* const kFontKeys[] = {"FONT", "FONT1", "FONT2", "FONT3", "FONT4"};
  while (NextLine() && !EndsBlock()) {
    std::string value;
    bool matched = false;
    for (const auto& sound : kSounds) {
      if (!(value = Value(sound.key)).empty()) {
        set->SetSound(sound.sound, value.c_str());
        manager_->LoadSound(value.c_str());
        matched = true;
        break;
      }
    }
    if (matched) continue;
    float f[4] = {};
    int i[2] = {};
    if (!Value("SIZE").empty()) {
      if (parser_.GetFloats("SIZE", &f[0], &f[1])) set->SetSize(Pixel(f[0]), Pixel(f[1]));
      continue;
    }
    if (!Value("SECONDARYOFFSET").empty()) {
      if (parser_.GetFloats("SECONDARYOFFSET", &f[0], &f[1], &f[2], &f[3])) {
        // This key writes points 0 and 1 by index, while each OFFSET_PAIR line adds a point to the
        // list.
        set->OffsetPoints().Set(0, Point(f[0]), Point(f[1]));
        set->OffsetPoints().Set(1, Point(f[2]), Point(f[3]));
      }
      continue;
    }
    if (!Value("OFFSET_PAIR").empty()) {
      if (parser_.GetInts("OFFSET_PAIR", &i[0], &i[1])) {
        set->OffsetPoints().Append(static_cast<uint16_t>(i[0]), static_cast<uint16_t>(i[1]));
      }
      continue;
    }
    for (int k = 0; k < 5; ++k) {
      if ((value = Value(kFontKeys[k])).empty()) continue;
      manager_->AddFont(value.c_str());
      if (const char* bmp = FindNoCase(value.c_str(), ".BMP")) value.resize(static_cast<size_t>(bmp - value.c_str()));
      // FONT and FONT1 both fill slot 1, and FONT2 to FONT4 fill the slots of their numbers. The
      // set stores the name without its suffix: "Small.bmp" is added to the manager as written and
      // becomes "Small" here.
      set->SetFont(k == 0 ? 1 : k, value.c_str());
      matched = true;
      break;
    }
    if (matched) continue;
    if (!Value("FRAME").empty()) ReadFrames(set.get(), nullptr);
  }
  manager_->AddAttributeSet(std::move(set));
}

// Reads one frame block and calls itself for each sub-frame, passing the frame just made as the
// parent. It counts braces itself, and the closing one that brings the depth below 1 ends the
// call, so the caller resumes on the line after the block.
void OscReader::ReadFrames(AttributeSet* set, AttributeFrame* parent) {
  int depth = 0;
  bool haveRect = false;
  std::string surface;
  int top = 0, bottom = 0, left = 0, right = 0;
  float delta = 0.0f;
  int rule = 0;
  AttributeFrame* frame = nullptr;
  bool tried = false;
  while (NextLine()) {
    // The frame is made at the first line after both its rectangle and picture were named.
    if (!tried && haveRect && !surface.empty()) {
      tried = true;
      frame = set->Frames().AddFrame(top, bottom, left, right, surface.c_str(), false, true, parent);
      if (frame != nullptr && frame->surface != nullptr && frame->surface->Image() == nullptr &&
          !frame->surface->Load()) {
        const std::string text = "Unable to load surface \"" + surface + "\"";
        manager_->ShowErrorBox(text.c_str());
      }
    }
    if (EndsBlock()) {
      if (--depth < 1) break;
      continue;
    }
    if (std::strchr(parser_.RawLine(), '{') != nullptr) {
      ++depth;
      continue;
    }
    float f[4] = {};
    std::string value;
    if (!Value("LOCATION").empty()) {
      if (parser_.GetFloats("LOCATION", &f[0], &f[1], &f[2], &f[3])) {
        top = Pixel(f[0]);
        bottom = Pixel(f[1]);
        left = Pixel(f[2]);
        right = Pixel(f[3]);
        haveRect = true;
      }
    } else if (!Value("POS-W-H").empty()) {
      if (parser_.GetFloats("POS-W-H", &f[0], &f[1], &f[2], &f[3])) {
        // The key gives left, top, width and height, while frames take top, bottom, left and
        // right: 10, 20, 30, 40 becomes 20, 60, 10, 40.
        top = Pixel(f[1]);
        bottom = Pixel(f[1] + f[3]);
        left = Pixel(f[0]);
        right = Pixel(f[0] + f[2]);
        haveRect = true;
      }
    } else if (!(value = Value("SURFACE")).empty()) {
      surface = value;
    } else if (!Value("ANIMDELTA").empty()) {
      if (parser_.GetFloats("ANIMDELTA", &f[0])) delta = f[0];
    } else if (!Value("ANIMRULE").empty()) {
      parser_.GetInts("ANIMRULE", &rule);
    } else if (!Value("SUBANIMFRAME").empty()) {
      // Sub-frames belong to a frame: before it exists their block is passed over.
      if (frame == nullptr || frameDepth_ >= kMaxNesting) {
        ReportError(kWarning, frame == nullptr ? "sub-frame before its frame" : "sub-frames nested too deeply");
        SkipBlock();
        continue;
      }
      ++frameDepth_;
      ReadFrames(set, frame);
      --frameDepth_;
    }
  }
  // Applied at the end because the animation keys may come before the frame exists. Without both a
  // rectangle and a picture there is no frame, and these values are dropped.
  if (frame != nullptr) {
    if (delta > 0.0f) frame->delta = delta;
    frame->rule = rule;
  }
}

// --- Layers and pages --------------------------------------------------------------------

void OscReader::ReadLayer(const char* type) {
  Layer::Type kind;
  if (strcasecmp(type, "NORMAL") == 0) {
    kind = Layer::kNormal;
  } else if (strcasecmp(type, "MODAL") == 0) {
    kind = Layer::kModal;
  } else {
    const std::string text = std::string("undefined layer type ") + type;
    ReportError(kCriticalError, text.c_str());
    return;
  }
  auto* layer = new Layer(kind);
  layer->SetRect(0, 599, 0, 799);
  // Added before its contents are read, because the gizmos and pages inside are attached to the
  // layer as they are met.
  manager_->AddLayer(layer);
  currentLayer_ = layer;
  while (NextLine() && !EndsBlock()) {
    std::string value;
    if (!(value = Value("NAME")).empty()) {
      layer->SetName(value.c_str());
    } else if (!(value = Value("SOUND_FOCUS")).empty()) {
      layer->SetFocusSound(value.substr(0, kMaxLayerSound).c_str());
      manager_->LoadSound(value.c_str());
    } else if (!(value = Value("SOUND_LOSTFOCUS")).empty()) {
      layer->SetLostFocusSound(value.substr(0, kMaxLayerSound).c_str());
      manager_->LoadSound(value.c_str());
    } else if (!(value = Value("GIZMO")).empty()) {
      if (Gizmo* gizmo = ReadGizmoObject(value.c_str())) manager_->AddLayerGizmo(gizmo, layer);
    } else if (!Value("PAGE").empty()) {
      ReadPage();
    }
  }
  // Cleared so that a top-level gizmo read after this block is not given this layer; ReadPage does
  // the same for its page.
  currentLayer_ = nullptr;
}

void OscReader::ReadPage() {
  if (currentLayer_ == nullptr) {
    SkipBlock();
    return;
  }
  auto* page = new Page();
  page->SetManager(manager_);
  currentLayer_->AddPage(page);
  currentPage_ = page;
  while (NextLine() && !EndsBlock()) {
    std::string value;
    float f[4] = {};
    if (!(value = Value("NAME")).empty()) {
      page->SetName(value.c_str());
    } else if (!(value = Value("ENTERTARGET")).empty()) {
      page->SetEnterTarget(value.c_str());
    } else if (!(value = Value("ESCTARGET")).empty()) {
      page->SetEscTarget(value.c_str());
    } else if (!Value("LOCATION").empty()) {
      if (parser_.GetFloats("LOCATION", &f[0], &f[1], &f[2], &f[3])) {
        page->SetRect(Pixel(f[0]), Pixel(f[1]), Pixel(f[2]), Pixel(f[3]));
      }
    } else if (!Value("POS-W-H").empty()) {
      if (parser_.GetFloats("POS-W-H", &f[0], &f[1], &f[2], &f[3])) {
        // SetRect takes top, bottom, left and right, so the position and size are reordered as in
        // ReadFrames.
        page->SetRect(Pixel(f[1]), Pixel(f[1] + f[3]), Pixel(f[0]), Pixel(f[0] + f[2]));
      }
    } else if (!Value("LOCATION2").empty()) {
      if (parser_.GetFloats("LOCATION2", &f[0], &f[1], &f[2], &f[3])) {
        page->SetOffsetsFromPoints(Pixel(f[0]), Pixel(f[1]), Pixel(f[2]), Pixel(f[3]));
      }
    } else if (!(value = Value("SURFACE")).empty()) {
      page->SetSurface(manager_->LoadSurface(value.c_str(), true, true, true), false);
    } else if (!(value = Value("PAGE_POINTER")).empty()) {
      page->SetPagePointer(value.c_str());
    } else if (!(value = Value("GIZMO")).empty()) {
      if (Gizmo* gizmo = ReadGizmoObject(value.c_str())) manager_->AddPageGizmo(gizmo, currentLayer_, page);
    }
  }
  currentPage_ = nullptr;
}

// --- Gizmos ------------------------------------------------------------------------------

Gizmo* OscReader::ReadGizmoObject(const char* typeName) {
  std::string type = typeName != nullptr ? typeName : "";
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Gizmo* made = gizmoDepth_ <= kMaxNesting ? GizmoFactory::CreateGizmo(this, type.c_str()) : nullptr;
  if (made == nullptr) {
    const std::string text = "undefined gizmo type " + type;
    ReportError(kWarning, text.c_str());
    // Without this the caller would take the block's keys for its own, and the block's closing
    // brace would end the caller's block too early.
    SkipBlock();
    return nullptr;
  }
  // Owned here until the caller takes it, so a fatal error's throw loses nothing.
  std::unique_ptr<Gizmo> gizmo(made);
  gizmo->SetManager(manager_);
  gizmo->SetLayer(currentLayer_);
  gizmo->SetPage(currentPage_);
  // These record what the block has given so far, so that an attribute set is asked to supply only
  // the rest. The order of lines therefore matters: a size read after ATTRIBUTESET replaces the
  // set's size, and one read before it is kept.
  bool sizeGiven = false;
  bool offsetGiven = false;
  while (NextLine() && !EndsBlock()) {
    std::string value;
    float f[4] = {};
    int n[4] = {};
    if (!(value = Value("NAME")).empty()) {
      gizmo->SetName(value.c_str());
    } else if (!Value("POS-W-H").empty()) {
      if (parser_.GetFloats("POS-W-H", &f[0], &f[1], &f[2], &f[3])) {
        gizmo->SetRect(Pixel(f[1]), Pixel(f[1] + f[3]), Pixel(f[0]), Pixel(f[0] + f[2]));
        sizeGiven = true;
      }
    } else if (!Value("POSITION").empty()) {
      if (parser_.GetFloats("POSITION", &f[0], &f[1])) gizmo->MoveTo(Pixel(f[0]), Pixel(f[1]));
    } else if (!Value("WIDTH_HEIGHT").empty()) {
      if (parser_.GetFloats("WIDTH_HEIGHT", &f[0], &f[1])) {
        gizmo->SetSize(Pixel(f[0]), Pixel(f[1]));
        sizeGiven = true;
      }
    } else if (!Value("POS2-OFFSET").empty()) {
      if (parser_.GetFloats("POS2-OFFSET", &f[0], &f[1], &f[2], &f[3])) {
        gizmo->Positions().Append(Point(f[0]), Point(f[1]));
        gizmo->Positions().Append(Point(f[2]), Point(f[3]));
        offsetGiven = true;
      }
    } else if (!Value("OFFSET").empty()) {
      if (parser_.GetFloats("OFFSET", &f[0], &f[1])) gizmo->Positions().Append(Point(f[0]), Point(f[1]));
    } else if (!(value = Value("CAPTION1")).empty()) {
      gizmo->SetCaptionText(1, value.c_str());
    } else if (!(value = Value("TOOLTIP")).empty()) {
      gizmo->SetTooltip(1, value.c_str());
    } else if (!(value = Value("TOOLTIP2")).empty()) {
      gizmo->SetTooltip(2, value.c_str());
    } else if (!(value = Value("TOOLTIP3")).empty()) {
      gizmo->SetTooltip(3, value.c_str());
    } else if (!Value("TOOLTIPBGCOLORARGB").empty()) {
      if (parser_.GetInts("TOOLTIPBGCOLORARGB", &n[0], &n[1], &n[2], &n[3])) {
        gizmo->SetTooltipBackground(PackArgb(n[0], n[1], n[2], n[3]));
      }
    } else if (!(value = Value("TOOLTIPBGMAP")).empty()) {
      gizmo->SetTooltipMap(strcasecmp(value.c_str(), "none") == 0 ? "" : value.c_str());
    } else if (!Value("TOOLTIPTEXTJUSTIFICATION").empty()) {
      if (parser_.GetInts("TOOLTIPTEXTJUSTIFICATION", &n[0])) gizmo->SetTooltipJustification(n[0]);
    } else if (!(value = Value("TOOLTIPFONT")).empty()) {
      gizmo->SetTooltipFont(value.c_str());
    } else if (!Value("TOOLTIPFONTSCALE").empty()) {
      if (parser_.GetFloats("TOOLTIPFONTSCALE", &f[0], &f[1])) gizmo->SetTooltipScale(f[0], f[1]);
    } else if (!Value("TOOLTIPFONTCOLORARGB").empty()) {
      if (parser_.GetInts("TOOLTIPFONTCOLORARGB", &n[0], &n[1], &n[2], &n[3])) {
        gizmo->SetTooltipFontColour(PackArgb(n[0], n[1], n[2], n[3]));
      }
    } else if (!(value = Value("CAPTION2")).empty()) {
      gizmo->SetCaptionText(2, value.c_str());
    } else if (!(value = Value("CAPTION3")).empty()) {
      gizmo->SetCaptionText(3, value.c_str());
    } else if (!(value = Value("CHILD")).empty()) {
      // The depth bounds the recursion: beyond kMaxNesting the child is refused with the same
      // warning as an unknown type, and its block is skipped.
      ++gizmoDepth_;
      Gizmo* child = ReadGizmoObject(value.c_str());
      --gizmoDepth_;
      if (child != nullptr) gizmo->AddChild(child, false);
    } else if (!(value = Value("ACTIONS")).empty()) {
      ReadActions(gizmo.get(), value.c_str());
    } else if (!(value = Value("ATTRIBUTESET")).empty()) {
      gizmo->SetAttributeSet(manager_->FindAttributeSet(value.c_str()));
      gizmo->ApplyAttributeSet(!sizeGiven, !offsetGiven);
    } else if (!(value = Value("FRIENDGIZMO")).empty()) {
      gizmo->AddFriendName(value.c_str());
    } else if (FindNoCase(parser_.RawLine(), "CUSTOMDATA") != nullptr) {
      gizmo->ReadCustomData(this);
    }
  }
  // Captions and tooltips that the dictionary knows are shown translated.
  char translated[Dictionary::kSharedSize];
  // Translate returns 0 when it has a translation; otherwise the text stays as written. The one
  // buffer serves every call, so a setter has to be done with it before the next text is
  // translated.
  auto translate = [&](const std::string& text, auto set) {
    if (!text.empty() && GetDictionary().Translate(text.c_str(), translated, sizeof(translated)) == 0) {
      set(translated);
    }
  };
  translate(gizmo->GetCaptionText(1), [&](const char* t) { gizmo->SetCaptionText(1, t); });
  for (int which = 1; which <= 3; ++which) {
    translate(gizmo->GetTooltip(which), [&](const char* t) { gizmo->SetTooltip(which, t); });
  }
  gizmo->FinishLoad();
  // Checked after FinishLoad, so the gizmo's own last step can still settle the size. An empty or
  // inverted rectangle in either direction, such as left 40 and right 40, resets both sides to
  // 100.
  if (gizmo->Right() <= gizmo->Left() || gizmo->Bottom() <= gizmo->Top()) gizmo->SetSize(100, 100);
  return gizmo.release();
}

// Adds one action for each line with a known key. Targets are stored as names and not looked up
// here, so an action can name a page or gizmo that comes later in the description.
void OscReader::ReadActions(Gizmo* gizmo, const char* trigger) {
  // Stays -1 for an unknown trigger. The block is still read to its end, so that its closing brace
  // does not end the gizmo's block.
  int list = -1;
  if (strcasecmp(trigger, "CLICK") == 0) list = Gizmo::kClick;
  else if (strcasecmp(trigger, "RELEASE") == 0) list = Gizmo::kRelease;
  else if (strcasecmp(trigger, "FOCUS") == 0) list = Gizmo::kFocus;
  else if (strcasecmp(trigger, "LOSTFOCUS") == 0) list = Gizmo::kLostFocus;
  while (NextLine() && !EndsBlock()) {
    auto action = std::make_unique<GizmoAction>();
    std::string value;
    if (!(value = Value("DO_PAGE")).empty()) {
      action->type = GizmoAction::kDoPage;
      action->targetName = value;
    } else if (!(value = Value("DO_LAYER")).empty()) {
      action->type = GizmoAction::kDoLayer;
      action->targetName = value;
    } else if (!Value("DROP_POPUPS").empty()) {
      action->type = GizmoAction::kDropPopups;
    } else if (!Value("DO_LAST_PAGE").empty()) {
      action->type = GizmoAction::kDoLastPage;
    } else if (!Value("EXIT_GAME").empty()) {
      action->type = GizmoAction::kExitGame;
    } else if (!(value = Value("SIMULATECLICK")).empty()) {
      action->type = GizmoAction::kSimulateClick;
      action->gizmoName = value;
    } else {
      continue;
    }
    switch (list) {
      case Gizmo::kClick: gizmo->AddClickAction(std::move(action)); break;
      case Gizmo::kRelease: gizmo->AddReleaseAction(std::move(action)); break;
      case Gizmo::kFocus: gizmo->AddFocusAction(std::move(action)); break;
      case Gizmo::kLostFocus: gizmo->AddLostFocusAction(std::move(action)); break;
      default: break;  // an unknown trigger: the action is dropped
    }
  }
}
