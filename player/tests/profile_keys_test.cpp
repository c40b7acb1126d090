/*
 * Compares the keys a PlayerFile registers with the table in docs/profile-keys.md, which is parsed
 * at run time and matched entry by entry in list order. Further tests cover the naming and order
 * of the per-mode keys, the clamping done by Set, and the details taken from the configuration.
 * Keys are registered while a profile is constructed, so what the configuration holds at that
 * moment matters, and the last test loads one before it makes its profile.
 */
#include "player/profile_keys.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/plrfile.h"
#include "shell/config.h"

namespace {

// One row of the decision table in docs/profile-keys.md.
struct TableRow {
  // Everything stays text here; ExpectNumbers converts the numeric cells once the record's type is
  // known.
  std::string section, key, kind, defaultValue, minimum, maximum, comment;
};

// Strips spaces only, not tabs. A cell of nothing but spaces becomes empty.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A quoted cell without its outer quotes; an unquoted one as it stands.
std::string Unquote(const std::string& s) {
  // The length check keeps a single quote character from counting as both the opening and the
  // closing one.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

std::vector<TableRow> ReadTable() {
  std::ifstream in(std::string(VORTREK_SOURCE_DIR) + "/docs/profile-keys.md");
  std::vector<TableRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Data rows begin with a bar, a space and a row number, so a digit at index 2 tells them from
    // the heading, the rule below it and ordinary text.
    if (line.size() < 3 || line[0] != '|' || !std::isdigit(static_cast<unsigned char>(line[2]))) continue;
    std::vector<std::string> cells;
    size_t start = 1;
    // Splits at a bar with a space on both sides. In "| 0 | A" the first one is found at 3, so the
    // cell is characters 1 and 2, trimmed to "0", and the next starts at 6.
    for (size_t bar; (bar = line.find(" | ", start)) != std::string::npos; start = bar + 3) {
      cells.push_back(Trim(line.substr(start, bar - start)));
    }
    // The last cell has no separator after it and ends at the line's final bar.
    cells.push_back(Trim(line.substr(start, line.rfind('|') - start)));
    // A row with too few cells is dropped, which then shows up as a wrong row count in the test.
    // Cell 0, the row number, is not kept.
    if (cells.size() < 8) continue;
    rows.push_back({cells[1], Unquote(cells[2]), cells[3], cells[4], cells[5], cells[6], Unquote(cells[7])});
  }
  return rows;
}

// A PlayerFile of its own, registered while the test's configuration is current.
class Profile : public PlayerFile {};

// Gives the word the table uses for the record's type. An unknown type gives "?", which matches no
// kind the test handles.
std::string KindOf(const KeyValueEntry* e) {
  if (dynamic_cast<const KeyValueSection*>(e) != nullptr) return "section";
  if (dynamic_cast<const KeyValueString*>(e) != nullptr) return "string";
  if (dynamic_cast<const KeyValueInt*>(e) != nullptr) return "int";
  if (dynamic_cast<const KeyValueFloat*>(e) != nullptr) return "float";
  if (dynamic_cast<const KeyValueBool*>(e) != nullptr) return "bool";
  if (dynamic_cast<const KeyValueShort*>(e) != nullptr) return "short";
  if (dynamic_cast<const KeyValueIntPair*>(e) != nullptr) return "binding";
  return "?";
}

// Compares a numeric record's default and bounds with the table's text.
template <typename Record>
void ExpectNumbers(const Record* r, const TableRow& row) {
  // A cell starting with "Config " has no fixed number, so the record's own default stands in and
  // the comparison passes. DetailKeysTakeTheConfigurationsDetailsAtRegistration checks such values
  // instead.
  auto number = [&](const std::string& text) {
    if (text.rfind("Config ", 0) == 0) return static_cast<double>(r->GetDefault());
    return std::strtod(text.c_str(), nullptr);
  };
  using V = typename Record::Value;
  // The table's number is narrowed to the record's type first: 0.1 read as a double is not equal
  // to 0.1f, but after the cast both are the same float.
  EXPECT_EQ(r->GetDefault(), static_cast<V>(number(row.defaultValue))) << row.key;
  EXPECT_EQ(r->GetMin(), static_cast<V>(number(row.minimum))) << row.key;
  EXPECT_EQ(r->GetMax(), static_cast<V>(number(row.maximum))) << row.key;
  EXPECT_EQ(r->Get(), r->GetDefault()) << row.key << " starts at its default";
}

}  // namespace

