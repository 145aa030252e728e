// mirkle-trim CARDS_JSON OUT_DIR LOCALE
//
// Trims a downloaded card list as a package download does (without recorded boards: the board
// minions are those with a tier) and writes the package files of LOCALE into OUT_DIR (pool,
// spells, heroes, heroArchive, boardMinions, boardTribes, then meta), so a package can be built or
// checked without the application. Prints the counts; on failure prints the error in English and
// exits non-zero.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "absl/status/status.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "data/package_files.h"
#include "data/trim.h"
#include "locales/apperr.h"
#include "locales/catalog.h"
#include "platform/atomic_file.h"

namespace {

constexpr size_t kMaxCardListBytes = size_t{256} << 20;

absl::Status run(const std::filesystem::path& cardsPath, const std::filesystem::path& outDir,
                 std::string_view locale) {
  absl::StatusOr<std::string> bytes = mirkle::readFile(cardsPath, kMaxCardListBytes);
  if (!bytes.ok()) return mirkle::locales::wrapError(bytes.status(), cardsPath.string());

  absl::StatusOr<mirkle::TrimmedCards> trimmed = mirkle::trimCards(*bytes);
  if (!trimmed.ok()) return trimmed.status();
  const mirkle::TrimmedPackage& package = trimmed->package;

  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) return absl::InternalError(outDir.string() + ": " + ec.message());

  // The meta file goes last, as in a download: its presence says the package is complete.
  for (absl::Status st : {mirkle::writePoolFile(outDir, locale, package.pool),
                          mirkle::writeSpellsFile(outDir, locale, package.spells),
                          mirkle::writeHeroesFile(outDir, locale, package.heroes),
                          mirkle::writeHeroArchiveFile(outDir, locale, trimmed->archive),
                          mirkle::writeBoardMinionsFile(outDir, locale, trimmed->boardMinions),
                          mirkle::writeBoardTribesFile(outDir, locale, trimmed->boardTribes)}) {
    if (!st.ok()) return st;
  }
  mirkle::DataMeta meta;
  meta.Schema = mirkle::kPackageSchema;
  meta.DownloadedAt = absl::FormatTime(absl::RFC3339_sec, absl::Now(), absl::LocalTimeZone());
  meta.PoolCount = static_cast<int64_t>(package.pool.size());
  meta.SpellCount = static_cast<int64_t>(package.spells.size());
  meta.HeroCount = static_cast<int64_t>(package.heroes.size());
  if (absl::Status st = mirkle::writeMetaFile(outDir, locale, meta); !st.ok()) return st;

  std::printf("pool %zu, spells %zu, heroes %zu, archive heroes %zu, skins %zu\n",
              package.pool.size(), package.spells.size(), package.heroes.size(),
              trimmed->archive.Heroes.size(), trimmed->archive.SkinDbfs.size());
  return absl::OkStatus();
}

}  // namespace

int main(int argc, char** argv) {
  mirkle::locales::setCurrentLanguage("en");
  const std::string_view usage =
      "usage: mirkle-trim CARDS_JSON OUT_DIR LOCALE (enUS, zhCN or jaJP)";
  if (argc != 4) {
    std::fprintf(stderr, "%s\n", usage.data());
    return 2;
  }
  const std::string_view locale = argv[3];
  if (locale != "enUS" && locale != "zhCN" && locale != "jaJP") {
    std::fprintf(stderr, "%s\n", usage.data());
    return 2;
  }
  const absl::Status st = run(argv[1], argv[2], locale);
  if (!st.ok()) {
    std::fprintf(stderr, "mirkle-trim: %s\n", mirkle::locales::errText(st).c_str());
    return 1;
  }
  return 0;
}
