/*
 * Turns a Description tree into the text of a screen description in one pass, from the top level
 * down through nested blocks. Write owns a single Out and passes it by reference to WriteFrame and
 * WriteGizmo, which call themselves for sub-frames and child gizmos. Out holds the text so far and
 * the indent depth; its other writing helpers all end in Line, so indentation and the length limit
 * are applied in one place. Open and Close have to be paired, because the depth carries over from
 * one block to the next.
 */
#include "tools/lib/osc_writer.h"

#include <cstdio>

namespace osc {
namespace {

constexpr size_t kMaxLine = 254;  // characters before the line feed

class Out {
 public:
  // The two blanks per level count towards the limit, so deeper blocks leave less room: at depth 3
  // a line has 254 - 6 = 248 characters of its own. The cut comes before the line feed is added,
  // so a shortened line still ends properly.
  void Line(const std::string& text) {
    std::string line = std::string(static_cast<size_t>(indent_) * 2, ' ') + text;
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    text_ += line;
    text_ += '\n';
  }
  void Open() {
    Line("{");
    ++indent_;
  }
  void Close() {
    --indent_;
    Line("}");
  }
  // An empty value writes nothing at all, which lets callers pass optional fields without testing
  // them first.
  void Text(const char* key, const std::string& value) {
    if (!value.empty()) Line(std::string(key) + "=\"" + value + "\"");
  }
  // %g gives six significant digits and drops trailing zeros, so 0.5 stays 0.5 and 1234567 becomes
  // 1.23457e+06. `first` keeps the separator away from the front: {1, 2} becomes KEY=(1, 2).
  void Numbers(const char* key, std::initializer_list<double> values) {
    std::string line = std::string(key) + "=(";
    bool first = true;
    for (double v : values) {
      char number[32];
      std::snprintf(number, sizeof(number), "%g", v);
      if (!first) line += ", ";
      line += number;
      first = false;
    }
    Line(line + ")");
  }
  std::string& Result() { return text_; }

