#include "data/package_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "data/package_switch.h"
#include "locales/apperr.h"
#include "platform/atomic_file.h"
#include "platform/errno_status.h"
#include "platform/log.h"

namespace mirkle {
namespace {

using ojson = nlohmann::ordered_json;

// --- Encoding helpers ---------------------------------------------------------------------

ojson stringList(const std::vector<std::string>& list) {
  // Starts as an explicit array because a default-constructed JSON value is null, which would be
  // written as "null" for an empty list.
  ojson out = ojson::array();
  for (const std::string& s : list) out.push_back(s);
  return out;
}

// A key left out here is simply not seen when the file is decoded, so the field keeps the value of
// the fresh record.
void putIfNotEmpty(ojson& obj, const char* key, const std::string& value) {
  if (!value.empty()) obj[key] = value;
}
// Zero counts as empty: a minion with attack 0 gets no "attack" key at all.
void putIfNotEmpty(ojson& obj, const char* key, int64_t value) {
  if (value != 0) obj[key] = value;
}
// A string literal passed as the value would land in this overload, since pointer to bool beats
// the conversion to std::string; pass a std::string for text.
void putIfNotEmpty(ojson& obj, const char* key, bool value) {
  if (value) obj[key] = true;
}
void putIfNotEmpty(ojson& obj, const char* key, const std::vector<std::string>& value) {
  if (!value.empty()) obj[key] = stringList(value);
}

template <typename T>
ojson listToJSON(const std::vector<T>& list) {
  ojson out = ojson::array();
  for (const T& item : list) out.push_back(toJSON(item));
  return out;
}

// --- Decoding -----------------------------------------------------------------------------

// Where a value sits in the document; rendered only when an error is reported, so decoding a
// valid file builds no strings for it.
struct Path {
  // Points into the caller's stack frame, so a Path is valid just while the decoding call that
  // made it is running.
  const Path* parent = nullptr;
  std::string_view key;  // object member, or empty for an array element
  size_t index = 0;
};

// Builds the text from the root down by rendering the parent first. For the armor of the third
// hero in an archive the steps give "heroes", then "heroes[2]", then "heroes[2].armor".
std::string render(const Path* p) {
  // Ends the recursion. The document itself has a null path and so an empty location, which the
  // error messages drop together with its colon.
  if (p == nullptr) return "";
  std::string out = render(p->parent);
  if (p->key.empty()) return fmt::format("{}[{}]", out, p->index);
  if (out.empty()) return std::string(p->key);
  return fmt::format("{}.{}", out, p->key);
}

// Gives messages such as "[3].golden.attack: cannot decode number 1.5 as a 64-bit integer". Values
// other than numbers appear just by their JSON type name, so long texts never end up in an error.
absl::Status typeError(const Path* at, const char* want, const ojson& got) {
  std::string where = render(at);
  // Numbers are shown, so "1.5" or "1e2" in an integer field is recognisable.
  std::string what = got.is_number() ? fmt::format("number {}", got.dump()) : got.type_name();
  return absl::InvalidArgumentError(
      fmt::format("{}cannot decode {} as {}", where.empty() ? "" : where + ": ", what, want));
}

// Each decodeValue leaves `out` as it is for `null` (the empty value, since callers start from
// a default record) and fails on a value of another type.

absl::Status decodeValue(const ojson& v, const Path* at, std::string& out) {
  if (v.is_null()) return absl::OkStatus();
  if (!v.is_string()) return typeError(at, "a string", v);
  out = v.get_ref<const std::string&>();
  return absl::OkStatus();
}

absl::Status decodeValue(const ojson& v, const Path* at, int64_t& out) {
  if (v.is_null()) return absl::OkStatus();
  // The library reports unsigned numbers as integers too, and its parser stores every whole number
  // without a minus sign as unsigned. This branch therefore takes the negative ones: -5 is handled
  // here, 5 below.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
    return absl::OkStatus();
  }
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    // Checked before the cast, because 9223372036854775808 fits uint64_t but is one more than
    // int64_t can hold.
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      out = static_cast<int64_t>(u);
      return absl::OkStatus();
    }
    std::string where = render(at);
    return absl::InvalidArgumentError(
        fmt::format("{}{} does not fit a 64-bit integer", where.empty() ? "" : where + ": ", u));
  }
  // Fractions and exponent forms arrive here even when their value is whole, such as 1.0 or 1e2.
  // So do whole numbers too large for the parser's 64-bit types, which it stores as floating
  // point.
  return typeError(at, "a 64-bit integer", v);
}

