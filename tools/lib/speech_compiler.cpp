// The speech data compiler and dumper: text <-> description <-> binary event file and banks.
#include "tools/lib/speech_compiler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/util/byte_io.h"

namespace speech {

namespace {

// ---- text in --------------------------------------------------------------------------------

struct Token {
  std::string key;    // before "=", or the bare word
  std::string value;  // after "="
  bool hasValue = false;
};

// Splits a line into words at blanks; double quotes keep blanks inside a value; "//" outside
// quotes starts a comment.
bool Tokenize(const std::string& line, std::vector<std::string>* words, std::string* error) {
  // Quotes are dropped and may open in the middle of a word, so audio="my clip.wav" becomes the
  // one word audio=my clip.wav. There is no way to write a quote inside quotes.
  words->clear();
  std::string cur;
  bool inWord = false;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (quoted) {
      if (ch == '"') quoted = false;
      else cur += ch;
      continue;
    }
    if (ch == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
    if (ch == '"') {
      quoted = true;
      inWord = true;
      continue;
    }
    // The carriage return counts as a blank because getline leaves it at the end of lines from
    // CRLF text.
    if (ch == ' ' || ch == '\t' || ch == '\r') {
      if (inWord) words->push_back(cur);
      cur.clear();
      inWord = false;
      continue;
    }
    cur += ch;
    inWord = true;
  }
  if (quoted) {
    *error = "a quote is not closed";
    return false;
  }
  if (inWord) words->push_back(cur);
  return true;
}

Token Split(const std::string& word) {
  Token t;
  const size_t eq = word.find('=');
  if (eq == std::string::npos) {
    t.key = word;
  } else {
    t.key = word.substr(0, eq);
    t.value = word.substr(eq + 1);
    t.hasValue = true;
  }
  return t;
}

// The whole string has to be a number: "12x" fails because `end` stops at the x, and an empty
// string fails at once. Hex needs a digit after 0x; a bare "0x" is read as decimal and stops at
// the x. `out` is set only on success.
bool ParseInt(const std::string& s, int64_t lo, int64_t hi, int64_t* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  // The strto functions set errno on overflow but do not clear it on success, so an older error
  // would otherwise be taken for this one.
  errno = 0;
  const long long v = hex ? (long long)std::strtoull(s.c_str() + 2, &end, 16) : std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0' || (hex && s.size() == 2)) return false;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Fills a SpeechSource line by line. Nesting comes from the order of the lines, not from
// indentation or end marks: event_, phrase_, slot_ and bank_ point at the item opened last, and a
// line adds to the one it belongs under. Opening an item clears the pointers below it, so an attr
// after a new phrase is refused until a slot follows.
class Parser {
 public:
  Parser(SpeechSource* out, std::string* error) : out_(out), error_(error) {}

  // Stops at the first bad line and leaves in the target what was read before it. Lines that are
  // empty or hold only a comment give no words and are skipped, but they still count, so messages
  // carry the true line number.
  bool Run(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      ++lineNo_;
      std::vector<std::string> words;
      std::string why;
      if (!Tokenize(line, &words, &why)) return Fail(why);
      if (words.empty()) continue;
      if (!Line(words)) return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    *error_ = "line " + std::to_string(lineNo_) + ": " + why;
    return false;
  }

  // Reads `value` as an integer in [lo, hi] into `out`.
  template <typename T>
  bool Number(const Token& t, int64_t lo, int64_t hi, T* out) {
    int64_t v = 0;
    if (!t.hasValue || !ParseInt(t.value, lo, hi, &v))
      return Fail("\"" + t.key + "\" needs a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    *out = static_cast<T>(v);
    return true;
  }
  template <typename T>
  bool NumberList(const Token& t, int64_t lo, int64_t hi, std::vector<T>* out) {
    out->clear();
    std::string item;
    std::istringstream in(t.value);
    while (std::getline(in, item, ',')) {
      int64_t v = 0;
      if (!ParseInt(item, lo, hi, &v))
        return Fail("\"" + t.key + "\" needs numbers from " + std::to_string(lo) + " to " + std::to_string(hi));
      out->push_back(static_cast<T>(v));
    }
    return true;
  }
  bool Unknown(const Token& t, const char* owner) { return Fail("\"" + t.key + "\" is not a key of " + owner); }

  // The order of these tests is the nesting check. The first four keywords are accepted at any
  // point; the others are reached only once the pointer they need is known to be set, so their
  // handlers use event_, phrase_ and slot_ without testing them. ClipLine checks its bank itself.
  bool Line(const std::vector<std::string>& words) {
    const std::string& kw = words[0];
    if (kw == "events") return EventsLine(words);
    if (kw == "event") return EventLine(words);
    if (kw == "bank") return BankLine(words);
    if (kw == "clip") return ClipLine(words);
    if (event_ == nullptr) return Fail("\"" + kw + "\" outside an event");
    if (kw == "condition") return ConditionLine(words);
    if (kw == "rule") return RuleLine(words);
    if (kw == "pattern") return PatternLine(words);
    if (kw == "followup") return FollowUpLine(words);
    if (kw == "phrase") return PhraseLine(words);
    if (phrase_ == nullptr) return Fail("\"" + kw + "\" outside a phrase");
    if (kw == "slot") return SlotLine(words);
    if (slot_ == nullptr) return Fail("\"" + kw + "\" outside a slot");
    if (kw == "attr") return AttrLine(words);
    return Fail("unknown line \"" + kw + "\"");
  }

  bool EventsLine(const std::vector<std::string>& words) {
    EventFileSource& f = out_->events;
    f.present = true;
    for (size_t i = 1; i < words.size(); ++i) {
      const Token t = Split(words[i]);
      bool ok;
      if (t.key == "a") ok = Number(t, 0, 255, &f.a);
      else if (t.key == "b") ok = Number(t, 0, 255, &f.b);
      else if (t.key == "states") ok = Number(t, 0, 0xFFFF, &f.states);
      else if (t.key == "longest") ok = Number(t, 0, 0xFFFF, &f.longest);
      else if (t.key == "threshold") ok = Number(t, 0, 0xFFFF, &f.threshold);
      else return Unknown(t, "events");
      if (!ok) return false;
    }
    return true;
  }

  bool EventLine(const std::vector<std::string>& words) {
    int64_t id = 0;
    if (words.size() < 2 || !ParseInt(words[1], 0, 0xFFFF, &id)) return Fail("\"event\" needs its id first");
    for (const EventSource& e : out_->events.events)
      if (e.id == id) return Fail("event " + words[1] + " is described twice");
    out_->events.present = true;
    // emplace_back may move the whole vector, so event_ is taken anew from back(), and phrase_ and
    // slot_, which pointed into an earlier event, are cleared. Clearing bank_ means that a clip
    // after this needs a new bank line.
    out_->events.events.emplace_back();
    event_ = &out_->events.events.back();
    phrase_ = nullptr;
    slot_ = nullptr;
    bank_ = nullptr;
    EventSource& e = *event_;
    e.id = static_cast<uint16_t>(id);
    for (size_t i = 2; i < words.size(); ++i) {
      const Token t = Split(words[i]);
      bool ok;
      if (t.key == "lifetime") ok = Number(t, 0, 0xFFFF, &e.lifetime);
      else if (t.key == "priority") ok = Number(t, 0, 0xFFFF, &e.priority);
      else if (t.key == "repeat") ok = Number(t, -128, 127, &e.repeat);
      else if (t.key == "chance") ok = Number(t, 0, 255, &e.chance);
      else if (t.key == "flags") ok = Flags(t, &e.flags);
      else return Unknown(t, "event");
      if (!ok) return false;
    }
    return true;
  }

  // Names and numbers are joined with OR. The bits for the pattern and the follow-ups are refused
  // as numbers, because EncodeSpeechEventFile sets them from hasPattern and hasFollowUps; set by
  // hand, they could announce data that is not written.
  bool Flags(const Token& t, uint8_t* flags) {
    std::string item;
    std::istringstream in(t.value);
    while (std::getline(in, item, ',')) {
      int64_t v = 0;
      if (item == "held") *flags |= kEventHeldBack;
      else if (item == "survives") *flags |= kEventSurvives;
      else if (item == "continuation") *flags |= kEventContinuation;
      else if (ParseInt(item, 0, 255, &v) && (v & (kEventHasPattern | kEventHasFollowUps)) == 0) *flags |= uint8_t(v);
      else return Fail("unknown flag \"" + item + "\" (held, survives, continuation or a number)");
    }
    return true;
  }

  bool ConditionLine(const std::vector<std::string>& words) {
    SpeechCondition c;
    for (size_t i = 1; i < words.size(); ++i) {
      const Token t = Split(words[i]);
      bool ok;
      if (t.key == "id") ok = Number(t, 0, 255, &c.id);
      else if (t.key == "arg") ok = Number(t, 0, 255, &c.argument);
      else if (t.key == "kind") ok = Number(t, 0, 255, &c.kind);
      else return Unknown(t, "condition");
      if (!ok) return false;
    }
    event_->conditions.push_back(c);
    return true;
  }

  bool RuleLine(const std::vector<std::string>& words) {
    uint8_t arg = 0;
    for (size_t i = 1; i < words.size(); ++i) {
      const Token t = Split(words[i]);
      if (t.key != "arg") return Unknown(t, "rule");
      if (!Number(t, 0, 255, &arg)) return false;
    }
    event_->rules.push_back(arg);
    return true;
  }

  bool PatternLine(const std::vector<std::string>& words) {
    int64_t v = 0;
    if (words.size() != 2 || !ParseInt(words[1], 0, 0xFFFFFFFFll, &v)) return Fail("\"pattern\" needs one 32-bit number");
    event_->hasPattern = true;
    event_->pattern = uint32_t(v);
    return true;
  }

  bool FollowUpLine(const std::vector<std::string>& words) {
    // Set before any id is read, so a bare followup line gives a list that is present but empty,
    // which the file keeps apart from having none. Several lines add to the same list.
    event_->hasFollowUps = true;
    for (size_t i = 1; i < words.size(); ++i) {
      int64_t v = 0;
      if (!ParseInt(words[i], 0, 0xFFFF, &v)) return Fail("\"followup\" needs event ids");
      event_->followUps.push_back(uint16_t(v));
    }
    return true;
  }

  bool PhraseLine(const std::vector<std::string>& words) {
    event_->phrases.emplace_back();
    phrase_ = &event_->phrases.back();
    slot_ = nullptr;
    PhraseSource& p = *phrase_;
    for (size_t i = 1; i < words.size(); ++i) {
      const Token t = Split(words[i]);
      bool ok = true;
      if (t.key == "weight") {
        uint32_t w = 0;
        // 31 << 14 is 4^7 x 31 = 507904, the largest weight a code can hold. Not every number
        // below it fits: 96 is 4 x 24 and gives code (1 << 5) | 24 = 56, but 33 is above 31 and
        // not divisible by 4, so it is refused.
        ok = Number(t, 0, 31 << 14, &w);
        const int code = WeightCodeFor(w);
        if (ok && code < 0) return Fail("weight " + t.value + " is not 4^e x m with m below 32");
        p.weightCode = uint8_t(code);
      } else if (t.key == "weightcode") {
        ok = Number(t, 0, 255, &p.weightCode);
      } else if (t.key == "chance") {
        ok = Number(t, 0, 255, &p.chance);
      } else if (t.key == "mask") {
        ok = Number(t, 0, 255, &p.mask);
      } else if (t.key == "values") {
        ok = Number(t, 0, 255, &p.values);
      } else if (t.key == "mode") {
        static const char* const kModes[] = {"any", "only2", "not2", "never"};
        ok = false;
        for (uint8_t m = 0; m < 4; ++m)
          if (t.value == kModes[m]) {
            p.modeRule = m;
            ok = true;
          }
        if (!ok) return Fail("\"mode\" is any, only2, not2 or never");
      } else if (t.key == "vars") {
        ok = Number(t, 0, 127, &p.variables);
      } else if (t.key == "required") {
        ok = Number(t, 0, 0xFFFF, &p.required);
      } else if (t.key == "rules") {
        // The number of masks is compared with the event's rules only when the file is encoded,
        // since rule lines may still follow this phrase.
        ok = NumberList(t, 0, 0xFFFFFFFFll, &p.ruleMasks);
      } else {
        return Unknown(t, "phrase");
      }
      if (!ok) return false;
    }
    return true;
  }

  bool SlotLine(const std::vector<std::string>& words) {
    phrase_->slots.emplace_back();
    slot_ = &phrase_->slots.back();
    SlotSource& s = *slot_;
    for (size_t i = 1; i < words.size(); ++i) {
      const Token t = Split(words[i]);
      bool ok = true;
      if (t.key == "bank") ok = Number(t, 0, 0xFFFF, &s.bank);
      else if (t.key == "arg") ok = Number(t, 0, 255, &s.argument);
      else if (t.key == "choice") {
        if (t.value == "id") s.choice = kChoiceById;
        else if (t.value == "variant") s.choice = kChoiceByVariant;
        else if (t.value == "row") s.choice = kChoiceByRow;
        else return Fail("\"choice\" is id, variant or row");
      } else {
        return Unknown(t, "slot");
      }
      if (!ok) return false;
    }
    return true;
  }

  bool AttrLine(const std::vector<std::string>& words) {
    AttributeSource a;
    for (size_t i = 1; i < words.size(); ++i) {
      const Token t = Split(words[i]);
      bool ok = true;
      if (t.key == "source") {
        if (t.value == "any") a.source = kSourceAny;
        else if (t.value == "bind") a.source = kSourceBind;
        else if (t.value == "match") a.source = kSourceMatch;
        else ok = Number(t, 0, 255, &a.source);
      } else if (t.key == "cond") {
        ok = Number(t, 0, 255, &a.condition);
      } else if (t.key == "state") {
        // state and pvar share one field, and kPhraseVariableBit, set for pvar, tells them apart.
        // With both on a line the later one wins: a state after a pvar overwrites the bit as well.
        ok = Number(t, 0, 127, &a.variable);
      } else if (t.key == "pvar") {
        ok = Number(t, 0, 127, &a.variable);
        a.variable |= kPhraseVariableBit;
      } else if (t.key == "allowed") {
        ok = Number(t, 0, 0xFFFFFFFFll, &a.allowed);
      } else {
        return Unknown(t, "attr");
      }
      if (!ok) return false;
    }
    slot_->attributes.push_back(a);
    return true;
  }

  bool BankLine(const std::vector<std::string>& words) {
    if (words.size() < 2 || words[1].find('=') != std::string::npos) return Fail("\"bank\" needs its name first");
    // The name also names the .hdr and .dat files, so two banks with the same one would overwrite
    // each other on disk.
    for (const BankSource& b : out_->banks)
      if (b.name == words[1]) return Fail("bank " + words[1] + " is described twice");
    out_->banks.emplace_back();
    bank_ = &out_->banks.back();
    event_ = nullptr;
    phrase_ = nullptr;
    slot_ = nullptr;
    BankSource& b = *bank_;
    b.name = words[1];
    for (size_t i = 2; i < words.size(); ++i) {
      const Token t = Split(words[i]);
      bool ok = true;
      if (t.key == "id") ok = Number(t, 0, 0xFFFF, &b.id);
      else if (t.key == "variant") ok = Number(t, 0, 0xFFFF, &b.variant);
      else if (t.key == "attributes") ok = Number(t, 0, 15, &b.attributes);
      else if (t.key == "block") {
        // The header stores the size as blockBytes / 256 - 1 in one byte, so 256 is kept as 0 and
        // 65536 as 255.
        ok = Number(t, 256, 65536, &b.blockBytes);
        if (ok && b.blockBytes % 256 != 0) return Fail("\"block\" is a multiple of 256 bytes");
      } else if (t.key == "history") ok = Number(t, 0, 255, &b.history);
      else if (t.key == "partitions") ok = Number(t, 0, 255, &b.partitions);
      else if (t.key == "rows") ok = Number(t, 0, 0xFFFF, &b.rows);
      else return Unknown(t, "bank");
      if (!ok) return false;
    }
    return true;
  }

  bool ClipLine(const std::vector<std::string>& words) {
    if (bank_ == nullptr) return Fail("\"clip\" outside a bank");
    ClipSource c;
    for (size_t i = 1; i < words.size(); ++i) {
      const Token t = Split(words[i]);
      bool ok = true;
      if (t.key == "values") {
        ok = NumberList(t, 0, 255, &c.values);
      } else if (t.key == "alias") {
        c.alias = true;
        ok = Number(t, 0, 255, &c.target);
      } else if (t.key == "audio") {
        c.audio = t.value;
      } else if (t.key == "blocks") {
        ok = Number(t, 0, 0x7FFF, &c.blocks);
      } else if (t.key == "inrows") {
        ok = Rows(t, &c.inRows);
      } else {
        return Unknown(t, "clip");
      }
      if (!ok) return false;
    }
    // An alias has no start of its own in the header: its two bytes hold the alias mark and the
    // target instead, so audio or blocks would have nowhere to go.
    if (c.alias && (!c.audio.empty() || c.blocks >= 0)) return Fail("an alias clip has no audio or blocks of its own");
    if (c.values.size() > bank_->attributes)
      return Fail("a clip has more values than the bank's " + std::to_string(bank_->attributes) + " attributes");
    // Short value lists are filled up with 0, and a clip without values gets zeros throughout, so
    // a stored clip has exactly as many values as the bank has attributes.
    c.values.resize(bank_->attributes, 0);
    if (bank_->clips.size() >= 255) return Fail("a bank holds at most 255 clips");
    bank_->clips.push_back(c);
    return true;
  }

  // "inrows=0-99,150": row ranges and single rows, all below the bank's row count.
  bool Rows(const Token& t, std::vector<bool>* rows) {
    if (bank_->rows == 0) return Fail("\"inrows\" in a bank without rows");
    // All rows start as off, so only the listed ones are on. This differs from a clip without
    // inrows, whose list stays empty and which EncodeSpeechBank puts in every row.
    rows->assign(bank_->rows, false);
    std::string item;
    std::istringstream in(t.value);
    while (std::getline(in, item, ',')) {
      const size_t dash = item.find('-');
      int64_t lo = 0;
      int64_t hi = 0;
      // With 200 rows top is 199, and "0-99,150" sets rows 0 to 99 and row 150. The end of a range
      // is read with its start as the lower limit, so "9-3" fails. For a single row the comma
      // expression copies lo to hi and yields true.
      const int64_t top = int64_t(bank_->rows) - 1;
      const bool ok = dash == std::string::npos
                          ? ParseInt(item, 0, top, &lo) && (hi = lo, true)
                          : ParseInt(item.substr(0, dash), 0, top, &lo) && ParseInt(item.substr(dash + 1), lo, top, &hi);
      if (!ok) return Fail("\"inrows\" needs rows below the bank's " + std::to_string(bank_->rows));
      for (int64_t r = lo; r <= hi; ++r) (*rows)[size_t(r)] = true;
    }
    return true;
  }

  SpeechSource* out_;
  std::string* error_;
  int lineNo_ = 0;
  // These point into vectors of *out_ and stay valid only until the vector they point into, or one
  // that holds it, grows. The line that adds an element therefore sets or clears them again.
  EventSource* event_ = nullptr;
  PhraseSource* phrase_ = nullptr;
  SlotSource* slot_ = nullptr;
  BankSource* bank_ = nullptr;
};

// ---- text out -------------------------------------------------------------------------------

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "0x%x", v);
  return buf;
}

template <typename T>
std::string Join(const std::vector<T>& items, bool hex) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) s += ",";
    s += hex ? Hex(uint32_t(items[i])) : std::to_string(items[i]);
  }
  return s;
}

