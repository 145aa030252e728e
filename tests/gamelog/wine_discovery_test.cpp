// Finding the game in the Wine prefixes of each launcher, over made-up home folders laid out as
// the launchers lay them out.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gamelog/logdir.h"
#include "gamelog/wine_prefixes.h"

namespace mirkle::gamelog {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class WineDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(fs::temp_directory_path()) /
            ("mirkle-wine-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
  }
  void TearDown() override {
    // Folders a test made unreadable must be readable again to be removed.
    for (const fs::path& p : locked_) fs::permissions(p, fs::perms::owner_all);
    fs::remove_all(root_);
  }

  fs::path home() const { return root_ / "home"; }

  static void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }

  // A prefix as Wine leaves it: drive_c with the user's folder and Public, and dosdevices
  // mapping c: to drive_c and z: to the whole file system.
  static fs::path prefix(const fs::path& p, const std::string& user = "alice") {
    fs::create_directories(p / "drive_c/users/Public");
    if (!user.empty()) fs::create_directories(p / "drive_c/users" / user);
    fs::create_directories(p / "dosdevices");
    fs::create_directory_symlink("../drive_c", p / "dosdevices/c:");
    fs::create_directory_symlink("/", p / "dosdevices/z:");
    return p;
  }

  // An installation that has been played: a launch folder holding a Power.log written at
  // `played` (the Logs folder gets the same time).
  static fs::path install(const fs::path& dir, fs::file_time_type played) {
    const fs::path power = dir / "Logs/Hearthstone_2026_03_01_20_00_00/Power.log";
    write(power, "D 20:00:00.0000000 GameState.DebugPrintPower() - CREATE_GAME\n");
    fs::last_write_time(power, played);
    fs::last_write_time(power.parent_path(), played);
    fs::last_write_time(dir / "Logs", played);
    write(dir / "Hearthstone.exe", "MZ");
    return dir;
  }
  static fs::path install(const fs::path& dir) {
    return install(dir, fs::file_time_type::clock::now() - 1h);
  }

  // A libraryfolders.vdf as Steam writes it.
  static std::string libraryFolders(const std::vector<fs::path>& libraries) {
    std::string out = "\"libraryfolders\"\n{\n";
    for (size_t i = 0; i < libraries.size(); ++i) {
      out += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries[i].string() +
             "\"\n\t\t\"label\"\t\t\"\"\n\t}\n";
    }
    return out + "}\n";
  }

  static fs::path logConfigOf(const fs::path& prefix, const std::string& user) {
    return prefix / "drive_c/users" / user / "AppData/Local/Blizzard/Hearthstone/log.config";
  }

  using Tree = std::map<fs::path, std::tuple<int, uintmax_t, fs::file_time_type>>;

  // Every entry under the test's folder (symlinks not followed) with its type, and the size and
  // time of files.
  Tree snapshot() const {
    Tree out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root_, fs::directory_options::skip_permission_denied,
                                             ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code entryEc;
      const fs::file_status st = it->symlink_status(entryEc);
      const bool regular = fs::is_regular_file(st);
      out[it->path()] = {static_cast<int>(st.type()), regular ? it->file_size(entryEc) : 0,
                         regular ? it->last_write_time(entryEc) : fs::file_time_type()};
    }
    return out;
  }

  // The entries added or changed since `before`, as strings so that failures read well.
  std::vector<std::string> changedSince(const Tree& before) const {
    std::vector<std::string> out;
    for (const auto& [path, entry] : snapshot()) {
      auto it = before.find(path);
      if (it == before.end() || it->second != entry) out.push_back(path.string());
    }
    return out;
  }

  void lock(const fs::path& dir) {
    fs::permissions(dir, fs::perms::none);
    locked_.push_back(dir);
  }

  fs::path root_;
  std::vector<fs::path> locked_;
};

// What one launcher leaves: the installation folder and the log.config the game reads there.
struct Layout {
  fs::path installDir;
  fs::path logConfig;
};

struct LauncherCase {
  const char* name;
  std::function<Layout(const fs::path& root, UserPlaces& places)> make;
};

