// MessageLog: the short on-screen messages ("PAUSED", "Screen Saved", race and chat lines)
// that any subsystem adds. Each line shows for 5 seconds in its level's colour; lines of a
// level above the player's message-level setting are not shown. Long texts are wrapped to
// the screen width. Drawing is done by the font layer from the lines kept here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MessageLine {
  static constexpr int kMaxText = 128;
  static constexpr float kEmpty = -1.0f;

  char text[kMaxText + 1] = {};
  uint32_t colour = 0xFFFFFFFFu;  // 0xAARRGGBB
  float remaining = kEmpty;       // seconds left; kEmpty for a free slot
  int level = 3;

  bool IsLive() const { return remaining >= 0.0f; }
};

class MessageLog {
 public:
  static constexpr int kSlots = 8;
  static constexpr float kLifetime = 5.0f;
  // The colour value that asks for the level's colour.
  static constexpr uint32_t kLevelColour = 0x01020304u;
  static constexpr uint32_t kRed = 0xFFFF0000u;
  static constexpr uint32_t kYellow = 0xFFFFFF00u;
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;
  // Screen pixels per character of the wrap width, and the longest piece limit.
  static constexpr int kPixelsPerChar = 13;
  static constexpr int kMaxWrap = 128;
  // The message font until "msgfont=" or SetFont names another face.
  static constexpr const char* kDefaultFont = "ARIAL.TTF";
  static constexpr int kFontSize = 14;
  static constexpr int kFontWeight = 800;
  // Line height as a fraction of the screen height; the block is four lines high.
  static constexpr float kLineHeight = 0.035f;

  MessageLog();

  // Adds `text` at `level` (1 is the most important) unless the level is above the
  // player's message-level setting. The text is wrapped into pieces; each piece renews an
  // equal line already showing, or takes a free slot from the next ring slot on. When all
  // slots are live, the least important line (of those, the one closest to expiry) gives
  // way unless the new line is less important than it; otherwise the piece is dropped.
  // With `remove`, lines equal to each piece are removed instead.
  void AddMessage(const char* text, int level, uint32_t colour = kLevelColour, bool remove = false);
  // Removes every line equal to `text` (or, with `partial`, containing it).
  void RemoveMessage(const char* text, bool partial = false);
  void Clear();
  // Counts every live line's time down by the frame time and frees the expired ones.
  void Update(float frameTime);

  // "sender: text" into out, cut to its size. An empty text (or no buffer) gives an empty
  // buffer and false.
  static bool FormatChatLine(const char* sender, const char* text, char* out, size_t size);

  // The face the lines are drawn in: the one given to SetFont, else the command line's
  // "msgfont=" face, else ARIAL.TTF.
  void SetFont(const char* name);
  const char* GetFontName() const;

  // The display size the wrap width and the layout follow; VidMan sets it with its mode.
  void SetScreenSize(int width, int height);
  int GetScreenWidth() const { return screenWidth_; }
  int GetScreenHeight() const { return screenHeight_; }

  // The wrap limit L = min(width / 13, 128): pieces are shorter than L. At least 2, so
  // that every piece holds a character.
  static int WrapLimit(int screenWidth);
  // The pieces AddMessage shows `text` as on a screen this wide.
  static std::vector<std::string> WrapText(const char* text, int screenWidth);
  // The level's colour: 1 red, 2 yellow, others white.
  static uint32_t LevelColour(int level);

  const MessageLine& GetLine(int slot) const { return lines_[slot]; }
  int GetNextSlot() const { return nextSlot_; }
  // The live line equal to `text`, or null.
  const MessageLine* FindLine(const char* text) const;
  int CountLive() const;
  // The live lines from the oldest, the order they are drawn in.
  std::vector<const MessageLine*> LiveLinesOldestFirst() const;

 private:
  void AddPiece(const std::string& piece, int level, uint32_t colour);
  // The slot a new line takes: a free one from the next ring slot on, else the live line
  // that gives way to a line of this level; -1 when none does.
  int ChooseSlot(int level) const;

  MessageLine lines_[kSlots];
  int nextSlot_ = 0;
  std::string fontName_;
  int screenWidth_ = 800;
  int screenHeight_ = 600;
};

MessageLog& GetMessageLog();
