#include "update/archive_unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

#include "absl/strings/str_split.h"
#include "locales/apperr.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

// Reader and writer handles need different free functions; these deleters release both on every
// return path.
struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Pass the handle whose call failed, since each keeps its own error text. That text can be null,
// hence the "?".
absl::Status damaged(archive* a) {
  const char* why = archive_error_string(a);
  return locales::localizedError("errUpdateUnpack", {{"err", why != nullptr ? why : "?"}},
                                 absl::StatusCode::kDataLoss);
}

absl::Status refusedMember(std::string name) {
  return locales::localizedError("errUpdateArchiveMember", {{"name", std::move(name)}},
                                 absl::StatusCode::kDataLoss);
}

// The member's path below the target, or empty when it would leave it.
fs::path insidePath(const char* name) {
  // "./bin//mirkle" becomes bin/mirkle, while "a/../b" is refused although it would end up inside.
  // A name made only of "." parts also comes out empty.
  if (name == nullptr || name[0] == '\0' || name[0] == '/') return {};
  fs::path rel;
  for (absl::string_view part : absl::StrSplit(name, '/', absl::SkipEmpty())) {
    if (part == ".") continue;
    if (part == "..") return {};
    rel /= std::string(part);
  }
  return rel;
}

}  // namespace

absl::Status unpackReleaseArchive(std::string_view bytes, const fs::path& into) {
  std::unique_ptr<archive, ReadFree> in(archive_read_new());
  std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
  if (!in || !out) return absl::ResourceExhaustedError("libarchive could not start");
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return damaged(in.get());
  }
  // Owners and set-id bits are never restored; the checks below keep every member inside, and
  // libarchive's own refuse ".." and writing through a link as a second guard.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_NO_OVERWRITE);
  int64_t total = 0;
  for (int members = 0;; ++members) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return damaged(in.get());
    const char* name = archive_entry_pathname(entry);
    const std::string shown = name != nullptr ? name : "";
    const fs::path rel = insidePath(name);
    const auto type = archive_entry_filetype(entry);
    if (rel.empty() || (type != AE_IFREG && type != AE_IFDIR) ||
        archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr) {
      return refusedMember(shown);
    }
    total += archive_entry_size(entry);
    if (members >= kMaxUnpackedMembers || total > kMaxUnpackedBytes) {
      return refusedMember(shown);
    }
    const std::string target = (into / rel).string();
    archive_entry_set_pathname(entry, target.c_str());
    // The user can always read, change and remove the tree (a folder of mode 0000 could not be
    // removed again); nobody else may write to it.
    archive_entry_set_perm(entry,
                           (archive_entry_perm(entry) & 0755) | (type == AE_IFDIR ? 0700 : 0600));
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) return damaged(out.get());
    if (type == AE_IFREG) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int d = archive_read_data_block(in.get(), &block, &size, &offset);
        if (d == ARCHIVE_EOF) break;
        if (d != ARCHIVE_OK) return damaged(in.get());
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) {
          return damaged(out.get());
        }
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return damaged(out.get());
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) return damaged(out.get());
  return absl::OkStatus();
}

}  // namespace mirkle
