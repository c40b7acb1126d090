// Writing to the registry file: the edits on its text, and the file replaced whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/os_registry.h"
#include "platform/os/os_registry_write.h"

namespace {

using os::RegistryHive;
using os::RegistryWriteResult;

constexpr const char* kKey = "Software\\Vortrek\\QueryClient";

// Gives the value, or the result code in angle brackets when the read fails, so a failed
// comparison prints the reason. The buffer holds values of up to 63 characters.
std::string Read(const std::string& text, const char* key, const char* name) {
  char out[64] = {};
  const os::RegistryResult r =
      os::ReadRegistryStringFromText(text.data(), text.size(), RegistryHive::kCurrentUser, key, name, out, sizeof out);
  return r == os::RegistryResult::kOk ? out : "<" + std::to_string(static_cast<int>(r)) + ">";
}

TEST(RegistryWrite, TextEdits) {
  struct Case {
    const char* what;
    std::string before;
    const char* name;
    const char* value;
    RegistryWriteResult result;
    // For a refused write this equals `before`, since an error must leave the text untouched.
    std::string after;  // the whole text after the write
  };
  // In the first row the new line goes after A="1" and before the blank line, so the gap ahead of
  // [X] stays. In the second the whole line is written anew in the caller's spelling: crypt =
  // "old" becomes Crypt="new", without the blanks around the equals sign, while the header keeps
  // its lower case.
  const Case cases[] = {
      {"a new value ends its section", "[HKEY_CURRENT_USER\\Software\\Vortrek\\QueryClient]\nA=\"1\"\n\n[X]\nB=\"2\"\n",
       "Crypt", "v", RegistryWriteResult::kOk,
       "[HKEY_CURRENT_USER\\Software\\Vortrek\\QueryClient]\nA=\"1\"\nCrypt=\"v\"\n\n[X]\nB=\"2\"\n"},
      {"a value in another case is replaced in place",
       "; comment\n[hkey_current_user\\software\\vortrek\\queryclient]\ncrypt = \"old\"\nZ=\"z\"\n", "Crypt", "new",
       RegistryWriteResult::kOk,
       "; comment\n[hkey_current_user\\software\\vortrek\\queryclient]\nCrypt=\"new\"\nZ=\"z\"\n"},
      {"a last line without its line break", "[HKEY_CURRENT_USER\\Software\\Vortrek\\QueryClient]\nA=\"1\"", "B", "2",
       RegistryWriteResult::kOk, "[HKEY_CURRENT_USER\\Software\\Vortrek\\QueryClient]\nA=\"1\"\nB=\"2\"\n"},
      {"a line ending in CR LF keeps it",
       "[HKEY_CURRENT_USER\\Software\\Vortrek\\QueryClient]\r\nCrypt=\"x\"\r\nQ=\"q\"\r\n", "Crypt", "y",
       RegistryWriteResult::kOk, "[HKEY_CURRENT_USER\\Software\\Vortrek\\QueryClient]\r\nCrypt=\"y\"\r\nQ=\"q\"\r\n"},
      {"the other hive's key is not this one", "[HKEY_LOCAL_MACHINE\\Software\\Vortrek\\QueryClient]\n", "A", "1",
       RegistryWriteResult::kNoKey, "[HKEY_LOCAL_MACHINE\\Software\\Vortrek\\QueryClient]\n"},
      {"a missing key", "", "A", "1", RegistryWriteResult::kNoKey, ""},
      {"a value with a line break", "[HKEY_CURRENT_USER\\Software\\Vortrek\\QueryClient]\n", "A", "1\n[X]",
       RegistryWriteResult::kBadText, "[HKEY_CURRENT_USER\\Software\\Vortrek\\QueryClient]\n"},
      {"a name with '='", "[HKEY_CURRENT_USER\\Software\\Vortrek\\QueryClient]\n", "A=B", "1",
       RegistryWriteResult::kBadText, "[HKEY_CURRENT_USER\\Software\\Vortrek\\QueryClient]\n"},
  };
  for (const Case& c : cases) {
    // The write edits its text in place, so each row works on a copy.
    std::string text = c.before;
    EXPECT_EQ(os::WriteRegistryStringInText(&text, RegistryHive::kCurrentUser, kKey, c.name, c.value), c.result)
        << c.what;
    EXPECT_EQ(text, c.after) << c.what;
    if (c.result == RegistryWriteResult::kOk) {
      EXPECT_EQ(Read(text, kKey, c.name), c.value) << c.what;
    }
  }

  // A key created in text that lacks it, once only; its value then reads back, with quotes.
  std::string text = "[Other]\nK=\"v\"";
  // The text has no final line break, so creating the key must first end that line, then add a
  // blank line and the header.
  ASSERT_EQ(os::CreateRegistryKeyInText(&text, RegistryHive::kCurrentUser, kKey), RegistryWriteResult::kOk);
  // Another case, forward slashes and a trailing separator still name the same key; the call
  // succeeds and adds no second header.
  ASSERT_EQ(os::CreateRegistryKeyInText(&text, RegistryHive::kCurrentUser, "software/vortrek/queryclient\\"),
            RegistryWriteResult::kOk);
  EXPECT_EQ(text, "[Other]\nK=\"v\"\n\n[HKEY_CURRENT_USER\\Software\\Vortrek\\QueryClient]\n");
  ASSERT_EQ(os::WriteRegistryStringInText(&text, RegistryHive::kCurrentUser, kKey, "Q", "say \"hi\""),
            RegistryWriteResult::kOk);
  EXPECT_EQ(Read(text, kKey, "Q"), "say \"hi\"");
  // Written as it is, this name would close its header early and open a second section, so it is
  // refused.
  EXPECT_EQ(os::CreateRegistryKeyInText(&text, RegistryHive::kCurrentUser, "A]\n[B"), RegistryWriteResult::kBadText);
}

TEST(RegistryWrite, FileReplacedWholeThroughATemporary) {
  const char* old = std::getenv("VORTREK_REGISTRY_FILE");
  // The text is copied because setenv may invalidate what getenv returned; afterwards `old` only
  // tells whether the variable was set at all.
  const std::string saved = old != nullptr ? old : "";
  char pattern[] = "/tmp/vortrek_regw_XXXXXX";
  // mkdtemp writes the final name into the array, so it cannot be a literal. A failure here
  // returns before the environment has been changed.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // The folder "sub" does not exist yet, so creating the key also has to make the folder.
  const std::string path = std::string(pattern) + "/sub/registry.ini";
  setenv("VORTREK_REGISTRY_FILE", path.c_str(), 1);

  // From here on the checks are EXPECT and not ASSERT, so a failure still reaches the cleanup and
  // the restored variable below. This one must come before the key is created.
  EXPECT_EQ(os::WriteRegistryString(RegistryHive::kCurrentUser, kKey, "Crypt", "x"), RegistryWriteResult::kNoKey)
      << "no file, no key";
  EXPECT_EQ(os::CreateRegistryKey(RegistryHive::kCurrentUser, kKey), RegistryWriteResult::kOk);
  EXPECT_EQ(os::WriteRegistryString(RegistryHive::kCurrentUser, kKey, "Crypt", "abc"), RegistryWriteResult::kOk);
  char out[16] = {};
  // The lookup ignores case in both the key and the name.
  EXPECT_EQ(os::ReadRegistryString(RegistryHive::kCurrentUser, "SOFTWARE\\VORTREK\\QUERYCLIENT", "crypt", out,
                                   sizeof out),
            os::RegistryResult::kOk);
  EXPECT_STREQ(out, "abc");
  std::ifstream tmp(path + ".TMP");
  EXPECT_FALSE(tmp.good()) << "the temporary is renamed away";

  // Goes from the inside out, because remove takes a folder only once it is empty.
  std::remove(path.c_str());
  std::remove((std::string(pattern) + "/sub").c_str());
  std::remove(pattern);
  // A variable that was unset must be unset again, as setting it to an empty string would not be
  // the same state.
  if (old != nullptr) {
    setenv("VORTREK_REGISTRY_FILE", saved.c_str(), 1);
  } else {
    unsetenv("VORTREK_REGISTRY_FILE");
  }
}

}  // namespace
