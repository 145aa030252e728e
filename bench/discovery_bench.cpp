// Finding the game's installation over a made-up home with 30 Wine prefixes: plain Wine, Lutris
// (in ~/Games and named by game configurations), Bottles native and Flatpak, and Steam with
// ~/.steam/steam linked to its root and a second library holding many Proton prefixes, one of
// them with the game. The scan service walks this at every scan. Baseline: one stat of each
// prefix's drive_c, the least any search of those prefixes does.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamelog/logdir.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

// The process id keeps concurrent runs apart. Setup and the cleanup in main both call this, so
// they agree on the tree.
fs::path benchRoot() {
  return fs::temp_directory_path() / ("mirkle_discovery_bench_" + std::to_string(::getpid()));
}

struct MadeUpHome {
  fs::path root;
  gamelog::UserPlaces places;
  std::vector<fs::path> prefixes;
};

void prefix(MadeUpHome& h, const fs::path& p, const char* user) {
  fs::create_directories(p / "drive_c/users" / user);
  fs::create_directories(p / "drive_c/users/Public");
  fs::create_directories(p / "dosdevices");
  fs::create_directory_symlink("../drive_c", p / "dosdevices/c:");
  fs::create_directory_symlink("/", p / "dosdevices/z:");
  h.prefixes.push_back(p);
}

const MadeUpHome& home() {
  static const MadeUpHome made = [] {
    MadeUpHome h;
    h.root = benchRoot();
    fs::remove_all(h.root);
    const fs::path home = h.root / "home";
    h.places = gamelog::homePlaces(home);

    prefix(h, home / ".wine", "u");
    for (const char* game : {"battlenet", "diablo", "overwatch", "starcraft", "warcraft"}) {
      prefix(h, home / "Games" / game, "u");
    }
    for (int i = 0; i < 2; ++i) {
      const fs::path p = h.root / "disks/lutris" / std::to_string(i);
      prefix(h, p, "u");
      fs::create_directories(home / ".config/lutris/games");
      std::ofstream(home / ".config/lutris/games" / (std::to_string(i) + ".yml"))
          << "game:\n  exe: x.exe\n  prefix: " << p.string() << "\nname: x\n";
    }
    for (const char* bottle : {"Battle.net", "Games", "Office"}) {
      prefix(h, home / ".local/share/bottles/bottles" / bottle, "u");
    }
    for (const char* bottle : {"Launcher", "Tools"}) {
      prefix(h, home / ".var/app/com.usebottles.bottles/data/bottles/bottles" / bottle, "u");
    }
    const fs::path steam = home / ".local/share/Steam";
    const fs::path library = h.root / "disks/SteamLibrary";
    fs::create_directories(steam / "steamapps");
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink(steam, home / ".steam/steam");
    fs::create_directory_symlink(steam, home / ".steam/root");
    std::ofstream(steam / "steamapps/libraryfolders.vdf")
        << "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" << steam.string()
        << "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" << library.string() << "\"\n\t}\n}\n";
    for (int id = 0; id < 5; ++id) {
      prefix(h, steam / "steamapps/compatdata" / std::to_string(1000 + id) / "pfx", "steamuser");
    }
    for (int id = 0; id < 12; ++id) {
      prefix(h, library / "steamapps/compatdata" / std::to_string(2000 + id) / "pfx", "steamuser");
    }
    const fs::path game = library /
                          "steamapps/compatdata/2005/pfx/drive_c/Program Files (x86)/"
                          "Hearthstone/Logs/Hearthstone_2026_03_01_20_00_00";
    fs::create_directories(game);
    std::ofstream(game / "Power.log") << "x\n";
    if (h.prefixes.size() != 30) std::abort();
    return h;
  }();
  return made;
}

void BM_StatPrefixDriveC(benchmark::State& state) {
  const MadeUpHome& h = home();
  for (auto _ : state) {
    int found = 0;
    for (const fs::path& p : h.prefixes) {
      struct stat st {};
      found += ::stat((p / "drive_c").c_str(), &st) == 0 ? 1 : 0;
    }
    if (found != 30) std::abort();
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_StatPrefixDriveC)->Unit(benchmark::kMicrosecond);

void BM_DiscoverHearthstoneDirs(benchmark::State& state) {
  const MadeUpHome& h = home();
  for (auto _ : state) {
    std::vector<fs::path> dirs = gamelog::discoverHearthstoneDirs(h.places);
    if (dirs.size() != 1) std::abort();
    benchmark::DoNotOptimize(dirs);
  }
}
BENCHMARK(BM_DiscoverHearthstoneDirs)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirkle

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing after the results are printed.
  std::filesystem::remove_all(mirkle::benchRoot(), ec);
  return 0;
}
