#pragma once

// Release tarballs made in memory for the updater's tests, members of any kind included.

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

namespace mirkle::test_support {

struct TarMember {
  // Members carry "{}" so designated initialisers may name only some of them.
  std::string path{};
  std::string body{};        // a regular file's bytes
  unsigned type = AE_IFREG;  // AE_IFDIR, AE_IFLNK, AE_IFCHR…
  std::string link{};        // a symlink's target, or the hard link's original
  int mode = 0644;
};

// The gzip-compressed tar of `members`, in order.
inline std::string tarGz(const std::vector<TarMember>& members) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const TarMember& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.path.c_str());
    archive_entry_set_filetype(e, m.type);
    archive_entry_set_perm(e, m.mode);
    if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.link.c_str());
    if (m.type == AE_IFREG && !m.link.empty()) archive_entry_set_hardlink(e, m.link.c_str());
    if (m.type == AE_IFCHR) archive_entry_set_rdev(e, 0x0103);
    archive_entry_set_size(
        e, m.type == AE_IFREG && m.link.empty() ? static_cast<la_int64_t>(m.body.size()) : 0);
    archive_write_header(a, e);
    if (m.type == AE_IFREG && m.link.empty()) archive_write_data(a, m.body.data(), m.body.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

}  // namespace mirkle::test_support