absl::Status decodeValue(const ojson& v, const Path* at, bool& out) {
  if (v.is_null()) return absl::OkStatus();
  if (!v.is_boolean()) return typeError(at, "a boolean", v);
  out = v.get<bool>();
  return absl::OkStatus();
}

// Adds to the entries already in `out` instead of clearing them, so two spellings of the same
// member are merged, with the later value winning for a shared key.
absl::Status decodeValue(const ojson& v, const Path* at, std::map<std::string, std::string>& out) {
  if (v.is_null()) return absl::OkStatus();
  if (!v.is_object()) return typeError(at, "an object", v);
  for (const auto& [key, value] : v.items()) {
    Path here{at, key};
    // A fresh string for each entry means a null value still creates its key, with empty text.
    std::string s;
    if (absl::Status st = decodeValue(value, &here, s); !st.ok()) return st;
    out[key] = std::move(s);
  }
  return absl::OkStatus();
}

// The list and optional decoders are declared before their bodies because the field tables below
// bind members of these types.
template <typename T>
absl::Status decodeValue(const ojson& v, const Path* at, std::vector<T>& out);
template <typename T>
absl::Status decodeValue(const ojson& v, const Path* at, std::optional<T>& out);

// One member of a record: its JSON key and how to decode it into the record.
template <typename R>
struct Field {
  std::string_view key;
  // A plain function pointer suffices because the lambdas of MIRKLE_FIELD capture nothing, and it
  // lets the tables be constexpr.
  absl::Status (*decode)(const ojson&, const Path*, R&);
};

// Binds a JSON key to a data member of R.
#define MIRKLE_FIELD(R, key, member)                                   \
  Field<R> {                                                           \
    key, [](const ojson& fieldValue, const Path* fieldAt, R& record) { \
      return decodeValue(fieldValue, fieldAt, record.member);          \
    }                                                                  \
  }

// Folds just the letters A to Z and compares other bytes exactly, independent of the process
// locale. "DbfID" matches "dbfId", while keys of different length never match.
bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Applies the members of object `v` in document order to the fields they name; unknown keys
// are skipped.
template <typename R, size_t N>
absl::Status decodeRecord(const ojson& v, const Path* at, const Field<R> (&fields)[N],
                          const char* what, R& out) {
  if (v.is_null()) return absl::OkStatus();
  if (!v.is_object()) return typeError(at, what, v);
  // Document order makes the later of two matching keys win: {"name":"A","Name":"B"} ends with
  // "B". A later null does not undo an earlier text, number or boolean, but it does empty a list
  // or an optional.
  for (const auto& [key, value] : v.items()) {
    for (const Field<R>& f : fields) {
      if (!equalFoldASCII(f.key, key)) continue;
      // Uses the table's spelling, so an error names "techLevel" even when the file says
      // "TECHLEVEL".
      Path here{at, f.key};
      // The first failure ends decoding and may leave `out` partly filled; decodeDocument discards
      // it in that case.
      if (absl::Status st = f.decode(value, &here, out); !st.ok()) return st;
      // Keys within a table are distinct, so one member of the document fills at most one field.
      break;
    }
  }
  return absl::OkStatus();
}

// A field added to a record needs a row in its table and a line in the matching toJSON; with just
// one of the two it is either never written or ignored on reading. The order of rows has no effect
// on the result.
absl::Status decodeValue(const ojson& v, const Path* at, GoldenStats& out) {
  static constexpr Field<GoldenStats> kFields[] = {
      MIRKLE_FIELD(GoldenStats, "id", ID),
      MIRKLE_FIELD(GoldenStats, "attack", Attack),
      MIRKLE_FIELD(GoldenStats, "health", Health),
  };
  return decodeRecord(v, at, kFields, "a golden version (object)", out);
}

