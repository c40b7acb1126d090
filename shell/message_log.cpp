// MessageLog: the ring of eight lines, the level filter, wrapping and renewal.
#include "shell/message_log.h"

#include <algorithm>
#include <cstring>

#include "engine/util/safe_snprintf.h"
#include "player/plrfile.h"
#include "shell/config.h"

namespace {

// Holds a fixed set of short text lines, each with its own countdown, and decides which of them
// show. AddMessage filters by level, wraps the text and hands each piece to AddPiece, which renews
// an equal live line or overwrites the slot ChooseSlot picks. A line is live purely by its
// remaining time, so freeing one means setting that below zero. The next ring slot moves on only
// when a piece is written, and it steers both the search for a slot and the drawing order.
void FreeLine(MessageLine& line) {
  line.text[0] = '\0';
  line.colour = MessageLog::kWhite;
  line.remaining = MessageLine::kEmpty;
  line.level = 3;
}

}  // namespace

MessageLog& GetMessageLog() {
  static MessageLog log;
  return log;
}

MessageLog::MessageLog() { Clear(); }

// Only the lines are reset; the next ring slot, the font and the screen size stay as they are.
void MessageLog::Clear() {
  for (MessageLine& line : lines_) FreeLine(line);
}

// A null or empty name is ignored, so the face chosen earlier stays in force.
void MessageLog::SetFont(const char* name) {
  if (name != nullptr && name[0] != '\0') fontName_ = name;
}

const char* MessageLog::GetFontName() const {
  if (!fontName_.empty()) return fontName_.c_str();
  const char* commandLine = GetConfig().GetMessageFont();
  return commandLine != nullptr && commandLine[0] != '\0' ? commandLine : kDefaultFont;
}

void MessageLog::SetScreenSize(int width, int height) {
  screenWidth_ = width;
  screenHeight_ = height;
}

int MessageLog::WrapLimit(int screenWidth) {
  // 800 pixels give 800 / 13 = 61; the upper limit of 128 is reached from 1664 pixels on.
  return std::clamp(screenWidth / kPixelsPerChar, 2, kMaxWrap);
}

std::vector<std::string> MessageLog::WrapText(const char* text, int screenWidth) {
  std::vector<std::string> pieces;
  if (text == nullptr) return pieces;
  const size_t limit = static_cast<size_t>(WrapLimit(screenWidth));
  const char* rest = text;
  size_t length = std::strlen(rest);
  // With limit 61 a text of 60 characters stays whole and one of 61 is cut. A cut takes at most
  // 60, so the last piece is empty only when the whole text was.
  while (length >= limit) {
    // Break after the last blank in the second half of the first L - 1 characters;
    // without one the piece is cut hard at L - 1 characters.
    size_t cut = limit - 1;
    // With limit 61 this looks at positions 59 down to 31. A blank at 45 gives a cut of 46, so the
    // blank stays at the end of its piece. The limit of at least 2 keeps the unsigned subtraction
    // from wrapping.
    for (size_t p = limit - 2; p > limit / 2; --p) {
      if (rest[p] == ' ') {
        cut = p + 1;
        break;
      }
    }
    pieces.emplace_back(rest, cut);
    rest += cut;
    length -= cut;
  }
  pieces.emplace_back(rest, length);
  return pieces;
}

uint32_t MessageLog::LevelColour(int level) {
  switch (level) {
    case 1: return kRed;
    case 2: return kYellow;
    default: return kWhite;
  }
}

void MessageLog::AddMessage(const char* text, int level, uint32_t colour, bool remove) {
  if (text == nullptr) return;
  if (level > GetPlayerFile().game.messageCenterDetail.Get()) return;
  if (colour == kLevelColour) colour = LevelColour(level);
  for (const std::string& piece : WrapText(text, screenWidth_)) {
    if (piece.empty()) continue;
    if (remove) {
      // The text is wrapped before it is compared, so a long message is found again only if it
      // breaks at the same places as when it was added.
      RemoveMessage(piece.c_str(), false);
    } else {
      AddPiece(piece, level, colour);
    }
  }
}

