// The file chooser through the XDG desktop portal (org.freedesktop.portal.FileChooser).

#include <dbus/dbus.h>

#include <atomic>
#include <cstdint>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "platform/dbus_bus.h"
#include "platform/file_dialogs.h"
#include "platform/portal_file_chooser.h"

namespace mirkle::platform {
namespace {

using Answer = absl::StatusOr<std::optional<std::filesystem::path>>;

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kChooserInterface[] = "org.freedesktop.portal.FileChooser";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";

// The portal may have to be started by the bus first; the dialog itself is not under it.
constexpr int kCallTimeoutMs = 30'000;
// Shorter than the limit of a real call, because the probe only reads one property and its caller
// waits for a yes or no.
constexpr int kProbeTimeoutMs = 2'000;
// How often the wait for the answer looks whether the bus is still there.
constexpr int kWakeMs = 1'000;

// Tokens only need to differ between the requests of one connection; a process-wide count
// keeps them apart anyway.
std::atomic<uint64_t> tokenCounter{0};

// One error for every text a request carries: the title and parent window checked in run() and the
// option texts that OptionsWriter turned down.
absl::Status notUtf8() {
  return absl::InvalidArgumentError("file chooser: a title, name or filter is not UTF-8");
}

absl::Status outOfMemory() { return absl::ResourceExhaustedError("D-Bus: out of memory"); }

// libdbus aborts the process on a string that is not UTF-8, so every text is checked first.
bool validUtf8(const std::string& s) { return dbus_validate_utf8(s.c_str(), nullptr); }

// Writers for the a{sv} options of a FileChooser call. A text that is not UTF-8 is left out and
// marks the whole call as bad.
class OptionsWriter {
 public:
  // Opens the options array at the current position of `args`, so the parent window and title must
  // already be appended. Until close() runs, `args` must stay alive and take no further values.
  explicit OptionsWriter(DBusMessageIter* args) {
    dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "{sv}", &dict_);
    parent_ = args;
  }
  void close() { dbus_message_iter_close_container(parent_, &dict_); }
  bool ok() const { return ok_; }

  void string(const char* key, const std::string& value) {
    if (!validUtf8(value)) {
      ok_ = false;
      return;
    }
    // libdbus takes the address of the char pointer, not the pointer itself, and copies the text
    // during the append, so a local is enough here.
    const char* v = value.c_str();
    entry(key, "s",
          [&](DBusMessageIter* var) { dbus_message_iter_append_basic(var, DBUS_TYPE_STRING, &v); });
  }
  void boolean(const char* key, bool value) {
    // D-Bus booleans are 32 bits wide in memory; handing over the address of a one-byte bool would
    // make libdbus read past it.
    dbus_bool_t v = value;
    entry(key, "b", [&](DBusMessageIter* var) {
      dbus_message_iter_append_basic(var, DBUS_TYPE_BOOLEAN, &v);
    });
  }
  // A path as the portal wants it: bytes with a closing NUL.
  void bytes(const char* key, const std::string& value) {
    // No UTF-8 check here: a byte array carries any file name, including one in another encoding
    // that a D-Bus string could not hold.
    entry(key, "ay", [&](DBusMessageIter* var) {
      DBusMessageIter arr;
      dbus_message_iter_open_container(var, DBUS_TYPE_ARRAY, "y", &arr);
      const char* data = value.c_str();
      // The size plus one takes in the NUL that c_str() guarantees, so "/tmp" goes out as 5 bytes.
      dbus_message_iter_append_fixed_array(&arr, DBUS_TYPE_BYTE, &data,
                                           static_cast<int>(value.size() + 1));
      dbus_message_iter_close_container(var, &arr);
    });
  }
  // a(sa(us)): per filter its name and (0 = glob, pattern) pairs.
  void filters(const std::vector<FileFilter>& list) {
    // All filters are checked before the entry is opened, since returning from inside the nested
    // containers would leave them unclosed. One bad name or extension drops the whole list.
    for (const FileFilter& f : list) {
      bool good = validUtf8(f.name);
      for (const std::string& ext : f.extensions) good = good && validUtf8(ext);
      if (!good) {
        ok_ = false;
        return;
      }
    }
    entry("filters", "a(sa(us))", [&](DBusMessageIter* var) {
      DBusMessageIter arr;
      dbus_message_iter_open_container(var, DBUS_TYPE_ARRAY, "(sa(us))", &arr);
      for (const FileFilter& f : list) {
        DBusMessageIter st, pats;
        dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &st);
        const char* name = f.name.c_str();
        dbus_message_iter_append_basic(&st, DBUS_TYPE_STRING, &name);
        dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "(us)", &pats);
        for (const std::string& ext : f.extensions) {
          DBusMessageIter pat;
          dbus_message_iter_open_container(&pats, DBUS_TYPE_STRUCT, nullptr, &pat);
          dbus_uint32_t glob = 0;
          // An extension comes without its dot: "png" becomes "*.png". The string has to outlive
          // the append below, which reads it through `p`.
          std::string pattern = absl::StrCat("*.", ext);
          const char* p = pattern.c_str();
          dbus_message_iter_append_basic(&pat, DBUS_TYPE_UINT32, &glob);
          dbus_message_iter_append_basic(&pat, DBUS_TYPE_STRING, &p);
          dbus_message_iter_close_container(&pats, &pat);
        }
        dbus_message_iter_close_container(&st, &pats);
        dbus_message_iter_close_container(&arr, &st);
      }
      dbus_message_iter_close_container(var, &arr);
    });
  }

 private:
  // Writes one {sv} pair: the key, then a variant whose content `fill` appends. `signature` must
  // describe exactly what `fill` writes, and the containers are closed in reverse order of
  // opening, as libdbus requires.
  template <typename Fill>
  void entry(const char* key, const char* signature, Fill fill) {
    DBusMessageIter e, var;
    dbus_message_iter_open_container(&dict_, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
    dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, signature, &var);
    fill(&var);
    dbus_message_iter_close_container(&e, &var);
    dbus_message_iter_close_container(&dict_, &e);
  }

  DBusMessageIter* parent_;
  DBusMessageIter dict_;
  // Once false it stays false; later options are still written, and run() looks at the flag before
  // sending anything.
  bool ok_ = true;
};