// No key is required here or in the other records, so {} decodes to a default Minion. A "golden"
// member passes through the optional decoder and from there to the GoldenStats one.
absl::Status decodeValue(const ojson& v, const Path* at, Minion& out) {
  static constexpr Field<Minion> kFields[] = {
      MIRKLE_FIELD(Minion, "id", ID),
      MIRKLE_FIELD(Minion, "name", Name),
      MIRKLE_FIELD(Minion, "text", Text),
      MIRKLE_FIELD(Minion, "attack", Attack),
      MIRKLE_FIELD(Minion, "health", Health),
      MIRKLE_FIELD(Minion, "race", Race),
      MIRKLE_FIELD(Minion, "races", Races),
      MIRKLE_FIELD(Minion, "techLevel", TechLevel),
      MIRKLE_FIELD(Minion, "mechanics", Mechanics),
      MIRKLE_FIELD(Minion, "elite", Elite),
      MIRKLE_FIELD(Minion, "duosOnly", DuosOnly),
      MIRKLE_FIELD(Minion, "golden", Golden),
  };
  return decodeRecord(v, at, kFields, "a minion (object)", out);
}

absl::Status decodeValue(const ojson& v, const Path* at, Spell& out) {
  static constexpr Field<Spell> kFields[] = {
      MIRKLE_FIELD(Spell, "id", ID),
      MIRKLE_FIELD(Spell, "name", Name),
      MIRKLE_FIELD(Spell, "text", Text),
      MIRKLE_FIELD(Spell, "techLevel", TechLevel),
      MIRKLE_FIELD(Spell, "mechanics", Mechanics),
      MIRKLE_FIELD(Spell, "races", Races),
      MIRKLE_FIELD(Spell, "duosOnly", DuosOnly),
  };
  return decodeRecord(v, at, kFields, "a spell (object)", out);
}

absl::Status decodeValue(const ojson& v, const Path* at, HeroPower& out) {
  static constexpr Field<HeroPower> kFields[] = {
      MIRKLE_FIELD(HeroPower, "id", ID),
      MIRKLE_FIELD(HeroPower, "name", Name),
      MIRKLE_FIELD(HeroPower, "text", Text),
  };
  return decodeRecord(v, at, kFields, "a hero power (object)", out);
}

absl::Status decodeValue(const ojson& v, const Path* at, Hero& out) {
  static constexpr Field<Hero> kFields[] = {
      MIRKLE_FIELD(Hero, "id", ID),
      MIRKLE_FIELD(Hero, "name", Name),
      MIRKLE_FIELD(Hero, "text", Text),
      MIRKLE_FIELD(Hero, "armor", Armor),
      MIRKLE_FIELD(Hero, "health", Health),
      MIRKLE_FIELD(Hero, "races", Races),
      MIRKLE_FIELD(Hero, "duosOnly", DuosOnly),
      MIRKLE_FIELD(Hero, "heroPower", HeroPower),
      MIRKLE_FIELD(Hero, "dbfId", DbfId),
  };
  return decodeRecord(v, at, kFields, "a hero (object)", out);
}

// The null that toJSON writes for "heroes" when there are none comes back as an empty list.
absl::Status decodeValue(const ojson& v, const Path* at, HeroArchive& out) {
  static constexpr Field<HeroArchive> kFields[] = {
      MIRKLE_FIELD(HeroArchive, "heroes", Heroes),
      MIRKLE_FIELD(HeroArchive, "skinDbfs", SkinDbfs),
  };
  return decodeRecord(v, at, kFields, "a hero archive (object)", out);
}

absl::Status decodeValue(const ojson& v, const Path* at, DataMeta& out) {
  static constexpr Field<DataMeta> kFields[] = {
      MIRKLE_FIELD(DataMeta, "schema", Schema),
      MIRKLE_FIELD(DataMeta, "etag", ETag),
      MIRKLE_FIELD(DataMeta, "lastModified", LastModified),
      MIRKLE_FIELD(DataMeta, "downloadedAt", DownloadedAt),
      MIRKLE_FIELD(DataMeta, "poolCount", PoolCount),
      MIRKLE_FIELD(DataMeta, "spellCount", SpellCount),
      MIRKLE_FIELD(DataMeta, "heroCount", HeroCount),
  };
  return decodeRecord(v, at, kFields, "a meta record (object)", out);
}