// Joins runs of rows: with rows 0, 1, 2 and 5 set it gives "0-2,5", the form Parser::Rows reads.
// `e` ends on the last row of a run, and the search goes on behind it.
std::string RowList(const std::vector<bool>& rows) {
  std::string s;
  for (size_t r = 0; r < rows.size();) {
    if (!rows[r]) {
      ++r;
      continue;
    }
    size_t e = r;
    while (e + 1 < rows.size() && rows[e + 1]) ++e;
    if (!s.empty()) s += ",";
    s += std::to_string(r);
    if (e > r) s += "-" + std::to_string(e);
    r = e + 1;
  }
  return s;
}

// Writes the lines in the form Parser reads. A key is left out when its field holds the value
// tested here, such as 100 for chance, so the text reads back the same only while these values
// equal the defaults of the source structs. Changing one means changing the other.
void PrintEvent(const EventSource& e, std::string& o) {
  o += "event " + std::to_string(e.id);
  if (e.lifetime != 0) o += " lifetime=" + std::to_string(e.lifetime);
  if (e.priority != 0) o += " priority=" + std::to_string(e.priority);
  if (e.repeat != 0) o += " repeat=" + std::to_string(e.repeat);
  if (e.chance != 100) o += " chance=" + std::to_string(e.chance);
  std::vector<std::string> flags;
  if (e.flags & kEventHeldBack) flags.push_back("held");
  if (e.flags & kEventSurvives) flags.push_back("survives");
  if (e.flags & kEventContinuation) flags.push_back("continuation");
  const uint8_t other = e.flags & ~(kEventHeldBack | kEventSurvives | kEventContinuation);
  for (int bit = 0; bit < 8; ++bit)
    if (other & (1 << bit)) flags.push_back(Hex(1u << bit));
  for (size_t i = 0; i < flags.size(); ++i) o += (i == 0 ? " flags=" : ",") + flags[i];
  o += "\n";
  for (const SpeechCondition& c : e.conditions)
    o += "  condition id=" + std::to_string(c.id) + " arg=" + std::to_string(c.argument) +
         " kind=" + std::to_string(c.kind) + "\n";
  for (uint8_t r : e.rules) o += "  rule arg=" + std::to_string(r) + "\n";
  if (e.hasPattern) o += "  pattern " + Hex(e.pattern) + "\n";
  if (e.hasFollowUps) {
    o += "  followup";
    for (uint16_t id : e.followUps) o += " " + std::to_string(id);
    o += "\n";
  }
  static const char* const kModes[] = {"any", "only2", "not2", "never"};
  for (const PhraseSource& p : e.phrases) {
    o += "  phrase";
    // Several codes can stand for one weight. Code 0x24 means 4 x 4 = 16, but WeightCodeFor(16)
    // gives 0x10, so writing weight=16 would change the byte; such a phrase is printed with
    // weightcode. Other codes are printed as a weight, which is left out when it is 1.
    const uint32_t w = SpeechPhraseRecord::WeightOf(p.weightCode);
    if (WeightCodeFor(w) != p.weightCode) o += " weightcode=" + Hex(p.weightCode);
    else if (w != 1) o += " weight=" + std::to_string(w);
    if (p.chance != 100) o += " chance=" + std::to_string(p.chance);
    if (p.mask != 0) o += " mask=" + Hex(p.mask);
    if (p.values != 0) o += " values=" + Hex(p.values);
    if (p.modeRule != kModeAny) o += std::string(" mode=") + kModes[p.modeRule & 3];
    if (p.variables != 0) o += " vars=" + std::to_string(p.variables);
    // The encoder writes required sets only for events with a pattern, so without one the value
    // has no place in the file.
    if (e.hasPattern && p.required != 0) o += " required=" + Hex(p.required);
    bool anyMask = false;
    // Masks that are all 0 can be left out, because the encoder fills missing ones with 0.
    for (uint32_t m : p.ruleMasks) anyMask |= m != 0;
    if (anyMask) o += " rules=" + Join(p.ruleMasks, true);
    o += "\n";
    for (const SlotSource& s : p.slots) {
      o += "    slot bank=" + std::to_string(s.bank);
      if (s.argument != 0) o += " arg=" + std::to_string(s.argument);
      if (s.choice == kChoiceByVariant) o += " choice=variant";
      if (s.choice == kChoiceByRow) o += " choice=row";
      o += "\n";
      for (const AttributeSource& a : s.attributes) {
        o += "      attr source=";
        if (a.source == kSourceAny) o += "any";
        else if (a.source == kSourceBind) o += "bind";
        else if (a.source == kSourceMatch) o += "match";
        else o += std::to_string(a.source);
        if (a.condition != kNoCondition) o += " cond=" + std::to_string(a.condition);
        if (a.variable >= kPhraseVariableBit) o += " pvar=" + std::to_string(a.variable & 127);
        else if (a.variable != 0) o += " state=" + std::to_string(a.variable);
        if (a.allowed != 0xFFFFFFFFu) o += " allowed=" + Hex(a.allowed);
        o += "\n";
      }
    }
  }
}

