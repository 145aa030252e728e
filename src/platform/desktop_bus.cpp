#include "platform/desktop_bus.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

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
// How long the dispatch thread waits for traffic before it looks whether it is to stop: the
// most a destructor waits for it.
constexpr int kWakeMs = 100;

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
  return [show = options.onShow, check = options.onCheckUpdates,
          quit = options.onQuit](TrayAction action) {
    const std::function<void()>* callback = &quit;
    if (action == TrayAction::kShow) callback = &show;
    if (action == TrayAction::kCheckUpdates) callback = &check;
    if (*callback) (*callback)();
  };
}

class SessionDesktopBus final : public DesktopBus {
 public:
  SessionDesktopBus(dbus::PrivateConnection conn, DesktopBusOptions options)
      : conn_(std::move(conn)),
        onColorScheme_(std::move(options.onColorScheme)),
        iconName_(options.iconName),
        item_(conn_.get(), options.icon, options.iconName, options.iconThemePath, options.onShow),
        menu_(conn_.get(), std::move(options.labels), menuActions(options)) {}

  ~SessionDesktopBus() override {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
    if (filtering_) dbus_connection_remove_filter(conn_.get(), &onBusMessage, this);
  }

  absl::Status start() {
    DBusConnection* conn = conn_.get();
    if (!dbus_connection_add_filter(conn, &onBusMessage, this, nullptr)) {
      return absl::ResourceExhaustedError("D-Bus: out of memory");
    }
    filtering_ = true;
    // Following changes before the first read leaves no moment in which one could be missed.
    std::string rule =
        absl::StrCat("type='signal',sender='", dbus::kSettingsPortalName, "',interface='",
                     dbus::kSettingsInterface, "',member='SettingChanged',path='",
                     dbus::kSettingsPortalPath, "',arg0='", dbus::kAppearanceNamespace, "'");
    if (absl::Status st = dbus::addMatch(conn, rule); !st.ok()) return st;
    colorScheme_ = dbus::readColorScheme(conn);
    if (absl::Status st = menu_.start(); !st.ok()) return st;
    if (absl::Status st = item_.start(); !st.ok()) return st;
    thread_ = std::jthread([conn](std::stop_token stop) {
      // Ends too when the bus goes away: nothing more can come.
      while (!stop.stop_requested() && dbus_connection_read_write_dispatch(conn, kWakeMs)) {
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
    if (!dbus_validate_utf8(summary.c_str(), nullptr) ||
        !dbus_validate_utf8(body.c_str(), nullptr)) {
      return absl::InvalidArgumentError("notification: the text is not UTF-8");
    }
    dbus::MessagePtr msg(dbus_message_new_method_call(kNotificationsName, kNotificationsPath,
                                                      kNotificationsName, "Notify"));
    if (!msg) return absl::ResourceExhaustedError("D-Bus: out of memory");
    DBusMessageIter it, actions, hints;
    dbus_message_iter_init_append(msg.get(), &it);
    dbus::appendString(&it, "mirkle");  // app_name
    dbus_uint32_t replacesId = 0;
    dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &replacesId);
    dbus::appendString(&it, iconName_.c_str());  // app_icon
    dbus::appendString(&it, summary.c_str());
    dbus::appendString(&it, body.c_str());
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

 private:
  static DBusHandlerResult onBusMessage(DBusConnection*, DBusMessage* msg, void* self) {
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

  dbus::PrivateConnection conn_;
  std::function<void(std::optional<bool>)> onColorScheme_;
  const std::string iconName_;
  StatusNotifierItem item_;
  DbusMenu menu_;
  bool filtering_ = false;
  // A std::mutex, which ThreadSanitizer sees through; the system's abseil is not built for it.
  mutable std::mutex mu_;
  std::optional<bool> colorScheme_;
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
  if (absl::Status st = bus->start(); !st.ok()) return st;
  return bus;
}

}  // namespace mirkle::platform