absl::Status decodeValue(const ojson& v, const Path* at, TribeGroup& out) {
  static constexpr Field<TribeGroup> kFields[] = {
      MIRKLE_FIELD(TribeGroup, "races", Races),
      MIRKLE_FIELD(TribeGroup, "ids", IDs),
  };
  return decodeRecord(v, at, kFields, "a tribe group (object)", out);
}

#undef MIRKLE_FIELD

// Replaces the list as a whole, unlike the map decoder: {"races":["A"],"Races":["B"]} gives just
// "B". Null also empties it.
template <typename T>
absl::Status decodeValue(const ojson& v, const Path* at, std::vector<T>& out) {
  if (v.is_null()) {
    out.clear();
    return absl::OkStatus();
  }
  if (!v.is_array()) return typeError(at, "a list", v);
  out.clear();
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    // The empty key is what makes render print this step as an index, such as "[3]".
    Path here{at, {}, i};
    // A null element still becomes a default item, so [null] has one entry and is not an empty
    // list to readNonEmptyList.
    T item{};
    if (absl::Status st = decodeValue(v[i], &here, item); !st.ok()) return st;
    out.push_back(std::move(item));
  }
  return absl::OkStatus();
}

// Null means no value, the same as a missing key.
template <typename T>
absl::Status decodeValue(const ojson& v, const Path* at, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return absl::OkStatus();
  }
  // Continues from a value that is already there, so {"golden":{"attack":4},"Golden":{"health":6}}
  // yields one golden version with both numbers. `out` is assigned only after success and stays
  // unchanged on an error.
  T value = out.value_or(T{});
  if (absl::Status st = decodeValue(v, at, value); !st.ok()) return st;
  out = std::move(value);
  return absl::OkStatus();
}

