#include "platform/desktop_bus.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>

#include "absl/strings/str_cat.h"
#include "platform/dbus_bus.h"
#include "platform/dbus_export.h"
#include "platform/dbus_menu.h"
#include "platform/portal_settings.h"
#include "platform/status_notifier_item.h"

namespace mirkle::platform {
namespace {

constexpr char kNotificationsName[] = "org.freedesktop.Notifications";
constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";
// A notification service may have to be started by the bus first.
constexpr int kNotifyTimeoutMs = 3'000;
constexpr int kNameQueryTimeoutMs = 500;

// Four bytes a pixel: 2x2 needs exactly 16, and 0x0 with no bytes passes as the empty icon.
// Negative sides are refused first, since the cast to size_t would turn them into huge numbers.
absl::Status checkIcon(const TrayIcon& icon) {
  if (icon.width < 0 || icon.height < 0 ||
      icon.rgba.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height) * 4) {
    return absl::InvalidArgumentError(absl::StrCat("status icon: ", icon.rgba.size(),
                                                   " bytes do not make an RGBA picture of ",
                                                   icon.width, "x", icon.height));
  }
  return absl::OkStatus();
}

// Routes a menu choice to the caller's callback for it.
std::function<void(TrayAction)> menuActions(const DesktopBusOptions& options) {
  // Holds copies of the callbacks, so it does not depend on how long the options live.
  return [show = options.onShow, check = options.onCheckUpdates,
          quit = options.onQuit](TrayAction action) {
    // Quit is the starting choice, so an action that is neither of the two tested below ends up
    // there.
    const std::function<void()>* callback = &quit;
    if (action == TrayAction::kShow) callback = &show;
    if (action == TrayAction::kCheckUpdates) callback = &check;
    // Calling an empty std::function throws, so a callback the caller left out is skipped.
    if (*callback) (*callback)();
  };
}

class SessionDesktopBus final : public DesktopBus {
 public:
  SessionDesktopBus(dbus::PrivateConnection conn, DesktopBusOptions options)
      : conn_(std::move(conn)),
        onColorScheme_(std::move(options.onColorScheme)),
        onDesktopLook_(std::move(options.onDesktopLook)),
        iconName_(options.iconName),
        item_(conn_.get(), options.icon, options.iconName, options.iconThemePath, options.onShow),
        menu_(conn_.get(), std::move(options.labels), menuActions(options)) {}

  // Also cleans up after a start() that failed halfway, so each step allows for its part not being
  // there. The thread must be joined before the filter, the pipe or any member it uses goes away.
  ~SessionDesktopBus() override {
    if (thread_.joinable()) {
      thread_.request_stop();
      // The stop request alone does not interrupt poll, which has no timeout; the byte in the pipe
      // does.
      poke(this);
      thread_.join();
    }
    // The connection outlives this body, so both hooks go before the pipe is closed: a late poke
    // would write to a descriptor number that may by then belong to something else.
    dbus_connection_set_dispatch_status_function(conn_.get(), nullptr, nullptr, nullptr);
    dbus_connection_set_wakeup_main_function(conn_.get(), nullptr, nullptr, nullptr);
    if (filtering_) dbus_connection_remove_filter(conn_.get(), &onBusMessage, this);
    for (int fd : wake_) {
      if (fd >= 0) ::close(fd);
    }
  }