TEST_F(WineDiscovery, FindsTheGameInEachLaunchersPrefix) {
  const LauncherCase cases[] = {
      {"plain Wine",
       [](const fs::path& root, UserPlaces&) {
         const fs::path p = prefix(root / "home/.wine");
         return Layout{install(p / "drive_c/Program Files (x86)/Hearthstone"),
                       logConfigOf(p, "alice")};
       }},
      {"Lutris, prefix in ~/Games also named by its game configuration",
       [](const fs::path& root, UserPlaces&) {
         const fs::path p = prefix(root / "home/Games/battlenet");
         write(root / "home/.config/lutris/games/battlenet-1700000000.yml",
               "game:\n  prefix: " + p.string() + "\nname: Battle.net\n");
         return Layout{install(p / "drive_c/Program Files/Hearthstone"), logConfigOf(p, "alice")};
       }},
      {"Lutris from Flatpak, prefix named only by its game configuration",
       [](const fs::path& root, UserPlaces&) {
         const fs::path p = prefix(root / "home/Wine Prefixes/bnet");
         write(root / "home/.var/app/net.lutris.Lutris/data/lutris/games/bnet.yml",
               "game:\n  exe: x.exe\n  prefix: \"~/Wine Prefixes/bnet\"\nsystem: {}\n");
         return Layout{install(p / "drive_c/Program Files (x86)/Hearthstone"),
                       logConfigOf(p, "alice")};
       }},
      {"Lutris configuration under $XDG_CONFIG_HOME",
       [](const fs::path& root, UserPlaces& places) {
         places.configHome = root / "xdg-config";
         const fs::path p = prefix(root / "disks/bnet", "bob");
         write(root / "xdg-config/lutris/games/bnet.yml",
               "game:\n  prefix: '" + p.string() + "'\n");
         return Layout{install(p / "drive_c/Program Files (x86)/Hearthstone"),
                       logConfigOf(p, "bob")};
       }},
      {"Bottles",
       [](const fs::path& root, UserPlaces&) {
         const fs::path p = prefix(root / "home/.local/share/bottles/bottles/Battle.net");
         return Layout{install(p / "drive_c/Program Files (x86)/Hearthstone"),
                       logConfigOf(p, "alice")};
       }},
      {"Bottles from Flatpak",
       [](const fs::path& root, UserPlaces&) {
         const fs::path p =
             prefix(root / "home/.var/app/com.usebottles.bottles/data/bottles/bottles/Games");
         return Layout{install(p / "drive_c/Games/Hearthstone"), logConfigOf(p, "alice")};
       }},
      {"Steam: second library, roots and libraries symlinked to each other",
       [](const fs::path& root, UserPlaces&) {
         const fs::path steam = root / "home/.local/share/Steam";
         const fs::path library = root / "disks/SteamLibrary";
         fs::create_directories(root / "home/.steam");
         fs::create_directories(library);
         fs::create_directory_symlink(steam, root / "home/.steam/steam");
         fs::create_directory_symlink(steam, root / "home/.steam/root");
         fs::create_directory_symlink(library, root / "disks/library-link");
         write(steam / "steamapps/libraryfolders.vdf",
               libraryFolders({root / "home/.steam/steam", library, root / "disks/library-link"}));
         prefix(steam / "steamapps/compatdata/730/pfx", "steamuser");
         const fs::path p = prefix(library / "steamapps/compatdata/2000000/pfx", "steamuser");
         return Layout{install(p / "drive_c/Program Files (x86)/Hearthstone"),
                       logConfigOf(p, "steamuser")};
       }},
      {"Steam from Flatpak with a second library",
       [](const fs::path& root, UserPlaces&) {
         const fs::path app = root / "home/.var/app/com.valvesoftware.Steam";
         const fs::path steam = app / ".local/share/Steam";
         const fs::path library = root / "disks/FlatLibrary";
         fs::create_directories(app / "data");
         fs::create_directory_symlink(steam, app / "data/Steam");
         write(steam / "steamapps/libraryfolders.vdf", libraryFolders({steam, library}));
         // Proton has not started the game yet: no user folder.
         const fs::path p = prefix(library / "steamapps/compatdata/77/pfx", "");
         return Layout{install(p / "drive_c/Program Files (x86)/Hearthstone"),
                       logConfigOf(p, "steamuser")};
       }},
      {"$WINEPREFIX",
       [](const fs::path& root, UserPlaces& places) {
         places.winePrefix = prefix(root / "somewhere/prefix");
         return Layout{install(places.winePrefix / "drive_c/Hearthstone"),
                       logConfigOf(places.winePrefix, "alice")};
       }},
      {"wineprefixes under $XDG_DATA_HOME",
       [](const fs::path& root, UserPlaces& places) {
         places.dataHome = root / "xdg-data";
         const fs::path p = prefix(root / "xdg-data/wineprefixes/hs");
         return Layout{install(p / "drive_c/Program Files/Hearthstone"), logConfigOf(p, "alice")};
       }},
      {"PlayOnLinux",
       [](const fs::path& root, UserPlaces&) {
         const fs::path p = prefix(root / "home/.PlayOnLinux/wineprefix/Hearthstone");
         return Layout{install(p / "drive_c/Program Files (x86)/Hearthstone"),
                       logConfigOf(p, "alice")};
       }},
      {"a d: drive mapped outside the prefix",
       [](const fs::path& root, UserPlaces&) {
         const fs::path p = prefix(root / "home/.wine");
         fs::create_directories(root / "mnt/games");
         fs::create_directory_symlink(root / "mnt/games", p / "dosdevices/d:");
         return Layout{install(root / "mnt/games/Games/Hearthstone"), logConfigOf(p, "alice")};
       }},
  };
  int n = 0;
  for (const LauncherCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = root_ / std::to_string(n++);
    UserPlaces places = homePlaces(root / "home");
    fs::create_directories(places.home);
    const Layout want = c.make(root, places);

    EXPECT_THAT(discoverHearthstoneDirs(places), ElementsAre(want.installDir));
    EXPECT_THAT(logConfigPaths(want.installDir, places), ElementsAre(want.logConfig));
    // Chosen by hand as its Logs folder, through a symlink: the same prefix.
    fs::create_directory_symlink(want.installDir, root / "chosen");
    EXPECT_THAT(logConfigPaths(installationDirOf(root / "chosen/Logs"), places),
                ElementsAre(want.logConfig));
  }
}

