/*
 * Runs table-driven checks of two text readers: steamLibraryPaths, which collects library folders
 * from a Steam library list, and lutrisGamePrefix, which takes one prefix out of a Lutris game
 * configuration. Both get the text as a string, so no file is touched. Damaged input is expected
 * to give what could be read, or nothing. SCOPED_TRACE adds the row's name to a failed check.
 */
#include "gamelog/launcher_configs.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mirkle::gamelog {
namespace {

using ::testing::ElementsAreArray;

struct VdfCase {
  const char* name;
  std::string vdf;
  std::vector<std::string> paths;
};

// A path counts only in key position, in any letter case: in "label" "path" the word is the value
// of label, so nothing is found. In the junk row the empty path gives no entry, and the bare junk
// token takes "v" as its value, which puts the next "path" in key position again.
TEST(SteamLibraryPaths, Cases) {
  const VdfCase cases[] = {
      {"current layout, apps block and other keys skipped",
       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/u/.local/share/Steam\"\n"
       "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"123\"\n\t\t}\n\t}\n"
       "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n",
       {"/home/u/.local/share/Steam", "/mnt/games/SteamLibrary"}},
      {"key case, escapes and comments",
       "// made by hand\n\"LibraryFolders\" { \"1\" { \"PATH\" "
       "\"/mnt/my \\\"games\\\"\\\\lib\" } }",
       {"/mnt/my \"games\"\\lib"}},
      {"a value that says path is not a key",
       "\"x\" { \"label\" \"path\" \"contentid\" \"5\" }",
       {}},
      {"bare tokens and conditionals",
       "libraryfolders { 0 { path /srv/steam [$LINUX] } }",
       {"/srv/steam"}},
      {"unterminated quote keeps what came before",
       "\"a\" { \"path\" \"/one\" } \"b\" { \"path\" \"/two",
       {"/one"}},
      {"unbalanced braces and junk",
       "}}} \"path\" { \"path\" \"\" junk\x01\xff \"v\" \"path\" \"/z\"",
       {"/z"}},
      {"empty", "", {}},
  };
  for (const VdfCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Order and count are compared too, so an extra or reordered path fails, and an empty list
    // demands an empty result.
    EXPECT_THAT(steamLibraryPaths(c.vdf), ElementsAreArray(c.paths));
  }
}

// An empty prefix stands for each way of finding none: the result is a plain string, so absent,
// nested and broken values look alike.
struct YmlCase {
  const char* name;
  std::string yml;
  std::string prefix;
};

// A plain value ends at a # only after white space, so "/games/c#  # note" gives "/games/c#". The
// junk row passes its length, 12, because the text starts with a NUL that would otherwise end it
// at once.
TEST(LutrisGamePrefix, Cases) {
  const YmlCase cases[] = {
      {"as Lutris writes it",
       "game:\n  arch: win64\n  exe: /home/u/Games/bnet/drive_c/Battle.net.exe\n"
       "  prefix: /home/u/Games/bnet\ngame_slug: battlenet\nname: Battle.net\n"
       "system:\n  prefix_command: ''\nwine:\n  version: lutris-7.2\n",
       "/home/u/Games/bnet"},
      {"double quotes and escapes", "game:\n    prefix: \"~/Wine \\\"x\\\"\" # set by hand\n",
       "~/Wine \"x\""},
      {"single quotes", "game:\n  prefix: 'it''s here'\n", "it's here"},
      {"plain value keeps a # inside and drops a comment", "game:\n  prefix: /games/c#  # note\n",
       "/games/c#"},
      {"CRLF, comments and blank lines", "# hi\r\ngame:\r\n\r\n  # c\r\n  prefix: /p\r\n", "/p"},
      {"only the section's own keys", "game:\n  args:\n    prefix: /nested\n  exe: x\n", ""},
      {"a prefix in another section", "system:\n  prefix: /sys\ngame:\n  exe: x\n", ""},
      {"the section ends at the next top-level key", "game:\n  exe: x\nwine:\n  prefix: /w\n", ""},
      {"a flow mapping is not read", "game: {prefix: /f}\n", ""},
      {"unterminated quote", "game:\n  prefix: \"/broken\n", ""},
      {"junk", std::string("\0\xff:\n:\n game\n", 12), ""},
      {"empty", "", ""},
  };
  for (const YmlCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lutrisGamePrefix(c.yml), c.prefix);
  }
}

}  // namespace
}  // namespace mirkle::gamelog