// Copies the text before freeing the error, because dbus_error_free releases the message it points
// to. The error name stands in when there is no message.
std::string errorText(DBusError& err) {
  std::string s = err.message ? err.message : (err.name ? err.name : "unknown error");
  dbus_error_free(&err);
  return s;
}

// Given an error to fill, dbus_bus_add_match waits for the bus to reply, so on success the rule is
// already in force when this returns. That is what lets run() subscribe first and call afterwards.
absl::Status addMatch(DBusConnection* conn, const std::string& path) {
  std::string rule = absl::StrCat("type='signal',sender='", kPortalName, "',interface='",
                                  kRequestInterface, "',member='Response',path='", path, "'");
  DBusError err;
  dbus_error_init(&err);
  dbus_bus_add_match(conn, rule.c_str(), &err);
  if (dbus_error_is_set(&err)) {
    return absl::UnavailableError(absl::StrCat("D-Bus: cannot watch the answer: ", errorText(err)));
  }
  return absl::OkStatus();
}

// The Response signal: (u response, a{sv} results) with results["uris"] an array of strings.
Answer parseResponse(DBusMessage* msg) {
  DBusMessageIter it;
  if (!dbus_message_iter_init(msg, &it) ||
      dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) {
    return absl::InternalError("file chooser: malformed answer");
  }
  dbus_uint32_t response = 0;
  dbus_message_iter_get_basic(&it, &response);
  if (response == 1) return std::nullopt;  // the user cancelled
  // 0 is the only success code, so whatever else is left after the cancel case is reported as an
  // error rather than as an empty choice.
  if (response != 0) return absl::InternalError("the file chooser failed");

  if (!dbus_message_iter_next(&it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) {
    return std::nullopt;  // success with no results: nothing chosen
  }
  DBusMessageIter dict;
  dbus_message_iter_recurse(&it, &dict);
  // At the end of the dictionary the argument type becomes DBUS_TYPE_INVALID, which ends the loop;
  // an empty dictionary never enters it. Keys other than "uris" are skipped wherever they stand.
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&dict)) {
    DBusMessageIter entry, var;
    dbus_message_iter_recurse(&dict, &entry);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    if (std::string_view(key) != "uris") continue;
    dbus_message_iter_next(&entry);
    // The value is a variant, so one more step inward is needed before the array type can be
    // checked.
    dbus_message_iter_recurse(&entry, &var);
    if (dbus_message_iter_get_arg_type(&var) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(&var) != DBUS_TYPE_STRING) {
      return absl::InternalError("file chooser: malformed uris");
    }
    DBusMessageIter uris;
    dbus_message_iter_recurse(&var, &uris);
    // An empty array has no first element to read and counts as nothing chosen, not as a malformed
    // answer.
    if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return std::nullopt;
    const char* uri = nullptr;
    dbus_message_iter_get_basic(&uris, &uri);
    // Only the first URI is used. The pointer belongs to the message, but the decoded path is a
    // copy of its own and outlives it.
    absl::StatusOr<std::filesystem::path> path = fileUriToPath(uri);
    if (!path.ok()) return path.status();
    return std::optional<std::filesystem::path>(*std::move(path));
  }
  return std::nullopt;
}