  absl::Status start() {
    DBusConnection* conn = conn_.get();
    if (!dbus_connection_add_filter(conn, &onBusMessage, this, nullptr)) {
      return absl::ResourceExhaustedError("D-Bus: out of memory");
    }
    filtering_ = true;
    // Following changes before the first read leaves no moment in which one could be missed.
    for (const char* ns :
         {dbus::kAppearanceNamespace, dbus::kInterfaceNamespace, dbus::kWindowManagerNamespace}) {
      std::string rule =
          absl::StrCat("type='signal',sender='", dbus::kSettingsPortalName, "',interface='",
                       dbus::kSettingsInterface, "',member='SettingChanged',path='",
                       dbus::kSettingsPortalPath, "',arg0='", ns, "'");
      if (absl::Status st = dbus::addMatch(conn, rule); !st.ok()) return st;
    }
    colorScheme_ = dbus::readColorScheme(conn);
    look_ = {.textScalingFactor = dbus::readTextScaling(conn),
             .buttonLayout = dbus::readButtonLayout(conn)};
    if (absl::Status st = menu_.start(); !st.ok()) return st;
    if (absl::Status st = item_.start(); !st.ok()) return st;
    int fd = -1;
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0 || !dbus_connection_get_unix_fd(conn, &fd)) {
      return absl::UnavailableError("D-Bus: cannot wait on the connection");
    }
    // Messages a blocking call on another thread read, and messages queued to go out, wake the
    // thread; otherwise it sleeps until the bus speaks (no timer: an idle program stays idle).
    dbus_connection_set_dispatch_status_function(
        conn,
        [](DBusConnection*, DBusDispatchStatus status, void* self) {
          if (status == DBUS_DISPATCH_DATA_REMAINS) poke(self);
        },
        this, nullptr);
    dbus_connection_set_wakeup_main_function(conn, &poke, this, nullptr);
    thread_ = std::jthread([this, conn, fd](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        while (dbus_connection_dispatch(conn) == DBUS_DISPATCH_DATA_REMAINS) {
        }
        // Ends too when the bus goes away: nothing more can come.
        if (!dbus_connection_get_is_connected(conn)) return;
        const auto out =
            static_cast<short>(dbus_connection_has_messages_to_send(conn) ? POLLOUT : 0);
        pollfd fds[2] = {{fd, static_cast<short>(POLLIN | out), 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) {
          char drain[64];
          while (::read(wake_[0], drain, sizeof drain) > 0) {
          }
        }
        dbus_connection_read_write(conn, 0);
      }
    });
    return absl::OkStatus();
  }

  bool statusItemShown() const override { return item_.shown(); }

  absl::Status setMenuLabels(TrayMenuLabels labels) override {
    return menu_.setLabels(std::move(labels));
  }

  bool notificationsAvailable() const override {
    return dbus::nameHasOwner(conn_.get(), kNotificationsName, kNameQueryTimeoutMs);
  }

