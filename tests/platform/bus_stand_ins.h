#pragma once

// Stand-ins for the desktop's session-bus services on a private bus (a status-icon watcher, a
// notification server, a settings portal) and a host that calls the status icon and its menu as
// a panel does.

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dbus_bus.h"
#include "platform/dbus_render.h"

namespace mirkle::test_support {

namespace dbus = platform::dbus;

inline constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
inline constexpr char kItemPath[] = "/StatusNotifierItem";
inline constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
inline constexpr char kMenuPath[] = "/MenuBar";
inline constexpr char kMenuInterface[] = "com.canonical.dbusmenu";
inline constexpr auto kPatience = std::chrono::seconds(10);

// Polls `done` until it holds or the patience runs out; a deadlock then fails by name.
inline bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Call arguments, written in order by put(): int → i, unsigned → u, text → s, a list of texts
// → as, a list of ints → ai, V → a variant holding an int, a list of Ev → a(isvu).
struct V {
  dbus_int32_t value;
};
struct Ev {
  dbus_int32_t id;
  const char* event;
};
inline void put(DBusMessageIter* it, dbus_int32_t v) {
  dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &v);
}
inline void put(DBusMessageIter* it, dbus_uint32_t v) {
  dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &v);
}
inline void put(DBusMessageIter* it, const char* s) {
  dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
}
inline void put(DBusMessageIter* it, V v) {
  DBusMessageIter var;
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "i", &var);
  put(&var, v.value);
  dbus_message_iter_close_container(it, &var);
}
inline void put(DBusMessageIter* it, const std::vector<const char*>& strings) {
  DBusMessageIter arr;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "s", &arr);
  for (const char* s : strings) put(&arr, s);
  dbus_message_iter_close_container(it, &arr);
}
inline void put(DBusMessageIter* it, const std::vector<dbus_int32_t>& ints) {
  DBusMessageIter arr;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "i", &arr);
  for (dbus_int32_t i : ints) put(&arr, i);
  dbus_message_iter_close_container(it, &arr);
}
inline void put(DBusMessageIter* it, const std::vector<Ev>& events) {
  DBusMessageIter arr, st;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(isvu)", &arr);
  for (const Ev& e : events) {
    dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &st);
    put(&st, e.id);
    put(&st, e.event);
    put(&st, V{0});
    put(&st, dbus_uint32_t{0});
    dbus_message_iter_close_container(&arr, &st);
  }
  dbus_message_iter_close_container(it, &arr);
}

using Args = std::function<void(DBusMessageIter*)>;
template <typename... A>
Args args(A... a) {
  return [=]([[maybe_unused]] DBusMessageIter* it) { (put(it, a), ...); };
}

// A connection of the test's own that owns `name` and answers calls on a thread: `handle`
// gets each message, with the connection to reply on.
class Service {
 public:
  using Handler = std::function<void(DBusConnection*, DBusMessage*)>;
  Service(const std::string& address, const char* name, Handler handle)
      : handle_(std::move(handle)) {
    auto conn = dbus::openPrivateBus(address);
    DBusError err;
    dbus_error_init(&err);
    if (!conn.ok() || dbus_bus_request_name(conn->get(), name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) !=
                          DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      ADD_FAILURE() << name << ": "
                    << (!conn.ok()    ? conn.status().ToString()
                        : err.message ? err.message
                                      : "the name is taken");
      dbus_error_free(&err);
      return;
    }
    conn_ = *std::move(conn);
    thread_ = std::thread([this] {
      while (!stop_ && dbus_connection_read_write(conn_.get(), 50)) {
        while (dbus::MessagePtr msg{dbus_connection_pop_message(conn_.get())}) {
          handle_(conn_.get(), msg.get());
        }
      }
    });
  }
  ~Service() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // Queues `msg`, from any thread; the service's thread writes it within its 50 ms turn. A
  // flush here would wait for that thread to let go of the connection, which it takes back at
  // once turn after turn, so a test thread could wait seconds for its turn.
  void send(DBusMessage* msg) { dbus_connection_send(conn_.get(), msg, nullptr); }

 private:
  Handler handle_;
  dbus::PrivateConnection conn_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

inline void reply(DBusConnection* conn, DBusMessage* call, const Args& fill = {}) {
  dbus::MessagePtr r(dbus_message_new_method_return(call));
  DBusMessageIter it;
  dbus_message_iter_init_append(r.get(), &it);
  if (fill) fill(&it);
  dbus_connection_send(conn, r.get(), nullptr);
  dbus_connection_flush(conn);
}

// The calls a stand-in service took, each as its rendered arguments.
class Recorder {
 public:
  void add(std::vector<std::string> call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::vector<std::string>> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::vector<std::string>> calls_;
};

inline std::vector<std::string> renderArgs(DBusMessage* msg) {
  std::vector<std::string> out;
  DBusMessageIter it;
  if (!dbus_message_iter_init(msg, &it)) return out;
  do {
    out.push_back(render(&it));
  } while (dbus_message_iter_next(&it));
  return out;
}

// The desktop's org.kde.StatusNotifierWatcher: records the names that register.
class FakeWatcher {
 public:
  explicit FakeWatcher(const std::string& address)
      : service_(address, kWatcherName, [this](DBusConnection* c, DBusMessage* m) {
          if (!dbus_message_is_method_call(m, kWatcherName, "RegisterStatusNotifierItem")) return;
          registered_.add(renderArgs(m));
          reply(c, m);
        }) {}

  // The names registered so far, in order.
  std::vector<std::string> registered() const {
    std::vector<std::string> names;
    for (const auto& call : registered_.calls()) names.push_back(call.empty() ? "" : call[0]);
    return names;
  }

