#pragma once

// Writes a card list's package into a data folder as a download would, for tests and
// benchmarks that need a package on disk.

#include <filesystem>
#include <string_view>

#include "absl/status/status.h"
#include "data/package_files.h"
#include "data/trim.h"

namespace mirkle::test_support {

inline absl::Status writePackage(const std::filesystem::path& dir, std::string_view locale,
                                 std::string_view cardsJson) {
  absl::StatusOr<TrimmedCards> cards = trimCards(cardsJson);
  if (!cards.ok()) return cards.status();
  DataMeta meta;
  meta.Schema = kPackageSchema;
  meta.ETag = "\"bench\"";
  meta.LastModified = "Mon, 01 Dec 2026 10:00:00 GMT";
  meta.DownloadedAt = "2026-12-15T16:00:05+08:00";
  meta.PoolCount = static_cast<int64_t>(cards->package.pool.size());
  meta.SpellCount = static_cast<int64_t>(cards->package.spells.size());
  meta.HeroCount = static_cast<int64_t>(cards->package.heroes.size());
  for (absl::Status st :
       {writeHeroesFile(dir, locale, cards->package.heroes),
        writeHeroArchiveFile(dir, locale, cards->archive),
        writeBoardMinionsFile(dir, locale, cards->boardMinions),
        writeBoardTribesFile(dir, locale, cards->boardTribes),
        writeSpellsFile(dir, locale, cards->package.spells),
        writePoolFile(dir, locale, cards->package.pool), writeMetaFile(dir, locale, meta)}) {
    if (!st.ok()) return st;
  }
  return absl::OkStatus();
}

}  // namespace mirkle::test_support