  absl::Status notify(const std::string& summary, const std::string& body) override {
    // Checked up front because libdbus treats appending text that is not UTF-8 as a programming
    // error, not as a failure it reports. Both the check and the message see the text up to its
    // first NUL.
    if (!dbus_validate_utf8(summary.c_str(), nullptr) ||
        !dbus_validate_utf8(body.c_str(), nullptr)) {
      return absl::InvalidArgumentError("notification: the text is not UTF-8");
    }
    dbus::MessagePtr msg(dbus_message_new_method_call(kNotificationsName, kNotificationsPath,
                                                      kNotificationsName, "Notify"));
    if (!msg) return absl::ResourceExhaustedError("D-Bus: out of memory");
    // The appends below must keep the order of Notify's signature, susssasa{sv}i.
    DBusMessageIter it, actions, hints;
    dbus_message_iter_init_append(msg.get(), &it);
    dbus::appendString(&it, "mirkle");  // app_name
    // Zero asks for a new notification instead of replacing an earlier one.
    dbus_uint32_t replacesId = 0;
    dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &replacesId);
    dbus::appendString(&it, iconName_.c_str());  // app_icon
    dbus::appendString(&it, summary.c_str());
    dbus::appendString(&it, body.c_str());
    // No actions and no hints, but both arrays must still be opened and closed to be present in
    // the message.
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &actions);
    dbus_message_iter_close_container(&it, &actions);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &hints);
    dbus_message_iter_close_container(&it, &hints);
    dbus_int32_t expireTimeout = -1;  // the service's own default
    dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &expireTimeout);
    return dbus::call(conn_.get(), std::move(msg), kNotifyTimeoutMs).status();
  }

  std::optional<bool> colorScheme() const override {
    std::lock_guard lock(mu_);
    return colorScheme_;
  }

  DesktopLook desktopLook() const override {
    std::lock_guard lock(mu_);
    return look_;
  }

 private:
  // Wakes the dispatch thread; any thread, and from libdbus's own callbacks (no call into it).
  static void poke(void* self) {
    const char one = 1;
    // The result does not matter: if the pipe is full, the bytes in it already wake the thread.
    [[maybe_unused]] ssize_t n = ::write(static_cast<SessionDesktopBus*>(self)->wake_[1], &one, 1);
  }

  static DBusHandlerResult onBusMessage(DBusConnection*, DBusMessage* msg, void* self) {
    // The signature test is what lets settingChanged read two strings and a variant unchecked.
    // Anything else is passed on to the connection's other handlers.
    if (!dbus_message_is_signal(msg, dbus::kSettingsInterface, "SettingChanged") ||
        !dbus_message_has_path(msg, dbus::kSettingsPortalPath) ||
        !dbus_message_has_signature(msg, "ssv")) {
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    static_cast<SessionDesktopBus*>(self)->settingChanged(msg);
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  void settingChanged(DBusMessage* msg) {
    DBusMessageIter it;
    dbus_message_iter_init(msg, &it);
    const char* ns = nullptr;
    const char* key = nullptr;
    dbus_message_iter_get_basic(&it, &ns);
    dbus_message_iter_next(&it);
    dbus_message_iter_get_basic(&it, &key);
    dbus_message_iter_next(&it);
    if (lookChanged(ns, key, &it)) return;
    if (std::string_view(ns) != dbus::kAppearanceNamespace ||
        std::string_view(key) != dbus::kColorSchemeKey) {
      return;
    }
    absl::StatusOr<std::optional<bool>> scheme = dbus::decodeColorScheme(&it);
    if (!scheme.ok()) return;
    {
      std::lock_guard lock(mu_);
      colorScheme_ = *scheme;
    }
    if (onColorScheme_) onColorScheme_(*scheme);
  }

  // A change of the text scaling or the button layout; false for any other setting.
  bool lookChanged(std::string_view ns, std::string_view key, DBusMessageIter* value) {
    DesktopLook look;
    {
      std::lock_guard lock(mu_);
      if (ns == dbus::kInterfaceNamespace && key == dbus::kTextScalingKey) {
        look_.textScalingFactor = dbus::decodeTextScaling(value);
      } else if (ns == dbus::kWindowManagerNamespace && key == dbus::kButtonLayoutKey) {
        look_.buttonLayout = dbus::decodeButtonLayout(value);
      } else {
        return false;
      }
      look = look_;
    }
    if (onDesktopLook_) onDesktopLook_(look);
    return true;
  }

  dbus::PrivateConnection conn_;
  std::function<void(std::optional<bool>)> onColorScheme_;
  std::function<void(DesktopLook)> onDesktopLook_;
  const std::string iconName_;
  StatusNotifierItem item_;
  DbusMenu menu_;
  bool filtering_ = false;
  // A std::mutex, which ThreadSanitizer sees through; the system's abseil is not built for it.
  mutable std::mutex mu_;
  std::optional<bool> colorScheme_;
  DesktopLook look_;
  int wake_[2] = {-1, -1};  // the dispatch thread's wake-up pipe
  std::jthread thread_;
};

}  // namespace

absl::StatusOr<std::unique_ptr<DesktopBus>> DesktopBus::start(DesktopBusOptions options,
                                                              const std::string& busAddress) {
  if (absl::Status st = DbusMenu::checkLabels(options.labels); !st.ok()) return st;
  if (absl::Status st = checkIcon(options.icon); !st.ok()) return st;
  // libdbus keeps the session bus's address of its first connection for the life of the
  // process, and without one it would launch a bus of its own: the bus the environment names
  // now, else the user's bus in the runtime folder, else none.
  std::string address = busAddress;
  const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (address.empty() && env && *env) address = env;
  if (address.empty() && runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    // With XDG_RUNTIME_DIR=/run/user/1000 and a socket there, the address becomes
    // unix:path=/run/user/1000/bus. Escaping keeps characters with a meaning in addresses literal,
    // a space becoming %20.
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      if (char* escaped = dbus_address_escape_value(socket.c_str())) {
        address = std::string("unix:path=") + escaped;
        dbus_free(escaped);
      }
    }
  }
  if (address.empty()) return absl::UnavailableError("D-Bus: no session bus");
  absl::StatusOr<dbus::PrivateConnection> conn = dbus::openPrivateBus(address);
  if (!conn.ok()) return conn.status();
  auto bus = std::make_unique<SessionDesktopBus>(*std::move(conn), std::move(options));
  // On failure the destructor undoes whatever start() had already set up.
  if (absl::Status st = bus->start(); !st.ok()) return st;
  return bus;
}

}  // namespace mirkle::platform