// Each dialog is one blocking run() with its own bus connection: subscribe, call the portal, then
// wait for the Response signal. The result is a path, nullopt when nothing was chosen, or an
// error. The calling thread is held until the user answers, so a thread that must keep drawing
// should not make the call.
class PortalFileDialogs final : public FileDialogs {
 public:
  explicit PortalFileDialogs(std::string busAddress) : busAddress_(std::move(busAddress)) {}

  Answer saveFile(const SaveFileRequest& r) override {
    return run("SaveFile", r.title, r.parentWindow, [&](OptionsWriter& o) {
      // Empty fields are left out instead of being sent as empty values, so the portal applies its
      // own defaults.
      if (!r.acceptLabel.empty()) o.string("accept_label", r.acceptLabel);
      if (!r.suggestedName.empty()) o.string("current_name", r.suggestedName);
      if (!r.currentFolder.empty()) o.bytes("current_folder", r.currentFolder.string());
      if (!r.filters.empty()) o.filters(r.filters);
    });
  }

  Answer openFile(const OpenFileRequest& r) override {
    return run("OpenFile", r.title, r.parentWindow, [&](OptionsWriter& o) {
      if (!r.acceptLabel.empty()) o.string("accept_label", r.acceptLabel);
      // With a single selection asked for, taking just the first URI in parseResponse loses
      // nothing.
      o.boolean("multiple", false);
      o.boolean("directory", false);
      if (!r.currentFolder.empty()) o.bytes("current_folder", r.currentFolder.string());
      if (!r.filters.empty()) o.filters(r.filters);
    });
  }

  Answer pickFolder(const PickFolderRequest& r) override {
    // The portal has no folder method used here: the same OpenFile call is made with "directory"
    // set to true, and no filters are sent because they match file names.
    return run("OpenFile", r.title, r.parentWindow, [&](OptionsWriter& o) {
      if (!r.acceptLabel.empty()) o.string("accept_label", r.acceptLabel);
      o.boolean("multiple", false);
      o.boolean("directory", true);
      if (!r.currentFolder.empty()) o.bytes("current_folder", r.currentFolder.string());
    });
  }

 private:
  // `fillOptions` is called once, synchronously, between the options common to all dialogs and the
  // closing of the array, so the callers' lambdas may capture their request by reference.
  template <typename FillOptions>
  Answer run(const char* method, const std::string& title, const std::string& parentWindow,
             FillOptions fillOptions) {
    // These two are appended as plain arguments, outside OptionsWriter and its check, so they are
    // tested here, before a connection is opened.
    if (!validUtf8(title) || !validUtf8(parentWindow)) return notUtf8();
    absl::StatusOr<dbus::PrivateConnection> opened = dbus::openPrivateBus(busAddress_);
    if (!opened.ok()) return opened.status();
    // Borrowed from `opened`, which therefore has to stay in scope until waitForResponse returns.
    DBusConnection* conn = opened->get();

    const char* unique = dbus_bus_get_unique_name(conn);
    if (!unique) return absl::UnavailableError("D-Bus: no unique name");
    // The first request of the process gets "mirkle1"; on a connection named ":1.42" its answer is
    // expected at /org/freedesktop/portal/desktop/request/1_42/mirkle1.
    std::string token = absl::StrCat("mirkle", ++tokenCounter);
    // Watching the path the portal will use before calling leaves no gap in which the answer
    // could arrive unseen.
    std::string expected = portalRequestPath(unique, token);
    if (absl::Status st = addMatch(conn, expected); !st.ok()) return st;

    dbus::MessagePtr call(
        dbus_message_new_method_call(kPortalName, kPortalPath, kChooserInterface, method));
    if (!call) return outOfMemory();
    DBusMessageIter args;
    dbus_message_iter_init_append(call.get(), &args);
    const char* parent = parentWindow.c_str();  // "" leaves the dialog unattached
    const char* titleStr = title.c_str();
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &titleStr);
    OptionsWriter options(&args);
    // The portal builds the request path from this token, so it must be the same one that went
    // into `expected`.
    options.string("handle_token", token);
    options.boolean("modal", true);
    fillOptions(options);
    options.close();
    // The message is still local at this point, so a bad text ends the call without any dialog
    // having appeared.
    if (!options.ok()) return notUtf8();