void PrintBank(const BankSource& b, std::string& o) {
  o += "bank " + b.name + " id=" + std::to_string(b.id);
  if (b.variant != 0) o += " variant=" + std::to_string(b.variant);
  if (b.attributes != 0) o += " attributes=" + std::to_string(b.attributes);
  if (b.blockBytes != 256) o += " block=" + std::to_string(b.blockBytes);
  if (b.history != 0) o += " history=" + std::to_string(b.history);
  if (b.partitions != 0) o += " partitions=" + std::to_string(b.partitions);
  if (b.rows != 0) o += " rows=" + std::to_string(b.rows);
  o += "\n";
  for (const ClipSource& c : b.clips) {
    o += "  clip";
    if (c.alias) o += " alias=" + std::to_string(c.target);
    bool anyValue = false;
    for (uint8_t v : c.values) anyValue |= v != 0;
    if (anyValue) o += " values=" + Join(c.values, false);
    if (!c.audio.empty()) o += " audio=" + (c.audio.find(' ') != std::string::npos ? "\"" + c.audio + "\"" : c.audio);
    if (c.blocks >= 0) o += " blocks=" + std::to_string(c.blocks);
    // A clip in all rows needs no inrows, as an empty list means the same to EncodeSpeechBank. A
    // clip in no row is printed as "inrows=" with nothing after it, which Parser::Rows reads back
    // as all off.
    bool all = true;
    for (bool r : c.inRows) all &= r;
    if (!c.inRows.empty() && !all) o += " inrows=" + RowList(c.inRows);
    o += "\n";
  }
}