// The installation played last comes first: by its Power.log, else by a launch folder made
// in Logs; one never played comes last.
TEST_F(WineDiscovery, MostRecentlyPlayedFirst) {
  const auto now = fs::file_time_type::clock::now();
  const UserPlaces places = homePlaces(home());

  const fs::path wine = prefix(home() / ".wine");
  const fs::path never = wine / "drive_c/Program Files/Hearthstone";
  write(never / "Hearthstone.exe", "MZ");
  const fs::path older = install(wine / "drive_c/Program Files (x86)/Hearthstone", now - 48h);

  const fs::path bottle = prefix(home() / ".local/share/bottles/bottles/bnet");
  const fs::path launched = bottle / "drive_c/Program Files (x86)/Hearthstone";
  fs::create_directories(launched / "Logs/Hearthstone_2026_03_02_20_00_00");
  fs::last_write_time(launched / "Logs", now - 2h);

  const fs::path steam = home() / ".local/share/Steam/steamapps/compatdata/9/pfx";
  const fs::path newest = install(prefix(steam, "steamuser") / "drive_c/Hearthstone", now - 1h);
  // An empty Logs folder is no sign of play.
  fs::create_directories(steam / "drive_c/Games/Hearthstone/Logs");

  EXPECT_THAT(discoverHearthstoneDirs(places),
              ElementsAre(newest, launched, older, never, steam / "drive_c/Games/Hearthstone"));

  // A new Power.log in the oldest one moves it to the front.
  const fs::path power = older / "Logs/Hearthstone_2026_03_01_20_00_00/Power.log";
  fs::last_write_time(power, now);
  EXPECT_EQ(discoverHearthstoneDirs(places).front(), older);
}

// log.config goes into the prefix the game is installed in, and nowhere else.
TEST_F(WineDiscovery, LogConfigIsWrittenOnlyInTheInstallationsPrefix) {
  const UserPlaces places = homePlaces(home());
  prefix(home() / ".wine");
  prefix(home() / ".local/share/Steam/steamapps/compatdata/1/pfx", "steamuser");
  const fs::path bare = home() / "Games/unstarted";  // no users folder yet
  fs::create_directories(bare / "drive_c");
  const fs::path lutris = prefix(home() / "Games/battlenet");
  fs::create_directories(lutris / "drive_c/users/carol");
  const fs::path game = install(lutris / "drive_c/Program Files (x86)/Hearthstone");
  const fs::path loose = install(root_ / "loose/Hearthstone");
  const fs::path unstarted = install(bare / "drive_c/Hearthstone");
  // Logs alone (copied, or left by an uninstalled game) are no installation to configure.
  const fs::path logsOnly = lutris / "drive_c/Games/Hearthstone";
  fs::create_directories(logsOnly / "Logs");

  Tree before = snapshot();
  EXPECT_TRUE(ensureLogConfig(game, places));
  const std::vector<std::string> changed = changedSince(before);
  EXPECT_THAT(changed, Each(StartsWith((lutris / "drive_c/users/").string())));
  EXPECT_THAT(changed, Contains(logConfigOf(lutris, "alice").string()));
  EXPECT_THAT(changed, Contains(logConfigOf(lutris, "carol").string()));
  EXPECT_FALSE(ensureLogConfig(game, places)) << "already right";

  // No prefix around it, or a prefix Wine never started: nothing is made.
  before = snapshot();
  EXPECT_FALSE(ensureLogConfig(loose, places));
  EXPECT_FALSE(ensureLogConfig(unstarted, places));
  EXPECT_FALSE(ensureLogConfig(fs::path(), places));
  EXPECT_FALSE(ensureLogConfig(root_ / "missing/Hearthstone", places));
  EXPECT_THAT(changedSince(before), IsEmpty());
  // Nor for logs in a prefix that has the game elsewhere.
  fs::remove_all(lutris / "drive_c/users/alice/AppData");
  fs::remove_all(lutris / "drive_c/users/carol/AppData");
  before = snapshot();
  EXPECT_FALSE(ensureLogConfig(logsOnly, places));
  EXPECT_THAT(changedSince(before), IsEmpty());

  // A prefix whose user folder Wine has not made yet takes the login name.
  const fs::path fresh = prefix(root_ / "fresh", "");
  const std::vector<fs::path> configs = logConfigPaths(fresh / "drive_c/Hearthstone", places);
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_THAT(configs[0].string(),
              AllOf(StartsWith((fresh / "drive_c/users/").string()),
                    EndsWith("/AppData/Local/Blizzard/Hearthstone/log.config")));
}