    DBusError err;
    dbus_error_init(&err);
    // This reply only hands over the request's path; the user's choice comes later as a signal. A
    // Response that arrives during this wait stays in the connection's queue, where
    // waitForResponse finds it.
    dbus::MessagePtr reply(
        dbus_connection_send_with_reply_and_block(conn, call.get(), kCallTimeoutMs, &err));
    if (!reply) {
      return absl::UnavailableError(absl::StrCat("file chooser portal: ", errorText(err)));
    }
    const char* handle = nullptr;
    if (!dbus_message_get_args(reply.get(), &err, DBUS_TYPE_OBJECT_PATH, &handle,
                               DBUS_TYPE_INVALID)) {
      return absl::InternalError(absl::StrCat("file chooser portal: ", errorText(err)));
    }
    // Portals older than the handle_token option pick their own path.
    std::string actual = handle;
    // The first rule remains in place, which is harmless because waitForResponse compares each
    // signal's path with `actual`.
    if (actual != expected) {
      if (absl::Status st = addMatch(conn, actual); !st.ok()) return st;
    }
    return waitForResponse(conn, actual);
  }

  // No time limit: the user takes as long as they like. Ends when the bus goes away.
  static Answer waitForResponse(DBusConnection* conn, const std::string& path) {
    for (;;) {
      // The queue is drained before any wait on the socket: the answer may already have been
      // queued during the method call, and then no new traffic would come to announce it. Each
      // message that does not match is released at the end of its turn.
      while (dbus::MessagePtr msg{dbus_connection_pop_message(conn)}) {
        // libdbus itself puts this signal in the queue when the connection drops; it never travels
        // over the bus.
        if (dbus_message_is_signal(msg.get(), DBUS_INTERFACE_LOCAL, "Disconnected")) {
          return absl::UnavailableError("D-Bus connection lost while the file chooser was open");
        }
        if (dbus_message_is_signal(msg.get(), kRequestInterface, "Response") &&
            dbus_message_has_path(msg.get(), path.c_str())) {
          return parseResponse(msg.get());
        }
      }
      // Once the bus is gone and its Disconnected notice was taken above, nothing more comes.
      if (!dbus_connection_get_is_connected(conn) &&
          dbus_connection_get_dispatch_status(conn) == DBUS_DISPATCH_COMPLETE) {
        return absl::UnavailableError("D-Bus connection lost while the file chooser was open");
      }
      // Returns early when there is traffic to handle, so the interval delays only the check for a
      // lost bus, not the answer.
      dbus_connection_read_write(conn, kWakeMs);
    }
  }

  std::string busAddress_;
};

}  // namespace

// Does not contact the bus; a wrong address or an absent portal shows up as an error from the
// first dialog.
std::unique_ptr<FileDialogs> portalFileDialogs(std::string busAddress) {
  return std::make_unique<PortalFileDialogs>(std::move(busAddress));
}

// Asks for the chooser interface's "version" property. The number is not looked at: getting a
// reply at all is the proof that the portal offers this interface. A bus that cannot be opened
// counts as not available, and the connection used here is separate from those of later dialogs.
bool portalFileChooserAvailable(const std::string& busAddress) {
  absl::StatusOr<dbus::PrivateConnection> conn = dbus::openPrivateBus(busAddress);
  if (!conn.ok()) return false;
  dbus::MessagePtr msg(dbus_message_new_method_call(kPortalName, kPortalPath,
                                                    "org.freedesktop.DBus.Properties", "Get"));
  if (!msg) return false;
  // Variables are needed because dbus_message_append_args takes the address of each string
  // pointer, and the list must end with DBUS_TYPE_INVALID.
  const char* iface = kChooserInterface;
  const char* prop = "version";
  dbus_message_append_args(msg.get(), DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop,
                           DBUS_TYPE_INVALID);
  return dbus::callBlocking(conn->get(), std::move(msg), kProbeTimeoutMs) != nullptr;
}

}  // namespace mirkle::platform