// Parses `text` once and decodes the document into a T. No nlohmann exception leaves here.
template <typename T>
absl::StatusOr<T> decodeDocument(std::string_view text) {
  ojson doc;
  try {
    // The whole text must be one JSON value: an empty file, or anything but whitespace after the
    // value, throws here and becomes InvalidArgument.
    doc = ojson::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest says what and where.
    std::string_view what = e.what();
    if (what.starts_with("[json.exception.")) {
      if (size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    // The status is built inside the handler because `what` points into the exception's own
    // buffer.
    return absl::InvalidArgumentError(absl::string_view(what.data(), what.size()));
  }
  // Value-initialized, so a document that is just `null` succeeds and returns an empty list or
  // record.
  T out{};
  if (absl::Status st = decodeValue(doc, nullptr, out); !st.ok()) return st;
  return out;
}

// --- Files --------------------------------------------------------------------------------

absl::Status noUserDataDir() {
  // The code is deliberately distinct from NotFound, which the readPackage functions would report
  // as a package that was not downloaded.
  return locales::localizedError("errNoUserDataDir", {}, absl::StatusCode::kFailedPrecondition);
}

// Follows symbolic links and accepts any kind of entry, directories included. Every stat failure
// counts as absent, also one caused by missing permissions.
bool fileExists(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Reads dir/<stem>.<locale>.json and decodes it; decoding errors name the file.
template <typename T>
absl::StatusOr<T> readPackageFile(const std::filesystem::path& dir, std::string_view stem,
                                  std::string_view locale,
                                  absl::StatusOr<T> (*decode)(std::string_view)) {
  if (dir.empty()) return noUserDataDir();
  const std::string name = packageFileName(stem, locale);
  std::filesystem::path path = dir / name;
  absl::StatusOr<std::string> text = absl::NotFoundError("");
  // While a switch is under way the new file is the package's; once renamed, it is at its name.
  if (std::optional<std::filesystem::path> next = switchingFile(dir, locale, name)) {
    text = readFile(*next);
    if (text.ok()) path = *next;
  }
  if (absl::IsNotFound(text.status())) text = readFile(path);
  if (!text.ok()) return text.status();
  absl::StatusOr<T> value = decode(*text);
  if (!value.ok()) {
    return absl::Status(value.status().code(),
                        fmt::format("decode {}: {}", path.string(), value.status().message()));
  }
  return value;
}

template <typename T>
absl::StatusOr<std::vector<T>> readNonEmptyList(
    const std::filesystem::path& dir, std::string_view stem, std::string_view locale,
    absl::StatusOr<std::vector<T>> (*decode)(std::string_view), std::string_view emptyKey) {
  absl::StatusOr<std::vector<T>> list = readPackageFile(dir, stem, locale, decode);
  // Success is tested first because dereferencing a StatusOr that holds an error ends the program.
  if (list.ok() && list->empty()) return locales::localizedError(emptyKey);
  return list;
}

// A missing list file of a package: the package lacks this part when its pool exists, else
// there is no package at all.
absl::Status missingPart(const std::filesystem::path& dir, std::string_view locale,
                         std::string_view partMissingKey) {
  if (packageFileExists(dir, kPoolStem, locale)) {
    return locales::localizedError(partMissingKey, {}, absl::StatusCode::kNotFound);
  }
  return locales::localizedError("errPackageNotDownloaded", {}, absl::StatusCode::kNotFound);
}

template <typename T>
absl::Status writePackageFile(const std::filesystem::path& dir, std::string_view stem,
                              std::string_view locale, const T& value) {
  // Same guard as in readPackageFile: without it the file would be created in the working
  // directory.
  if (dir.empty()) return noUserDataDir();
  return writeJSONAtomic(dir / packageFileName(stem, locale), toJSON(value));
}

// A plain (not atomic) write with mode 0644, as the legacy copy is specified.
absl::Status writePlainFile(const std::filesystem::path& path, std::string_view bytes) {
  // O_TRUNC empties an existing file at once, before any new byte is written. The mode applies
  // just to a newly created file and is reduced by the process umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errnoError(errno, fmt::format("open {}", path.string()));
  size_t written = 0;
  // write may take fewer bytes than offered: if 6 of 10 are accepted, the next call starts at
  // offset 6 with the remaining 4. Empty input skips the loop and leaves an empty file.
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      // A signal arrived before anything was written, so the same range is tried again.
      if (errno == EINTR) continue;
      // Built before the descriptor is closed, because close may overwrite errno.
      absl::Status st = errnoError(errno, fmt::format("write {}", path.string()));
      ::close(fd);
      return st;
    }
    written += static_cast<size_t>(n);
  }
  // Some file systems report a delayed write error only at close, so its result decides success
  // too.
  if (::close(fd) != 0) return errnoError(errno, fmt::format("close {}", path.string()));
  return absl::OkStatus();
}

}  // namespace

std::string packageFileName(std::string_view stem, std::string_view locale) {
  return fmt::format("{}.{}.json", stem, locale);
}

bool packageFileExists(const std::filesystem::path& dir, std::string_view stem,
                       std::string_view locale) {
  const std::string name = packageFileName(stem, locale);
  if (fileExists(dir / name)) return true;
  std::optional<std::filesystem::path> next = switchingFile(dir, locale, name);
  return next && fileExists(*next);
}

// --- Encoding -----------------------------------------------------------------------------

ojson toJSON(const GoldenStats& golden) {
  ojson out = ojson::object();
  // All three keys are written even when empty or 0, unlike the optional fields of the other
  // records.
  out["id"] = golden.ID;
  out["attack"] = golden.Attack;
  out["health"] = golden.Health;
  return out;
}

ojson toJSON(const Minion& minion) {
  ojson out = ojson::object();
  // The JSON type keeps insertion order, so the order of these statements is the order of keys in
  // the file.
  out["id"] = minion.ID;
  out["name"] = minion.Name;
  putIfNotEmpty(out, "text", minion.Text);
  putIfNotEmpty(out, "attack", minion.Attack);
  putIfNotEmpty(out, "health", minion.Health);
  putIfNotEmpty(out, "race", minion.Race);
  putIfNotEmpty(out, "races", minion.Races);
  // Written even when 0, unlike attack and health.
  out["techLevel"] = minion.TechLevel;
  putIfNotEmpty(out, "mechanics", minion.Mechanics);
  putIfNotEmpty(out, "elite", minion.Elite);
  putIfNotEmpty(out, "duosOnly", minion.DuosOnly);
  // The key is absent when there is no golden version, which reads back as an optional without a
  // value.
  if (minion.Golden) out["golden"] = toJSON(*minion.Golden);
  return out;
}

