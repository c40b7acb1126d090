// The registry file's reader: which values are found, in which case, and how long.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "platform/os/os_registry.h"

namespace {

// The key path carries no hive, because the hive goes to the reader as an argument of its own; in
// the file the two stand joined in the section header.
const char* kKey = "Software\\VM ZEVAZI\\Korvan Vortrek TM 2004 Demo";

TEST(RegistryFile, ReadsStringValuesAsTheRegistryWould) {
  // These lengths are the two sides of the limit set by the 128-byte buffer below: 127 characters
  // and the ending null just fit, one more gives kTooLong.
  const std::string v127(127, 'a');
  const std::string v128(128, 'b');
  struct Case {
    const char* what;
    const char* file;  // null: no registry file
    const char* key;
    const char* name;
    os::RegistryResult result;
    std::string value;
  };
  // Line ends mix LF with CR LF and names come bare or quoted, so the reader must take all of
  // these. The folder's value ends in a backslash right before its closing quote, which must be
  // read as a plain character and not as an escape.
  const std::string good = std::string("; installation values\n") +
                           "[HKEY_LOCAL_MACHINE\\Software\\VM ZEVAZI\\Korvan Vortrek TM 2004 Demo]\r\n" +
                           "Install Dir=\"/games/kv\\\"\r\n" + "\"Folder\"=\"Korvan Vortrek TM 2004 Demo\"\n" +
                           "Long=\"" + v127 + "\"\n" + "TooLong=\"" + v128 + "\"\n" + "Number=dword:00000001\n" +
                           "[HKEY_CURRENT_USER\\Software\\VM ZEVAZI\\Korvan Vortrek TM 2004 Demo]\n" +
                           "Language=\"German\"\n";
  // In the last row the key does exist under the local machine hive but Language stands only under
  // the current user, hence kNoValue and not kNoKey.
  const Case cases[] = {
      {"no file", nullptr, kKey, "Install Dir", os::RegistryResult::kNoFile, ""},
      {"a value", good.c_str(), kKey, "Install Dir", os::RegistryResult::kOk, "/games/kv\\"},
      {"a quoted name", good.c_str(), kKey, "Folder", os::RegistryResult::kOk, "Korvan Vortrek TM 2004 Demo"},
      {"names in another case", good.c_str(), "software\\vm zevazi\\KORVAN VORTREK TM 2004 DEMO", "install dir",
       os::RegistryResult::kOk, "/games/kv\\"},
      {"a key missing on the way", good.c_str(), "Software\\Other\\Korvan Vortrek TM 2004 Demo", "Install Dir",
       os::RegistryResult::kNoKey, ""},
      {"a missing value", good.c_str(), kKey, "Installed From", os::RegistryResult::kNoValue, ""},
      {"127 characters", good.c_str(), kKey, "Long", os::RegistryResult::kOk, v127},
      {"128 characters", good.c_str(), kKey, "TooLong", os::RegistryResult::kTooLong, ""},
      {"not a string", good.c_str(), kKey, "Number", os::RegistryResult::kNotString, ""},
      {"another hive", good.c_str(), kKey, "Language", os::RegistryResult::kNoValue, ""},
  };
  TempFolder folder;
  const std::string path = folder / "registry.ini";
  ScopedEnv env("VORTREK_REGISTRY_FILE", path.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the row that has no file could find one left by an earlier row.
    std::remove(path.c_str());
    // Binary mode keeps the CR and LF bytes as given, and the unnamed stream closes at the end of
    // the statement, so the text is on disk before the read.
    if (c.file != nullptr) std::ofstream(path, std::ios::binary) << c.file;
    // Failing rows expect an empty string, so the reader has to clear the buffer even when it
    // finds nothing.
    char out[128] = "junk";
    EXPECT_EQ(os::ReadRegistryString(os::RegistryHive::kLocalMachine, c.key, c.name, out, sizeof out), c.result);
    EXPECT_EQ(std::string(out), c.value);
  }
  char out[128];
  // Reads the file that the last row left behind.
  ASSERT_EQ(os::ReadRegistryString(os::RegistryHive::kCurrentUser, kKey, "Language", out, sizeof out),
            os::RegistryResult::kOk);
  EXPECT_STREQ(out, "German");
}

TEST(RegistryFile, LiesInTheConfigFolderUnlessTheEnvironmentNamesIt) {
  ScopedEnv file("VORTREK_REGISTRY_FILE", nullptr);
  ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(os::RegistryFilePath(), "/cfg/vortrek/registry.ini");
  // XDG_CONFIG_HOME is still set here, so this shows that the named file wins, and that the path
  // is worked out afresh on each call.
  ScopedEnv named("VORTREK_REGISTRY_FILE", "/elsewhere/reg.ini");
  EXPECT_EQ(os::RegistryFilePath(), "/elsewhere/reg.ini");
}

}  // namespace
