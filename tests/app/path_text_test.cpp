#include "app/path_text.h"

#include <gtest/gtest.h>

namespace mirkle {
namespace {

TEST(ShownFolderTest, TheHomeFolderIsATilde) {
  struct Case {
    const char* folder;
    const char* home;
    const char* shown;
  };
  const Case cases[] = {
      {"/home/u/Games/battlenet/drive_c/Program Files (x86)/Hearthstone", "/home/u",
       "~/Games/battlenet/drive_c/Program Files (x86)/Hearthstone"},
      {"/home/u/.wine/drive_c/Hearthstone", "/home/u/", "~/.wine/drive_c/Hearthstone"},
      {"/home/u", "/home/u", "~"},
      // A neighbour whose name starts like the home folder is not inside it.
      {"/home/u2/Hearthstone", "/home/u", "/home/u2/Hearthstone"},
      {"/mnt/games/Hearthstone", "/home/u", "/mnt/games/Hearthstone"},
      // No home, or a home of "/", shortens nothing.
      {"/home/u/Hearthstone", "", "/home/u/Hearthstone"},
      {"/opt/Hearthstone", "/", "/opt/Hearthstone"},
      {"/home/u/袁少/Hearthstone", "/home/u", "~/袁少/Hearthstone"},
  };
  for (const Case& c : cases) EXPECT_EQ(shownFolder(c.folder, c.home), c.shown) << c.folder;
}

}  // namespace
}  // namespace mirkle
