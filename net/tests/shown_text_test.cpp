#include "net/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// No byte of a network text that a terminal would act on survives; printable text, UTF-8 and
// Latin-1 letters do.
TEST(ShownText, ControlCharactersAreReplacedPrintableTextKept) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"hello, world", "hello, world"},
      {"", ""},
      {"\x1b[2J\x1b[Hfake", "?[2J?[Hfake"},                    // clear screen, cursor home
      {"\x1b]0;owned\x07title", "?]0;owned?title"},             // OSC title, ended by BEL
      {"ab\b\bxy", "ab??xy"},                                     // backspaces over text
      {"line\nStatus: fake\r", "line?Status: fake?"},            // a faked line of its own
      {"tab\there", "tab?here"},
      {"del\x7f", "del?"},
      {std::string("nul\0end", 7), "nul?end"},
      {"\xc2\x9b" "31m", "?31m"},                                 // C1 CSI as UTF-8
      {"\x9b" "31m", "?31m"},                                     // C1 CSI as a raw byte
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8f\x81", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8f\x81"},  // UTF-8 kept
      {"Andr\xe9", "Andr\xe9"},                                   // a Latin-1 letter kept
      {"\xc3", "\xc3"},                                           // a cut-off lead byte: no control
      {"\xc2", "\xc2"},
      {"\xe2\x82", "\xe2?"},                                    // a cut-off character's 0x82 alone
      {"\xc0\x9b", "\xc0?"},                                       // an overlong form is no character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownText(c.in), c.out) << testing::PrintToString(c.in);
  }
}

}  // namespace