void MessageLog::AddPiece(const std::string& piece, int level, uint32_t colour) {
  for (MessageLine& line : lines_) {
    if (line.IsLive() && piece == line.text) {
      // Renewal resets only the time: the line keeps its slot, colour and level, and the next ring
      // slot does not move.
      line.remaining = kLifetime;
      return;
    }
  }
  const int slot = ChooseSlot(level);
  if (slot < 0) return;
  MessageLine& line = lines_[slot];
  // Pieces have at most 127 characters, because the wrap limit ends at 128, so the stored text
  // still equals the piece.
  SafeSnprintf(line.text, MessageLine::kMaxText, "%s", piece.c_str());
  line.colour = colour;
  line.level = level;
  line.remaining = kLifetime;
  nextSlot_ = (slot + 1) % kSlots;
}

int MessageLog::ChooseSlot(int level) const {
  for (int i = 0; i < kSlots; ++i) {
    const int slot = (nextSlot_ + i) % kSlots;
    if (!lines_[slot].IsLive()) return slot;
  }
  // All live: the least important line gives way first (the one closest to expiry among
  // equals), so an important line is never pushed out by a less important one.
  int chosen = nextSlot_;
  for (int i = 1; i < kSlots; ++i) {
    const int slot = (nextSlot_ + i) % kSlots;
    const MessageLine& a = lines_[slot];
    const MessageLine& b = lines_[chosen];
    // A higher number is less important: a level 3 line with 4 s left goes before a level 2 line
    // with 0.5 s. On a full tie the slot met first in ring order stays chosen.
    if (a.level > b.level || (a.level == b.level && a.remaining < b.remaining)) chosen = slot;
  }
  // An equal level may replace. With eight live lines of level 1, a level 2 line gets -1 and is
  // dropped.
  return level <= lines_[chosen].level ? chosen : -1;
}

void MessageLog::RemoveMessage(const char* text, bool partial) {
  if (text == nullptr) return;
  for (MessageLine& line : lines_) {
    if (!line.IsLive()) continue;
    // An empty text with partial is contained in every line, so it removes all live ones.
    const bool match = partial ? std::strstr(line.text, text) != nullptr : std::strcmp(line.text, text) == 0;
    if (match) FreeLine(line);
  }
}

void MessageLog::Update(float frameTime) {
  for (MessageLine& line : lines_) {
    if (!line.IsLive()) continue;
    line.remaining -= frameTime;
    // Zero still counts as live, so it is tested here: with frames of 0.25 s a line is freed on
    // the 20th update.
    if (line.remaining <= 0.0f) FreeLine(line);
  }
}

bool MessageLog::FormatChatLine(const char* sender, const char* text, char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  // Emptied before the text is checked, so the caller has a terminated string even when the result
  // is false.
  out[0] = '\0';
  if (text == nullptr || text[0] == '\0') return false;
  SafeSnprintf(out, size - 1, "%s: %s", sender != nullptr ? sender : "", text);
  return true;
}

const MessageLine* MessageLog::FindLine(const char* text) const {
  if (text == nullptr) return nullptr;
  for (const MessageLine& line : lines_) {
    // Slots hold wrapped pieces, so a text longer than one piece is not found as a whole. The
    // pointer refers to the slot itself, whose content changes when the slot is reused.
    if (line.IsLive() && std::strcmp(line.text, text) == 0) return &line;
  }
  return nullptr;
}

int MessageLog::CountLive() const {
  return static_cast<int>(std::count_if(std::begin(lines_), std::end(lines_),
                                        [](const MessageLine& l) { return l.IsLive(); }));
}

std::vector<const MessageLine*> MessageLog::LiveLinesOldestFirst() const {
  // Lines are written in ring order, so the next slot holds the oldest.
  std::vector<const MessageLine*> live;
  for (int i = 0; i < kSlots; ++i) {
    const MessageLine& line = lines_[(nextSlot_ + i) % kSlots];
    if (line.IsLive()) live.push_back(&line);
  }
  return live;
}
