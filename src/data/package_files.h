#pragma once

// The card package on disk: one file per record kind and game locale in the data directory,
// named "<stem>.<locale>.json" (pool.zhCN.json). Files are UTF-8 JSON with two-space
// indentation, keys in the records' field order, optional fields left out when empty.
// Readers ignore unknown keys, take a missing key or `null` as the empty value, match keys
// without regard to ASCII case (like the decoder the format was defined with) and let a later
// duplicate key win. A value of the wrong type is a decoding error.
//
// Every function here keeps no state and may run on any thread. Files are replaced only by
// rename, so a reader sees either the old or the new file; a download replaces the whole
// package as one (package_switch.h), and the readers here see a switch under way as done.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "data/records.h"

namespace mirkle {

// File stems of the package.
inline constexpr std::string_view kPoolStem = "pool";
inline constexpr std::string_view kSpellsStem = "spells";
inline constexpr std::string_view kHeroesStem = "heroes";
inline constexpr std::string_view kHeroArchiveStem = "heroArchive";
// Minions outside the pool that recorded boards may show (see TrimmedCards::boardMinions).
inline constexpr std::string_view kBoardMinionsStem = "boardMinions";
// Every minion card of the list by its tribes (see TrimmedCards::boardTribes).
inline constexpr std::string_view kBoardTribesStem = "boardTribes";
inline constexpr std::string_view kMetaStem = "meta";

// "<stem>.<locale>.json", e.g. packageFileName("pool", "zhCN") == "pool.zhCN.json".
std::string packageFileName(std::string_view stem, std::string_view locale);

// Whether the package of `locale` in `dir` has the file of `stem` (a switch under way counted).
bool packageFileExists(const std::filesystem::path& dir, std::string_view stem,
                       std::string_view locale);

// --- Encoding -----------------------------------------------------------------------------

// The JSON form of each record, keys in field order, empty optional fields left out.
nlohmann::ordered_json toJSON(const GoldenStats& golden);
nlohmann::ordered_json toJSON(const Minion& minion);
nlohmann::ordered_json toJSON(const Spell& spell);
nlohmann::ordered_json toJSON(const HeroPower& power);
nlohmann::ordered_json toJSON(const Hero& hero);
nlohmann::ordered_json toJSON(const HeroArchive& archive);  // no heroes: "heroes": null
nlohmann::ordered_json toJSON(const DataMeta& meta);
nlohmann::ordered_json toJSON(const std::vector<Minion>& pool);
nlohmann::ordered_json toJSON(const std::vector<Spell>& spells);
nlohmann::ordered_json toJSON(const std::vector<Hero>& heroes);
nlohmann::ordered_json toJSON(const TribeGroup& group);
nlohmann::ordered_json toJSON(const std::vector<TribeGroup>& groups);

// The file text of `value`: two-space indentation, no trailing newline, invalid UTF-8 in
// strings replaced by U+FFFD (never throws).
std::string encodeJSON(const nlohmann::ordered_json& value);

// Replaces `path` with encodeJSON(value) through writeFileAtomic. A write or rename error is
// returned with the system's text; a failed write or rename leaves no temporary.
absl::Status writeJSONAtomic(const std::filesystem::path& path,
                             const nlohmann::ordered_json& value);

// Write one package file of `locale` into `dir` with writeJSONAtomic. An empty `dir` gives
// errNoUserDataDir. For a package made file by file (the trim tool, tests); a download replaces
// the whole package as one instead (package_switch.h).
absl::Status writePoolFile(const std::filesystem::path& dir, std::string_view locale,
                           const std::vector<Minion>& pool);
absl::Status writeSpellsFile(const std::filesystem::path& dir, std::string_view locale,
                             const std::vector<Spell>& spells);
absl::Status writeHeroesFile(const std::filesystem::path& dir, std::string_view locale,
                             const std::vector<Hero>& heroes);
absl::Status writeHeroArchiveFile(const std::filesystem::path& dir, std::string_view locale,
                                  const HeroArchive& archive);
absl::Status writeBoardMinionsFile(const std::filesystem::path& dir, std::string_view locale,
                                   const std::vector<Minion>& minions);
absl::Status writeBoardTribesFile(const std::filesystem::path& dir, std::string_view locale,
                                  const std::vector<TribeGroup>& groups);
absl::Status writeMetaFile(const std::filesystem::path& dir, std::string_view locale,
                           const DataMeta& meta);

// --- Decoding -----------------------------------------------------------------------------

// Decode the whole text of one package file, parsing it once. Errors (bad JSON, a value of the
// wrong type, an integer that is not a 64-bit whole number) are InvalidArgument with the
// location in the document ("[3].golden.attack: ..."); an empty list decodes fine here.
absl::StatusOr<std::vector<Minion>> decodePool(std::string_view text);
absl::StatusOr<std::vector<Spell>> decodeSpells(std::string_view text);
absl::StatusOr<std::vector<Hero>> decodeHeroes(std::string_view text);
absl::StatusOr<HeroArchive> decodeHeroArchive(std::string_view text);
absl::StatusOr<DataMeta> decodeDataMeta(std::string_view text);
absl::StatusOr<std::vector<TribeGroup>> decodeBoardTribes(std::string_view text);

// --- Reading the files --------------------------------------------------------------------
//
// An empty `dir` gives the localized error errNoUserDataDir. File-system errors come with
// their own text and code: a missing file is NotFound (absl::IsNotFound). Decoding errors
// name the file.

absl::StatusOr<DataMeta> readDataMeta(const std::filesystem::path& dir, std::string_view locale);

// As above; a list that decodes empty (`[]` or `null`) gives errPoolEmpty, errSpellsEmpty or
// errHeroesEmpty.
absl::StatusOr<std::vector<Minion>> readPoolFrom(const std::filesystem::path& dir,
                                                 std::string_view locale);
absl::StatusOr<std::vector<Spell>> readSpellsFrom(const std::filesystem::path& dir,
                                                  std::string_view locale);
absl::StatusOr<std::vector<Hero>> readHeroesFrom(const std::filesystem::path& dir,
                                                 std::string_view locale);

// Plain read of heroArchive.<locale>.json; an archive without heroes is not an error.
absl::StatusOr<HeroArchive> readHeroArchiveFrom(const std::filesystem::path& dir,
                                                std::string_view locale);

// Plain read of boardMinions.<locale>.json (pool encoding); an empty list is not an error.
absl::StatusOr<std::vector<Minion>> readBoardMinionsFrom(const std::filesystem::path& dir,
                                                         std::string_view locale);

// --- The data service's read operations ----------------------------------------------------
//
// What the application's pool refresh sees. Errors that carry a message key are
// localizedError values without arguments.

// readPoolFrom; a missing pool file becomes errPackageNotDownloaded (code NotFound), any
// other error is returned as it came.
absl::StatusOr<std::vector<Minion>> readPackagePool(const std::filesystem::path& dir,
                                                    std::string_view locale);
// readSpellsFrom; a missing spells file becomes errPackageNoSpells when the pool file of the
// same locale exists, else errPackageNotDownloaded (both code NotFound).
absl::StatusOr<std::vector<Spell>> readPackageSpells(const std::filesystem::path& dir,
                                                     std::string_view locale);
// readHeroesFrom; a missing heroes file becomes errPackageNoHeroes or errPackageNotDownloaded
// like readPackageSpells.
absl::StatusOr<std::vector<Hero>> readPackageHeroes(const std::filesystem::path& dir,
                                                    std::string_view locale);
// readHeroArchiveFrom with every failure (missing, unreadable, bad JSON) turned into an empty
// archive. Callers keep their previous archive when the result has no heroes.
HeroArchive readPackageHeroArchive(const std::filesystem::path& dir, std::string_view locale);
// readBoardMinionsFrom with every failure turned into an empty list: a package downloaded
// before the file existed simply has no board minions.
std::vector<Minion> readPackageBoardMinions(const std::filesystem::path& dir,
                                            std::string_view locale);

// The board tribes of every locale's package in `dir`, as one list: a card's tribes are those
// of the first file (by name) that has it, so the result is the same whichever locale is shown.
// A file that cannot be read or decoded is logged and left out; no file gives an empty list.
std::vector<TribeGroup> readPackageBoardTribes(const std::filesystem::path& dir);

// --- Legacy layout ------------------------------------------------------------------------

// Earlier versions kept one (always Chinese) package under unversioned names (pool.json, ...).
// Unless `dataDir` is empty or pool.zhCN.json exists, copies each legacy file that can be read
// to its ".zhCN.json" name (a plain 0644 write, same bytes) and logs once when anything was
// copied. The legacy files stay and are never read again. Call once at start-up, before the
// data service exists.
void migrateLegacyDataDir(const std::filesystem::path& dataDir);

}  // namespace mirkle