ojson toJSON(const Spell& spell) {
  ojson out = ojson::object();
  out["id"] = spell.ID;
  out["name"] = spell.Name;
  putIfNotEmpty(out, "text", spell.Text);
  out["techLevel"] = spell.TechLevel;
  putIfNotEmpty(out, "mechanics", spell.Mechanics);
  putIfNotEmpty(out, "races", spell.Races);
  putIfNotEmpty(out, "duosOnly", spell.DuosOnly);
  return out;
}

ojson toJSON(const HeroPower& power) {
  ojson out = ojson::object();
  out["id"] = power.ID;
  out["name"] = power.Name;
  putIfNotEmpty(out, "text", power.Text);
  return out;
}

ojson toJSON(const Hero& hero) {
  ojson out = ojson::object();
  out["id"] = hero.ID;
  out["name"] = hero.Name;
  putIfNotEmpty(out, "text", hero.Text);
  putIfNotEmpty(out, "armor", hero.Armor);
  putIfNotEmpty(out, "health", hero.Health);
  putIfNotEmpty(out, "races", hero.Races);
  putIfNotEmpty(out, "duosOnly", hero.DuosOnly);
  if (hero.HeroPower) out["heroPower"] = toJSON(*hero.HeroPower);
  putIfNotEmpty(out, "dbfId", hero.DbfId);
  return out;
}

ojson toJSON(const HeroArchive& archive) {
  ojson out = ojson::object();
  // The archive's readers expect the key even without heroes.
  out["heroes"] = archive.Heroes.empty() ? ojson(nullptr) : listToJSON(archive.Heroes);
  if (!archive.SkinDbfs.empty()) {
    ojson skins = ojson::object();
    // The map iterates in sorted key order, so equal archives produce identical text.
    for (const auto& [dbf, heroID] : archive.SkinDbfs) skins[dbf] = heroID;
    out["skinDbfs"] = std::move(skins);
  }
  return out;
}

ojson toJSON(const DataMeta& meta) {
  ojson out = ojson::object();
  putIfNotEmpty(out, "schema", meta.Schema);
  putIfNotEmpty(out, "etag", meta.ETag);
  putIfNotEmpty(out, "lastModified", meta.LastModified);
  // This and "poolCount" are present in every meta file, even when empty or 0; the other keys
  // appear just when they hold something.
  out["downloadedAt"] = meta.DownloadedAt;
  out["poolCount"] = meta.PoolCount;
  putIfNotEmpty(out, "spellCount", meta.SpellCount);
  putIfNotEmpty(out, "heroCount", meta.HeroCount);
  return out;
}

ojson toJSON(const TribeGroup& group) {
  ojson out = ojson::object();
  out["races"] = stringList(group.Races);
  out["ids"] = stringList(group.IDs);
  return out;
}

ojson toJSON(const std::vector<Minion>& pool) { return listToJSON(pool); }
ojson toJSON(const std::vector<Spell>& spells) { return listToJSON(spells); }
ojson toJSON(const std::vector<Hero>& heroes) { return listToJSON(heroes); }
ojson toJSON(const std::vector<TribeGroup>& groups) { return listToJSON(groups); }

std::string encodeJSON(const ojson& value) {
  return value.dump(2, ' ', false, ojson::error_handler_t::replace);
}

absl::Status writeJSONAtomic(const std::filesystem::path& path, const ojson& value) {
  std::string bytes;
  try {
    bytes = encodeJSON(value);
  } catch (const std::exception& e) {
    // Other exceptions, such as a failed allocation, become a status here, before the existing
    // file has been touched.
    return absl::InternalError(fmt::format("encode {}: {}", path.string(), e.what()));
  }
  // Card data, not the user's: readable like any other program data.
  return writeFileAtomic(path, bytes, 0644);
}