 private:
  std::string text_;
  int indent_ = 0;
};

void WriteFrame(Out& out, const char* key, const Frame& frame) {
  out.Text(key, frame.label);
  out.Open();
  if (frame.useLocation) out.Numbers("LOCATION", {frame.top, frame.bottom, frame.left, frame.right});
  else out.Numbers("POS-W-H", {frame.x, frame.y, frame.w, frame.h});
  out.Text("SURFACE", frame.surface);
  if (frame.animDelta > 0) out.Numbers("ANIMDELTA", {frame.animDelta});
  if (frame.animRule >= 0) out.Numbers("ANIMRULE", {double(frame.animRule)});
  // Sub-frames belong inside their parent's braces, so the recursion has to come before Close.
  for (const Frame& sub : frame.subFrames) WriteFrame(out, "SUBANIMFRAME", sub);
  out.Close();
}

void WriteGizmo(Out& out, const char* key, const Gizmo& gizmo) {
  out.Text(key, gizmo.type);
  out.Open();
  out.Text("NAME", gizmo.name);
  if (gizmo.hasPosWH) out.Numbers("POS-W-H", {gizmo.x, gizmo.y, gizmo.w, gizmo.h});
  if (gizmo.hasPosition) out.Numbers("POSITION", {gizmo.posX, gizmo.posY});
  if (gizmo.hasWidthHeight) out.Numbers("WIDTH_HEIGHT", {gizmo.width, gizmo.height});
  if (gizmo.hasPos2Offset) out.Numbers("POS2-OFFSET", {gizmo.pos2[0], gizmo.pos2[1], gizmo.pos2[2], gizmo.pos2[3]});
  for (const auto& [x, y] : gizmo.offsets) out.Numbers("OFFSET", {double(x), double(y)});
  out.Text("ATTRIBUTESET", gizmo.attributeSet);
  out.Text("CAPTION1", gizmo.captions[0]);
  out.Text("CAPTION2", gizmo.captions[1]);
  out.Text("CAPTION3", gizmo.captions[2]);
  out.Text("TOOLTIP", gizmo.tooltips[0]);
  out.Text("TOOLTIP2", gizmo.tooltips[1]);
  out.Text("TOOLTIP3", gizmo.tooltips[2]);
  for (const std::string& name : gizmo.friends) out.Text("FRIENDGIZMO", name);
  for (const ActionBlock& block : gizmo.actions) {
    out.Line("ACTIONS=" + block.trigger);
    out.Open();
    // A key without a value gets "1", because Text would otherwise drop the line and lose the
    // action.
    for (const auto& [action, value] : block.actions) out.Text(action.c_str(), value.empty() ? "1" : value);
    out.Close();
  }
  for (const Gizmo& child : gizmo.children) WriteGizmo(out, "CHILD", child);
  if (!gizmo.customData.empty()) {
    out.Line("CUSTOMDATA");
    out.Open();
    for (const std::string& line : gizmo.customData) out.Line(line);
    out.Close();
  }
  for (const std::string& line : gizmo.extraLines) out.Line(line);
  out.Close();
}

}  // namespace

std::string Write(const Description& d) {
  Out out;
  out.Line("// Screen description written by the Vortrek tools.");
  for (const std::string& archive : d.archives) out.Text("SOURCE_MAS", archive);
  for (const Font& font : d.fonts) {
    out.Text("OPTIONSFONT", font.name);
    out.Open();
    out.Text("FILE", font.file);
    if (font.hasColour) out.Numbers("COLORARGB", {double(font.a), double(font.r), double(font.g), double(font.b)});
    if (font.hasScale) out.Numbers("SCALE", {font.scaleX, font.scaleY});
    out.Close();
  }
  // The order has to match the indexes of AttributeSet::sounds, as kFonts has to match
  // AttributeSet::fonts.
  static const char* const kSounds[5] = {"SOUND_CLICK", "SOUND_RELEASE", "SOUND_FOCUS", "SOUND_LOSTFOCUS", "SOUND_DRAG"};
  static const char* const kFonts[4] = {"FONT1", "FONT2", "FONT3", "FONT4"};
  for (const AttributeSet& set : d.sets) {
    out.Text("ATTRIBUTESET", set.name);
    out.Open();
    for (int i = 0; i < 5; ++i) out.Text(kSounds[i], set.sounds[i]);
    if (set.hasSize) out.Numbers("SIZE", {set.width, set.height});
    if (set.hasSecondary) {
      out.Numbers("SECONDARYOFFSET", {set.secondary[0], set.secondary[1], set.secondary[2], set.secondary[3]});
    }
    for (const auto& [x, y] : set.offsetPairs) out.Numbers("OFFSET_PAIR", {double(x), double(y)});
    for (int i = 0; i < 4; ++i) out.Text(kFonts[i], set.fonts[i]);
    for (const Frame& frame : set.frames) WriteFrame(out, "FRAME", frame);
    out.Close();
  }
  for (const Layer& layer : d.layers) {
    out.Line("LAYER=" + layer.type);
    out.Open();
    out.Text("NAME", layer.name);
    out.Text("SOUND_FOCUS", layer.soundFocus);
    out.Text("SOUND_LOSTFOCUS", layer.soundLostFocus);
    for (const Gizmo& gizmo : layer.gizmos) WriteGizmo(out, "GIZMO", gizmo);
    for (const Page& page : layer.pages) {
      // A page without a name is still headed by PAGE="page", since Text would skip an empty value
      // and leave the braces without a key. The NAME line inside is left out in that case.
      out.Text("PAGE", page.name.empty() ? std::string("page") : page.name);
      out.Open();
      out.Text("NAME", page.name);
      out.Text("ENTERTARGET", page.enterTarget);
      out.Text("ESCTARGET", page.escTarget);
      if (page.hasLocation) {
        out.Numbers("LOCATION", {page.location[0], page.location[1], page.location[2], page.location[3]});
      }
      if (page.hasLocation2) {
        out.Numbers("LOCATION2", {page.location2[0], page.location2[1], page.location2[2], page.location2[3]});
      }
      out.Text("SURFACE", page.surface);
      out.Text("PAGE_POINTER", page.pagePointer);
      for (const Gizmo& gizmo : page.gizmos) WriteGizmo(out, "GIZMO", gizmo);
      out.Close();
    }
    out.Close();
  }
  for (const Gizmo& gizmo : d.gizmos) WriteGizmo(out, "GIZMO", gizmo);
  out.Text("DOPAGE", d.doPage);
  out.Text("LOADINGSCREENPAGE", d.loadingScreenPage);
  out.Text("SYSTEMFONT", d.systemFont);
  for (const std::string& name : d.disabledGizmos) out.Text("DISABLE_GIZMO", name);
  // Result returns a reference, so the move takes over the buffer rather than copying it; `out` is
  // not used afterwards.
  return std::move(out.Result());
}

}  // namespace osc