TEST(ProfileKeysTable, RegistrationMatchesTheDecisionTable) {
  Profile profile;
  const KeyValueList& list = profile.GetKeyList();
  const std::vector<TableRow> rows = ReadTable();
  // Has to stop the test when it fails, because the loop indexes the rows by list position.
  ASSERT_EQ(static_cast<int>(rows.size()), list.GetCount());
  int sections = 0;
  std::string section;
  for (int i = 0; i < list.GetCount(); ++i) {
    const KeyValueEntry* e = list.GetEntry(i);
    const TableRow& row = rows[static_cast<size_t>(i)];
    SCOPED_TRACE("row " + std::to_string(i) + " " + row.key);
    // Also guards the static_casts below, which rely on the row's kind being the record's real
    // type.
    ASSERT_EQ(KindOf(e), row.kind);
    if (row.kind == "section") {
      ++sections;
      section = row.key;
      EXPECT_EQ(std::string(e->GetKey()), "[ " + row.key + " ]");
      continue;
    }
    // The list is flat, so a key's section is the last section entry passed on the way to it.
    EXPECT_EQ(row.section, section);
    EXPECT_EQ(std::string(e->GetKey()), row.key);
    EXPECT_EQ(std::string(e->GetComment()), row.comment);
    if (row.kind == "string") {
      // ReadTable leaves the default column quoted, so the quotes come off here.
      EXPECT_EQ(std::string(static_cast<const KeyValueString*>(e)->Get()), Unquote(row.defaultValue));
    } else if (row.kind == "binding") {
      const auto* b = static_cast<const KeyValueIntPair*>(e);
      EXPECT_EQ("(" + std::to_string(b->GetFirst()) + ", " + std::to_string(b->GetSecond()) + ")",
                row.defaultValue);
    } else if (row.kind == "int") {
      ExpectNumbers(static_cast<const KeyValueInt*>(e), row);
    } else if (row.kind == "float") {
      ExpectNumbers(static_cast<const KeyValueFloat*>(e), row);
    } else if (row.kind == "bool") {
      ExpectNumbers(static_cast<const KeyValueBool*>(e), row);
    } else if (row.kind == "short") {
      ExpectNumbers(static_cast<const KeyValueShort*>(e), row);
    }
  }
  // Fixed totals, 714 entries together. They catch a key removed from both the code and the table,
  // which the row by row comparison would accept; adding a key means changing them too.
  EXPECT_EQ(sections, 13);
  EXPECT_EQ(list.GetCount() - sections, 701);
}

TEST(ProfileKeysTable, PerModeKeysAreRegisteredTogetherInModeOrder) {
  Profile profile;
  const KeyValueList& list = profile.GetKeyList();
  int first = -1;
  for (int i = 0; i < list.GetCount(); ++i) {
    if (std::string(list.GetEntry(i)->GetKey()) == "CURNT Race Laps") first = i;
  }
  ASSERT_GE(first, 0);
  const char* expected[] = {"CURNT Race Laps", "PRACT Race Laps", "QUICK Race Laps",
                            "GPRIX Race Laps", "CHAMP Race Laps", "MULTI Race Laps",
                            "DRSCH Race Laps", "RPLAY Race Laps", "CAREER Race Laps"};
  for (int m = 0; m < PlayerFileKeys::kGameModes; ++m) {
    EXPECT_STREQ(list.GetEntry(first + m)->GetKey(), expected[m]);
    // Compares addresses: the list refers to the profile's own members, so a value set through
    // either one is seen through the other.
    EXPECT_EQ(&profile.game.raceLaps[m], list.GetEntry(first + m));
  }
  EXPECT_STREQ(profile.game.opponents[8].GetKey(), "CAREER");
  EXPECT_STREQ(profile.game.opponents[7].GetKey(), "RPLAY Opponents");
  // Modes run from 0 to 8, so 9 and -1 lie just outside and give an empty key.
  EXPECT_STREQ(GameModeKey(9, "Race Laps").CStr(), "");
  EXPECT_STREQ(GameModeKey(-1, "Race Laps").CStr(), "");
  EXPECT_EQ(profile.FindKey("CAREER"), &profile.game.opponents[8]);
  EXPECT_EQ(profile.FindKey("Control - Zero Head Tracker"), &profile.controls.bindings[40]);
  EXPECT_EQ(profile.FindKey("No Such Key"), nullptr);
}