 private:
  Recorder registered_;
  Service service_;  // last: its thread stops before the rest goes
};

class FakeNotifications {
 public:
  explicit FakeNotifications(const std::string& address)
      : service_(address, "org.freedesktop.Notifications",
                 [this](DBusConnection* c, DBusMessage* m) {
                   if (!dbus_message_is_method_call(m, "org.freedesktop.Notifications", "Notify")) {
                     return;
                   }
                   std::vector<std::string> call = renderArgs(m);
                   call.insert(call.begin(), dbus_message_get_signature(m));
                   calls_.add(std::move(call));
                   reply(c, m, args(dbus_uint32_t{7}));
                 }) {}
  // Per Notify: its signature, then its arguments.
  std::vector<std::vector<std::string>> calls() const { return calls_.calls(); }

 private:
  Recorder calls_;
  Service service_;
};

// The settings portal: answers Read for the colour scheme with `scheme` nested in two variants,
// as older portals do, and sends SettingChanged on request.
class FakeSettingsPortal {
 public:
  // Answers Read of each "namespace key" in `values` with the value its Args write (a variant),
  // and of any other with the portal's NotFound error.
  FakeSettingsPortal(const std::string& address, std::map<std::string, Args> values)
      : service_(address, "org.freedesktop.portal.Desktop",
                 [values = std::move(values)](DBusConnection* c, DBusMessage* m) {
                   if (!dbus_message_is_method_call(m, "org.freedesktop.portal.Settings", "Read")) {
                     return;
                   }
                   const char* ns = "";
                   const char* key = "";
                   dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key,
                                         DBUS_TYPE_INVALID);
                   auto it = values.find(std::string(ns) + " " + key);
                   if (it == values.end()) {
                     dbus::MessagePtr err(dbus_message_new_error(
                         m, "org.freedesktop.portal.Error.NotFound", "no such setting"));
                     dbus_connection_send(c, err.get(), nullptr);
                     dbus_connection_flush(c);
                     return;
                   }
                   reply(c, m, it->second);
                 }) {}
  // The colour scheme alone, nested in a second variant as older portals send it.
  FakeSettingsPortal(const std::string& address, dbus_uint32_t scheme)
      : FakeSettingsPortal(
            address, {{"org.freedesktop.appearance color-scheme", [scheme](DBusMessageIter* it) {
                         DBusMessageIter outer, inner;
                         dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "v", &outer);
                         dbus_message_iter_open_container(&outer, DBUS_TYPE_VARIANT, "u", &inner);
                         put(&inner, scheme);
                         dbus_message_iter_close_container(&outer, &inner);
                         dbus_message_iter_close_container(it, &outer);
                       }}}) {}

  // SettingChanged(ns, key, value) with `value` writing the variant.
  void changed(const char* ns, const char* key, const Args& value) {
    dbus::MessagePtr sig(dbus_message_new_signal(
        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged"));
    DBusMessageIter it;
    dbus_message_iter_init_append(sig.get(), &it);
    put(&it, ns);
    put(&it, key);
    value(&it);
    service_.send(sig.get());
  }

 private:
  Service service_;
};

inline Args stringVariant(std::string v) {
  return [v](DBusMessageIter* it) {
    DBusMessageIter var;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "s", &var);
    put(&var, v.c_str());
    dbus_message_iter_close_container(it, &var);
  };
}

inline Args doubleVariant(double v) {
  return [v](DBusMessageIter* it) {
    DBusMessageIter var;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "d", &var);
    dbus_message_iter_append_basic(&var, DBUS_TYPE_DOUBLE, &v);
    dbus_message_iter_close_container(it, &var);
  };
}

inline Args uintVariant(dbus_uint32_t v) {
  return [v](DBusMessageIter* it) {
    DBusMessageIter var;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "u", &var);
    put(&var, v);
    dbus_message_iter_close_container(it, &var);
  };
}

// What a panel does: calls the item and its menu, and watches for the menu's signals.
class Host {
 public:
  explicit Host(const std::string& address) {
    auto conn = dbus::openPrivateBus(address);
    if (!conn.ok()) {
      ADD_FAILURE() << conn.status();
      return;
    }
    conn_ = *std::move(conn);
    EXPECT_TRUE(
        dbus::addMatch(conn_.get(), "type='signal',interface='com.canonical.dbusmenu'").ok());
  }

  struct Answer {
    dbus::MessagePtr reply;  // null on an error
    std::string error;       // the error's name
  };
  Answer call(const std::string& dest, const char* path, const char* iface, const char* member,
              const Args& fill = {}) {
    dbus::MessagePtr msg(dbus_message_new_method_call(dest.c_str(), path, iface, member));
    DBusMessageIter it;
    dbus_message_iter_init_append(msg.get(), &it);
    if (fill) fill(&it);
    DBusError err;
    dbus_error_init(&err);
    Answer answer;
    answer.reply.reset(
        dbus_connection_send_with_reply_and_block(conn_.get(), msg.get(), 10'000, &err));
    if (dbus_error_is_set(&err)) answer.error = err.name;
    dbus_error_free(&err);
    return answer;
  }

  // The next signal `member` that arrives, or null once the patience runs out.
  dbus::MessagePtr nextSignal(const char* member) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      while (dbus::MessagePtr msg{dbus_connection_pop_message(conn_.get())}) {
        if (dbus_message_get_type(msg.get()) == DBUS_MESSAGE_TYPE_SIGNAL &&
            dbus_message_has_member(msg.get(), member)) {
          return msg;
        }
      }
      dbus_connection_read_write(conn_.get(), 50);
    }
    return nullptr;
  }

 private:
  dbus::PrivateConnection conn_;
};

}  // namespace mirkle::test_support