// ---- binary ---------------------------------------------------------------------------------

void PadTo4(ByteWriter& w) {
  while (w.Size() % 4 != 0) w.U8(0);
}

bool CheckOrExplain(bool ok, const SpeechFileFault& fault, std::string* error) {
  if (!ok) *error = std::string("the file would be refused: ") + fault.text;
  return ok;
}

}  // namespace

// The code keeps the exponent e in the top three bits and the multiplier m in the low five, for a
// weight of 4^e x m. The smallest e that works is chosen: 16 gives e = 0, m = 16, code 16. 128
// leaves 128 and 32 at e = 0 and 1, both above 31, and gives e = 2, m = 8, code 72. A weight of 0
// gives code 0.
int WeightCodeFor(uint32_t weight) {
  for (int e = 0; e < 8; ++e) {
    const uint32_t unit = 1u << (2 * e);
    if (weight % unit == 0 && weight / unit <= 31) return (e << 5) | int(weight / unit);
  }
  return -1;
}

bool ParseSpeechSource(const std::string& text, SpeechSource* out, std::string* error) {
  *out = SpeechSource();
  Parser parser(out, error);
  return parser.Run(text);
}

std::string PrintSpeechSource(const SpeechSource& source) {
  std::string o;
  const EventFileSource& f = source.events;
  if (f.present) {
    o += "events";
    if (f.a != 0) o += " a=" + std::to_string(f.a);
    if (f.b != 0) o += " b=" + std::to_string(f.b);
    if (f.states != 0) o += " states=" + std::to_string(f.states);
    if (f.longest != 0) o += " longest=" + std::to_string(f.longest);
    if (f.threshold != 0) o += " threshold=" + std::to_string(f.threshold);
    o += "\n";
    for (const EventSource& e : f.events) PrintEvent(e, o);
  }
  for (const BankSource& b : source.banks) {
    if (!o.empty()) o += "\n";
    PrintBank(b, o);
  }
  return o;
}