// Damaged launcher files, loops and unreadable folders cost nothing but themselves.
TEST_F(WineDiscovery, BadLauncherFilesLoopsAndLockedFoldersAreHarmless) {
  const UserPlaces places = homePlaces(home());
  const fs::path wine = prefix(home() / ".wine");
  const fs::path game = install(wine / "drive_c/Program Files (x86)/Hearthstone");

  // Loops where the walk lists and resolves.
  fs::create_directories(home() / "Games");
  fs::create_directory_symlink(home() / "Games/loop", home() / "Games/loop");
  fs::create_directory_symlink(home(), home() / "Games/home");
  fs::create_directory_symlink(wine / "dosdevices/e:", wine / "dosdevices/e:");
  fs::create_directory_symlink(wine, wine / "dosdevices/f:");  // the prefix inside itself
  fs::create_directory_symlink(root_ / "gone", wine / "dosdevices/g:");
  // Damaged and odd Lutris configurations.
  const fs::path lutris = home() / ".config/lutris/games";
  constexpr char kJunk[] = "\0\xff\n\tgame:\n  prefix: [";
  write(lutris / "junk.yml", std::string(kJunk, sizeof kJunk - 1));
  write(lutris / "relative.yml", "game:\n  prefix: Games/nowhere\n");
  write(lutris / "file.yml", "game:\n  prefix: " + (lutris / "junk.yml").string() + "\n");
  write(lutris / "self.yml", "game:\n  prefix: " + wine.string() + "\n");
  ASSERT_EQ(::mkfifo((lutris / "fifo.yml").c_str(), 0644), 0);  // would block a read
  fs::create_directories(lutris / "folder.yml");
  // Damaged Steam roots: a vdf cut short, one that is a folder, libraries that loop.
  const fs::path steam = home() / ".local/share/Steam";
  write(steam / "steamapps/libraryfolders.vdf", "\"libraryfolders\" { \"0\" { \"path\" \"/mn");
  fs::create_directories(home() / ".steam");
  fs::create_directory_symlink(home() / ".steam/root", home() / ".steam/steam");
  fs::create_directory_symlink(home() / ".steam/steam", home() / ".steam/root");
  const fs::path flat = home() / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
  fs::create_directories(flat / "steamapps/libraryfolders.vdf");
  // Unreadable folders where prefixes are listed.
  fs::create_directories(home() / ".local/share/bottles/bottles");
  lock(home() / ".local/share/bottles/bottles");
  fs::create_directories(steam / "steamapps/compatdata");
  lock(steam / "steamapps/compatdata");

  EXPECT_THAT(discoverHearthstoneDirs(places), ElementsAre(game));
  EXPECT_THAT(findWinePrefixes(places), ElementsAre(wine));
  EXPECT_THAT(logConfigPaths(game, places), ElementsAre(logConfigOf(wine, "alice")));
}

TEST_F(WineDiscovery, UnknownHomeLooksOnlyAtWinePrefix) {
  UserPlaces places;
  EXPECT_THAT(discoverHearthstoneDirs(places), IsEmpty());
  places.winePrefix = prefix(root_ / "wp");
  const fs::path game = install(places.winePrefix / "drive_c/Program Files/Hearthstone");
  EXPECT_THAT(discoverHearthstoneDirs(places), ElementsAre(game));
}

}  // namespace
}  // namespace mirkle::gamelog