TEST(ProfileKeysTable, SettingThroughTheTypedAccessClamps) {
  Profile profile;
  // A default above its maximum stays until something sets the key.
  EXPECT_EQ(profile.game.opponents[2].Get(), 42);
  // "Max MP Players" defaults to its maximum.
  EXPECT_EQ(profile.multiplayer.maxMPPlayers.Get(), 10);
  // Both steps are functions returning or taking nothing typed, so int, float and other records
  // share one table and are compared as doubles.
  struct Case {
    const char* what;
    std::function<void()> set;
    std::function<double()> get;
    double expected;
  };
  const Case cases[] = {
      {"Opponents 42", [&] { profile.game.opponents[2].Set(42); }, [&] { return profile.game.opponents[2].Get(); }, 9},
      {"Speed Units 2", [&] { profile.game.speedUnits.Set(2); }, [&] { return profile.game.speedUnits.Get(); }, 1},
      {"Port Start 80", [&] { profile.multiplayer.portStart.Set(80); }, [&] { return profile.multiplayer.portStart.Get(); }, 1025},
      {"Mipmap LOD Bias -3", [&] { profile.graphics.mipmapLODBias.Set(-3.0f); },
       [&] { return profile.graphics.mipmapLODBias.Get(); }, -2.0},
      {"Max MP Players 16", [&] { profile.multiplayer.maxMPPlayers.Set(16); },
       [&] { return profile.multiplayer.maxMPPlayers.Get(); }, 10},
      {"Inactive Sleep Time -5", [&] { profile.game.inactiveSleepTime.Set(-5); },
       [&] { return profile.game.inactiveSleepTime.Get(); }, -1},
  };
  // The rows share one profile but each sets a different key, so their order does not matter.
  // "Opponents 42" sets the very value the key already had and still ends at 9, because the limit
  // is applied on Set.
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(c.get(), c.expected) << c.what;
  }
}

TEST(ProfileKeysTable, DetailKeysTakeTheConfigurationsDetailsAtRegistration) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("vortrek_profile_keys_" + std::to_string(::getpid()));
  fs::create_directories(root);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  const fs::path ini = root / "Config.ini";
  std::ofstream(ini) << "[COMPONENTS]\nOBJDETAIL=3\nTEXDETAIL=2\n";
  ASSERT_TRUE(GetConfig().Load(ini.c_str()));
  ASSERT_EQ(GetConfig().GetTextureDetail(), 2);
  {
    // Constructed only after the configuration is loaded, since a profile made earlier would have
    // registered its keys with other details.
    Profile profile;
    EXPECT_EQ(profile.graphics.textureDetail.Get(), 2);
    // The detail becomes the key's default and not just its first value.
    EXPECT_EQ(profile.graphics.textureDetail.GetDefault(), 2);
    // OBJDETAIL feeds both the player's and the opponents' detail.
    EXPECT_EQ(profile.graphics.playerDetail.Get(), 3);
    EXPECT_EQ(profile.graphics.opponentDetail.Get(), 3);
  }
  // The configuration is shared by the whole process, so it is reset before other tests construct
  // profiles from it.
  GetConfig().ResetToDefaults();
  fs::remove_all(root);
}