// Writes front to back and patches positions in afterwards. The header takes 24 bytes, then come a
// 2-byte index field per event and a byte per state, each block padded to 4. With 3 events and 5
// states the index fills bytes 24 to 29, the states 32 to 36, and the first event starts at 40,
// stored as 40 / 4 = 10. `out` is set only if the validator accepts the result.
bool EncodeSpeechEventFile(const EventFileSource& f, std::vector<uint8_t>* out, std::string* error) {
  if (f.events.size() > 0xFFFF) {
    *error = "more than 65535 events";
    return false;
  }
  ByteWriter w;
  w.U8(kSpeechEventFormat);
  w.U8(kSpeechMaxSlots);
  for (int i = 0; i < 6; ++i) w.U8(0);
  w.U8(f.a);
  w.U8(f.b);
  for (int i = 0; i < 6; ++i) w.U8(0);
  w.U16(uint16_t(f.events.size()));
  w.U16(f.states);
  w.U16(f.longest);
  w.U16(f.threshold);
  const size_t index = w.Size();
  for (size_t i = 0; i < f.events.size(); ++i) w.U16(0);
  PadTo4(w);
  for (int i = 0; i < f.states; ++i) w.U8(255);
  PadTo4(w);

  // Patches a 4-byte-unit position into a u16 field.
  auto position16 = [&](size_t field, size_t at, const std::string& what) {
    // Positions count 4-byte units, so `at` has to be a multiple of 4, which the PadTo4 calls
    // ahead of events and phrases ensure. Otherwise the division would silently lose the
    // remainder. The low byte goes first.
    if (at / 4 > 0xFFFF) {
      *error = what + " lies past the 262140 bytes that positions reach";
      return false;
    }
    w.Bytes()[field] = uint8_t(at / 4);
    w.Bytes()[field + 1] = uint8_t((at / 4) >> 8);
    return true;
  };

  for (size_t i = 0; i < f.events.size(); ++i) {
    const EventSource& e = f.events[i];
    const std::string name = "event " + std::to_string(e.id);
    // The limits come from the field widths: the phrase count has one byte, conditions and rules
    // share one with 4 bits each, and the follow-up count is a signed 16-bit number.
    if (e.phrases.size() > 255 || e.conditions.size() > 15 || e.rules.size() > 15 || e.followUps.size() > 0x7FFF) {
      *error = name + ": more than 255 phrases, 15 conditions, 15 rules or 32767 follow-ups";
      return false;
    }
    const size_t at = w.Size();
    if (!position16(index + 2 * i, at, name)) return false;
    w.U16(e.id);
    w.U16(e.lifetime);
    w.U16(e.priority);
    w.U8(uint8_t(e.phrases.size()));
    // 3 conditions and 2 rules give 3 | (2 << 4) = 0x23.
    w.U8(uint8_t(e.conditions.size() | (e.rules.size() << 4)));
    w.I8(e.repeat);
    w.U8(e.chance);
    w.U8(uint8_t(e.flags | (e.hasPattern ? kEventHasPattern : 0) | (e.hasFollowUps ? kEventHasFollowUps : 0)));
    w.U8(0);
    // Phrase positions are unknown until the phrases are written, so zeros hold their places and
    // position16 fills them in the loop below.
    const size_t phraseFields = w.Size();
    for (size_t k = 0; k < e.phrases.size(); ++k) w.U16(0);
    PadTo4(w);
    // A record takes 3 bytes, so 3 conditions fill 9 bytes and are padded to 12. The rules below
    // have the same size, with their argument in the middle byte.
    for (const SpeechCondition& c : e.conditions) {
      w.U8(c.id);
      w.U8(c.argument);
      w.U8(c.kind);
    }
    PadTo4(w);
    for (uint8_t r : e.rules) {
      w.U8(0);
      w.U8(r);
      w.U8(0);
    }
    PadTo4(w);
    if (e.hasPattern) {
      w.U32(e.pattern);
      for (const PhraseSource& p : e.phrases) w.U16(p.required);
      PadTo4(w);
    }
    if (e.hasFollowUps) {
      w.I16(int16_t(e.followUps.size()));
      for (uint16_t id : e.followUps) w.U16(id);
    }
    PadTo4(w);

    for (size_t k = 0; k < e.phrases.size(); ++k) {
      const PhraseSource& p = e.phrases[k];
      const std::string pname = name + ": phrase " + std::to_string(k);
      if (p.slots.size() > kSpeechMaxSlots || p.ruleMasks.size() > e.rules.size()) {
        *error = pname + ": more than 12 slots, or more rule masks than the event has rules";
        return false;
      }
      const size_t pat = w.Size();
      if (!position16(phraseFields + 2 * k, pat, pname)) return false;
      w.U8(p.weightCode);
      w.U8(p.chance);
      w.U8(p.mask);
      w.U8(p.values);
      w.U8(uint8_t((p.slots.size() << 2) | (p.modeRule & 3)));
      w.U8(p.variables);
      w.U8(uint8_t(e.rules.size()));
      w.U8(0);
      const size_t slotFields = w.Size();
      for (size_t s = 0; s < p.slots.size(); ++s) w.U8(0);
      PadTo4(w);
      // A phrase carries one mask for each rule of its event, however many the source lists;
      // missing ones become 0.
      for (size_t r = 0; r < e.rules.size(); ++r) w.U32(r < p.ruleMasks.size() ? p.ruleMasks[r] : 0);
      for (int v = 0; v < p.variables; ++v) w.U32(0);
      for (size_t s = 0; s < p.slots.size(); ++s) {
        const SlotSource& slot = p.slots[s];
        // Slot positions are counted from the phrase start in 4-byte units and have to fit one
        // byte, so a slot can start at most 1020 bytes in. With 2 slots, 1 rule and no variables
        // the first starts at 8 + 4 + 4 = 16, unit 4, and the second 36 bytes later at 52, unit
        // 13.
        const size_t units = (w.Size() - pat) / 4;
        if (units > 255 || slot.attributes.size() > kSpeechMaxAttributes) {
          *error = pname + ": slot " + std::to_string(s) + " lies too far from its phrase or has more than 4 attributes";
          return false;
        }
        w.Bytes()[slotFields + s] = uint8_t(units);
        w.U16(slot.bank);
        w.U8(slot.argument);
        w.U8(slot.choice);
        w.U8(uint8_t(slot.attributes.size()));
        for (int i2 = 0; i2 < 3; ++i2) w.U8(0);
        const size_t a = slot.attributes.size();
        // A slot has room for four attributes, stored field by field: four sources, four
        // conditions, four variables, four sets. Unused places get fixed fill values, which keeps
        // a slot at 36 bytes.
        for (size_t k2 = 0; k2 < 4; ++k2) w.U8(k2 < a ? slot.attributes[k2].source : kSourceAny);
        for (size_t k2 = 0; k2 < 4; ++k2) w.U8(k2 < a ? slot.attributes[k2].condition : kNoCondition);
        for (size_t k2 = 0; k2 < 4; ++k2) w.U8(k2 < a ? slot.attributes[k2].variable : 0);
        for (size_t k2 = 0; k2 < 4; ++k2) w.U32(k2 < a ? slot.attributes[k2].allowed : 0);
      }
    }
  }
  SpeechFileFault fault;
  if (!CheckOrExplain(ValidateSpeechEventFile(w.Bytes().data(), w.Size(), &fault), fault, error))
    return false;
  *out = std::move(w.Bytes());
  return true;
}