absl::Status writePoolFile(const std::filesystem::path& dir, std::string_view locale,
                           const std::vector<Minion>& pool) {
  return writePackageFile(dir, kPoolStem, locale, pool);
}
absl::Status writeSpellsFile(const std::filesystem::path& dir, std::string_view locale,
                             const std::vector<Spell>& spells) {
  return writePackageFile(dir, kSpellsStem, locale, spells);
}
absl::Status writeHeroesFile(const std::filesystem::path& dir, std::string_view locale,
                             const std::vector<Hero>& heroes) {
  return writePackageFile(dir, kHeroesStem, locale, heroes);
}
absl::Status writeHeroArchiveFile(const std::filesystem::path& dir, std::string_view locale,
                                  const HeroArchive& archive) {
  return writePackageFile(dir, kHeroArchiveStem, locale, archive);
}
absl::Status writeBoardMinionsFile(const std::filesystem::path& dir, std::string_view locale,
                                   const std::vector<Minion>& minions) {
  return writePackageFile(dir, kBoardMinionsStem, locale, minions);
}
absl::Status writeBoardTribesFile(const std::filesystem::path& dir, std::string_view locale,
                                  const std::vector<TribeGroup>& groups) {
  return writePackageFile(dir, kBoardTribesStem, locale, groups);
}
absl::Status writeMetaFile(const std::filesystem::path& dir, std::string_view locale,
                           const DataMeta& meta) {
  return writePackageFile(dir, kMetaStem, locale, meta);
}

// --- Decoding -----------------------------------------------------------------------------

absl::StatusOr<std::vector<Minion>> decodePool(std::string_view text) {
  return decodeDocument<std::vector<Minion>>(text);
}
absl::StatusOr<std::vector<Spell>> decodeSpells(std::string_view text) {
  return decodeDocument<std::vector<Spell>>(text);
}
absl::StatusOr<std::vector<Hero>> decodeHeroes(std::string_view text) {
  return decodeDocument<std::vector<Hero>>(text);
}
absl::StatusOr<HeroArchive> decodeHeroArchive(std::string_view text) {
  return decodeDocument<HeroArchive>(text);
}
absl::StatusOr<DataMeta> decodeDataMeta(std::string_view text) {
  return decodeDocument<DataMeta>(text);
}
absl::StatusOr<std::vector<TribeGroup>> decodeBoardTribes(std::string_view text) {
  return decodeDocument<std::vector<TribeGroup>>(text);
}

// --- Reading the files --------------------------------------------------------------------

absl::StatusOr<DataMeta> readDataMeta(const std::filesystem::path& dir, std::string_view locale) {
  return readPackageFile(dir, kMetaStem, locale, &decodeDataMeta);
}

absl::StatusOr<std::vector<Minion>> readPoolFrom(const std::filesystem::path& dir,
                                                 std::string_view locale) {
  return readNonEmptyList(dir, kPoolStem, locale, &decodePool, "errPoolEmpty");
}

absl::StatusOr<std::vector<Spell>> readSpellsFrom(const std::filesystem::path& dir,
                                                  std::string_view locale) {
  return readNonEmptyList(dir, kSpellsStem, locale, &decodeSpells, "errSpellsEmpty");
}

absl::StatusOr<std::vector<Hero>> readHeroesFrom(const std::filesystem::path& dir,
                                                 std::string_view locale) {
  return readNonEmptyList(dir, kHeroesStem, locale, &decodeHeroes, "errHeroesEmpty");
}

absl::StatusOr<HeroArchive> readHeroArchiveFrom(const std::filesystem::path& dir,
                                                std::string_view locale) {
  return readPackageFile(dir, kHeroArchiveStem, locale, &decodeHeroArchive);
}

absl::StatusOr<std::vector<Minion>> readBoardMinionsFrom(const std::filesystem::path& dir,
                                                         std::string_view locale) {
  return readPackageFile(dir, kBoardMinionsStem, locale, &decodePool);
}

// --- The data service's read operations ----------------------------------------------------