// Works in three steps: fetch the audio and give each clip a run of blocks, write the header, then
// copy the audio into place. Rows share one layout, so a clip starts at the same block in each
// row's copy. `out` is touched only after the header has passed the validator.
bool EncodeSpeechBank(const BankSource& b, const SpeechAudioSource& audio, CompiledBank* out, std::string* error) {
  const std::string name = "bank " + b.name;
  const size_t m = b.clips.size();
  if (m > 255 || b.blockBytes < 256 || b.blockBytes > 65536 || b.blockBytes % 256 != 0 || b.attributes > 15) {
    *error = name + ": more than 255 clips, more than 15 attributes, or a block that is not 256..65536 in 256s";
    return false;
  }
  const int copies = b.rows > 0 ? b.rows : 1;
  // A list that is not empty has to cover all rows, as it is indexed by row.
  auto inRow = [&](const ClipSource& c, int row) { return b.rows == 0 || c.inRows.empty() || c.inRows[size_t(row)]; };

  // Each clip's audio per row, and its room in blocks.
  std::vector<std::vector<std::vector<uint8_t>>> sound(m);
  std::vector<uint32_t> starts(m, 0);
  uint32_t end = 0;
  for (size_t i = 0; i < m; ++i) {
    const ClipSource& c = b.clips[i];
    if (c.alias) continue;
    size_t longest = 0;
    sound[i].resize(size_t(copies));
    if (!c.audio.empty()) {
      for (int r = 0; r < copies; ++r) {
        if (!inRow(c, r)) continue;
        if (!audio || !audio(c.audio, r, &sound[i][size_t(r)])) {
          *error = name + ": no audio \"" + c.audio + "\" for clip " + std::to_string(i) + " row " + std::to_string(r);
          return false;
        }
        longest = std::max(longest, sound[i][size_t(r)].size());
      }
    }
    // The longest row decides, rounded up: 1000 bytes in blocks of 256 need (1000 + 255) / 256 =
    // 4. A clip without audio needs 0 but may still reserve room through `blocks`.
    const uint32_t need = uint32_t((longest + b.blockBytes - 1) / b.blockBytes);
    if (c.blocks >= 0 && uint32_t(c.blocks) < need) {
      *error = name + ": the audio of clip " + std::to_string(i) + " needs " + std::to_string(need) + " blocks, more than its " +
               std::to_string(c.blocks);
      return false;
    }
    starts[i] = end;
    end += c.blocks >= 0 ? uint32_t(c.blocks) : need;
    // The start shares its two bytes with the alias mark, which leaves it 15 bits; the total has a
    // full 16-bit field.
    if (starts[i] > 0x7FFF || end > 0xFFFF) {
      *error = name + ": the audio grows past the blocks a header can name (clip " + std::to_string(i) + ")";
      return false;
    }
  }

  ByteWriter w;
  w.U16(b.id);
  w.U16(b.variant);
  w.U8(uint8_t(b.attributes | (b.partitions > 0 ? kBankPartitioned : 0)));
  w.U8(uint8_t(m));
  w.U8(b.history);
  w.U8(uint8_t(b.blockBytes / 256 - 1));
  w.U16(uint16_t(end));
  w.U16(b.rows);
  std::vector<uint32_t> valueSets(b.attributes, 0);
  for (const ClipSource& c : b.clips) {
    if (c.alias) {
      w.U8(kClipAliasBit);
      w.U8(c.target);
    } else {
      // The clip's index is worked out from its address in the vector, so `c` has to stay a
      // reference; a copy would give a wrong distance.
      const uint32_t start = starts[size_t(&c - b.clips.data())];
      w.U8(uint8_t(start >> 8));
      w.U8(uint8_t(start));
    }
    for (size_t k = 0; k < b.attributes; ++k) {
      const uint8_t v = k < c.values.size() ? c.values[k] : 0;
      w.U8(v);
      // Collects for each attribute which values its clips use, one bit per value: 0, 2 and 5 give
      // 0x25. A value above the limit stays in the clip but sets no bit.
      if (v <= kSpeechMaxAttributeValue) valueSets[k] |= 1u << v;
    }
  }
  PadTo4(w);
  for (uint32_t set : valueSets) w.U32(set);
  if (b.partitions > 0) {
    w.U8(b.partitions);
    // A bitmap with one bit set per clip: 10 clips give 0xFF and 0x03, leaving the bits past the
    // last clip at 0.
    for (size_t i = 0; i < (m + 7) / 8; ++i) {
      const size_t left = m - 8 * i;
      w.U8(left >= 8 ? 0xFF : uint8_t((1u << left) - 1));
    }
  }
  if (b.history > 0) {
    w.U8(0);
    for (int k = 0; k < b.history; ++k) w.U8(kHistoryEmpty);
  }
  if (b.rows > 0) {
    std::vector<uint8_t> table((size_t(b.rows) * m + 7) / 8, 0);
    for (int r = 0; r < b.rows; ++r)
      for (size_t i = 0; i < m; ++i)
        if (inRow(b.clips[i], r)) {
          // Rows follow each other without padding. With 10 clips, row 2 and clip 3 is bit 23, the
          // top bit of byte 2.
          const size_t bit = size_t(r) * m + i;
          table[bit / 8] |= uint8_t(1u << (bit % 8));
        }
    w.Raw(table.data(), table.size());
  }
  SpeechFileFault fault;
  if (!CheckOrExplain(ValidateSpeechBankHeader(w.Bytes().data(), w.Size(), &fault), fault, error))
    return false;

  out->name = b.name;
  out->header = std::move(w.Bytes());
  const size_t rowBytes = size_t(end) * b.blockBytes;
  // The zero fill covers the rest of a clip's last block, reserved blocks, and clips that are not
  // in a row.
  out->data.assign(rowBytes * size_t(copies), 0);
  for (int r = 0; r < copies; ++r)
    for (size_t i = 0; i < m; ++i) {
      if (b.clips[i].alias || sound[i].empty()) continue;
      const std::vector<uint8_t>& s = sound[i][size_t(r)];
      // With 10 blocks of 256 bytes a row takes 2560; a clip that starts at block 3 lies in row 2
      // at 5120 + 768 = 5888.
      std::copy(s.begin(), s.end(), out->data.begin() + std::ptrdiff_t(size_t(r) * rowBytes + size_t(starts[i]) * b.blockBytes));
    }
  return true;
}

// The old result is cleared only after the text has parsed. If a later step fails, `out` keeps the
// parts already built, so it is of use only when true is returned.
bool CompileSpeechData(const std::string& text, const SpeechAudioSource& audio, CompiledSpeech* out, std::string* error) {
  SpeechSource source;
  if (!ParseSpeechSource(text, &source, error)) return false;
  *out = CompiledSpeech();
  if (source.events.present && !EncodeSpeechEventFile(source.events, &out->eventFile, error)) return false;
  for (const BankSource& b : source.banks) {
    out->banks.emplace_back();
    if (!EncodeSpeechBank(b, audio, &out->banks.back(), error)) return false;
  }
  return true;
}

SpeechAudioSource SpeechAudioFromFolder(const std::string& folder) {
  // The folder is captured by value because the function is used after this call has returned. A
  // "{row}" in the name is replaced once, so lap{row}.wav means lap3.wav in row 3; a name without
  // it gives the same file for each row.
  return [folder](const std::string& name, int row, std::vector<uint8_t>* bytes) {
    std::string file = name;
    const size_t at = file.find("{row}");
    if (at != std::string::npos) file.replace(at, 5, std::to_string(row));
    std::ifstream in(std::filesystem::path(folder) / file, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  };
}

bool WriteCompiledSpeech(const CompiledSpeech& compiled, const std::string& folder, std::string* error) {
  namespace fs = std::filesystem;
  auto write = [&](const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing first flushes what is still buffered, so the test below also catches errors of the
    // last write.
    out.close();
    if (!out) *error = "cannot write " + path.string();
    return bool(out);
  };
  const fs::path root(folder);
  if (!compiled.eventFile.empty() && !write(root / "eventDat" / "events.evt", compiled.eventFile)) return false;
  for (const CompiledBank& b : compiled.banks)
    if (!write(root / (b.name + ".hdr"), b.header) || !write(root / (b.name + ".dat"), b.data)) return false;
  return true;
}

// Validates first, since counts and positions in the data steer the loops below; `out` is left
// alone if the check fails.
bool DecodeSpeechEventFile(const uint8_t* data, size_t size, EventFileSource* out, std::string* error) {
  SpeechFileFault fault;
  if (!CheckOrExplain(ValidateSpeechEventFile(data, size, &fault), fault, error)) return false;
  const SpeechEventFile file(data, size);
  *out = EventFileSource();
  out->present = true;
  out->a = file.ByteA();
  out->b = file.ByteB();
  out->states = file.StateCount();
  out->longest = file.LongestSentence();
  out->threshold = file.PriorityThreshold();
  for (int i = 0; i < file.EventCount(); ++i) {
    const SpeechEventRecord r = file.Event(i);
    EventSource e;
    e.id = r.Id();
    e.lifetime = r.Lifetime();
    e.priority = r.Priority();
    e.repeat = r.RepeatLimit();
    e.chance = r.Chance();
    // These bits are carried by hasPattern and hasFollowUps instead. Left in, they would be
    // printed as numbers, which Parser::Flags refuses.
    e.flags = r.Flags() & ~(kEventHasPattern | kEventHasFollowUps);
    for (int k = 0; k < r.ConditionCount(); ++k) e.conditions.push_back(r.Condition(k));
    for (int k = 0; k < r.RuleCount(); ++k) e.rules.push_back(r.RuleArgument(k));
    e.hasPattern = r.HasFlag(kEventHasPattern);
    e.pattern = r.ArgumentPattern();
    e.hasFollowUps = r.HasFlag(kEventHasFollowUps);
    for (int k = 0; k < r.FollowUpCount(); ++k) e.followUps.push_back(r.FollowUp(k));
    for (int k = 0; k < r.PhraseCount(); ++k) {
      const SpeechPhraseRecord pr = r.Phrase(k);
      PhraseSource p;
      p.weightCode = pr.WeightCode();
      p.chance = pr.Chance();
      p.mask = pr.ConditionMask();
      p.values = pr.ConditionValues();
      p.modeRule = pr.ModeRule();
      p.variables = pr.VariableCount();
      p.required = e.hasPattern ? r.RequiredSet(k) : 0;
      for (int m = 0; m < pr.RuleMaskCount(); ++m) p.ruleMasks.push_back(pr.RuleMask(m));
      for (int s = 0; s < pr.SlotCount(); ++s) {
        const SpeechSlotRecord sr = pr.Slot(s);
        SlotSource slot;
        slot.bank = sr.BankId();
        slot.argument = sr.Argument();
        slot.choice = sr.BankChoice();
        for (int a = 0; a < sr.AttributeCount(); ++a)
          slot.attributes.push_back(AttributeSource{sr.Source(a), sr.ConditionNumber(a), sr.Variable(a), sr.AllowedSet(a)});
        p.slots.push_back(slot);
      }
      e.phrases.push_back(p);
    }
    out->events.push_back(e);
  }
  return true;
}

// The name comes from the caller, as the encoder stores none in the header. Audio is not
// recovered: clips keep their values, rows and block counts, and encoding the result again
// reserves the same room filled with zeros. Value sets and history places are not kept, because
// the encoder builds them anew.
bool DecodeSpeechBank(const std::string& name, const uint8_t* data, size_t size, BankSource* out, std::string* error) {
  SpeechFileFault fault;
  if (!CheckOrExplain(ValidateSpeechBankHeader(data, size, &fault), fault, error)) return false;
  const SpeechBankHeader h(data, size);
  *out = BankSource();
  out->name = name;
  out->id = h.BankId();
  out->variant = h.Variant();
  out->attributes = h.AttributeBytes();
  out->blockBytes = h.BlockBytes();
  out->history = h.HistoryLength();
  out->partitions = h.PartitionCount();
  out->rows = h.RowCount();
  for (int c = 0; c < h.ClipCount(); ++c) {
    ClipSource clip;
    clip.alias = h.IsAlias(c);
    if (clip.alias) clip.target = h.AliasTarget(c);
    else clip.blocks = int(h.ClipRange(c, 0).length / h.BlockBytes());
    for (int k = 0; k < h.AttributeBytes(); ++k) clip.values.push_back(h.Attribute(c, k));
    if (h.RowCount() > 0) {
      clip.inRows.resize(h.RowCount());
      for (int r = 0; r < h.RowCount(); ++r) clip.inRows[size_t(r)] = h.InRow(r, c);
    }
    out->clips.push_back(clip);
  }
  return true;
}

}  // namespace speech