absl::StatusOr<std::vector<Minion>> readPackagePool(const std::filesystem::path& dir,
                                                    std::string_view locale) {
  absl::StatusOr<std::vector<Minion>> pool = readPoolFrom(dir, locale);
  // A successful result has an OK status, so it skips this branch. The system's text about the
  // missing file is replaced, but the code stays NotFound.
  if (absl::IsNotFound(pool.status())) {
    return locales::localizedError("errPackageNotDownloaded", {}, absl::StatusCode::kNotFound);
  }
  return pool;
}

absl::StatusOr<std::vector<Spell>> readPackageSpells(const std::filesystem::path& dir,
                                                     std::string_view locale) {
  absl::StatusOr<std::vector<Spell>> spells = readSpellsFrom(dir, locale);
  // An empty spells file does exist, so its errSpellsEmpty does not come from this check but from
  // readSpellsFrom.
  if (absl::IsNotFound(spells.status())) {
    return missingPart(dir, locale, "errPackageNoSpells");
  }
  return spells;
}

absl::StatusOr<std::vector<Hero>> readPackageHeroes(const std::filesystem::path& dir,
                                                    std::string_view locale) {
  absl::StatusOr<std::vector<Hero>> heroes = readHeroesFrom(dir, locale);
  if (absl::IsNotFound(heroes.status())) {
    return missingPart(dir, locale, "errPackageNoHeroes");
  }
  return heroes;
}

HeroArchive readPackageHeroArchive(const std::filesystem::path& dir, std::string_view locale) {
  absl::StatusOr<HeroArchive> archive = readHeroArchiveFrom(dir, locale);
  if (!archive.ok()) return HeroArchive{};
  // Moves the archive out of the StatusOr instead of copying its heroes and map.
  return *std::move(archive);
}

std::vector<Minion> readPackageBoardMinions(const std::filesystem::path& dir,
                                            std::string_view locale) {
  absl::StatusOr<std::vector<Minion>> minions = readBoardMinionsFrom(dir, locale);
  if (!minions.ok()) return {};
  return *std::move(minions);
}

std::vector<TribeGroup> readPackageBoardTribes(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  // The locales are those whose files are there; the order of their names fixes which wins.
  const std::string prefix = fmt::format("{}.", kBoardTribesStem);
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".json")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());

  std::vector<TribeGroup> out;
  absl::flat_hash_map<std::vector<std::string>, size_t> groupOf;
  absl::flat_hash_set<std::string> seen;
  for (const std::string& name : names) {
    const std::string_view locale =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 5);
    absl::StatusOr<std::vector<TribeGroup>> groups =
        readPackageFile(dir, kBoardTribesStem, locale, &decodeBoardTribes);
    if (!groups.ok()) {
      logf("board tribes {}: {}", name, groups.status());
      continue;
    }
    for (TribeGroup& g : *groups) {
      auto [at, added] = groupOf.try_emplace(g.Races, out.size());
      if (added) out.push_back(TribeGroup{.Races = g.Races});
      TribeGroup& into = out[at->second];
      for (std::string& id : g.IDs) {
        if (seen.insert(id).second) into.IDs.push_back(std::move(id));
      }
    }
  }
  for (TribeGroup& g : out) std::sort(g.IDs.begin(), g.IDs.end());
  return out;
}

// --- Legacy layout ------------------------------------------------------------------------

void migrateLegacyDataDir(const std::filesystem::path& dataDir) {
  if (dataDir.empty()) return;
  constexpr std::string_view kLocale = "zhCN";
  if (fileExists(dataDir / packageFileName(kPoolStem, kLocale))) return;
  constexpr std::string_view kStems[] = {kPoolStem, kSpellsStem, kHeroesStem, kHeroArchiveStem,
                                         kMetaStem};
  bool migrated = false;
  for (std::string_view stem : kStems) {
    std::string legacyName = fmt::format("{}.json", stem);
    absl::StatusOr<std::string> bytes = readFile(dataDir / legacyName);
    if (!bytes.ok()) continue;
    absl::Status st = writePlainFile(dataDir / packageFileName(stem, kLocale), *bytes);
    if (!st.ok()) {
      logf("migrating the old data file {}: {}", legacyName, st);
      continue;
    }
    migrated = true;
  }
  if (migrated) logf("moved the old card package to the Chinese package ({})", kLocale);
}

}  // namespace mirkle
