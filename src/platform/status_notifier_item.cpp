/*
 * Puts a tray icon on the desktop through the StatusNotifierItem D-Bus protocol. start() exports
 * the item's object, then adds a filter and a match rule for the watcher's name, and last
 * registers with the watcher without waiting. From then on the connection's dispatch drives
 * everything: onBusMessage follows the watcher coming and going and picks out the reply to the
 * registration, while onCall passes method calls to answer(). The filter and the registration
 * share registerSerial_ and shown_, which tell which reply is awaited and whether a watcher has
 * accepted the item.
 */
#include "platform/status_notifier_item.h"

#include <string>
#include <string_view>
#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "platform/dbus_bus.h"

namespace mirkle::platform {
namespace {

// The registration carries only the connection's bus name, so a host has to find the item at this
// conventional path.
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";

// Introspection text for the methods answer() handles; the argument types here must stay in step
// with the signatures checked there, such as "is" for Scroll.
constexpr char kMembers[] =
    "  <method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "  <method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "  <method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "  <method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>\n";

// Moves alpha from the end of each pixel to the front, the byte order IconPixmap uses: 10, 20, 30,
// 255 becomes 255, 10, 20, 30. The loop condition stops before an incomplete last pixel, whose
// bytes stay zero, and empty input gives empty output.
std::vector<uint8_t> rgbaToArgb(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> argb(rgba.size());
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    argb[i] = rgba[i + 3];
    argb[i + 1] = rgba[i];
    argb[i + 2] = rgba[i + 1];
    argb[i + 3] = rgba[i + 2];
  }
  return argb;
}

// The lambda keeps the pointer, not a copy of the text, so `value` must outlive the property; the
// callers here pass string literals.
dbus::Property text(const char* name, const char* value) {
  return {name, "s", [value](DBusMessageIter* it) { dbus::appendString(it, value); }};
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(DBusConnection* conn, const TrayIcon& icon,
                                       std::string iconName, std::string iconThemePath,
                                       std::function<void()> onActivate)
    : conn_(conn),
      argb_(rgbaToArgb(icon.rgba)),
      iconWidth_(icon.width),
      iconHeight_(icon.height),
      iconName_(std::move(iconName)),
      iconThemePath_(std::move(iconThemePath)),
      onActivate_(std::move(onActivate)) {
  // Each entry pairs a name and D-Bus signature with a writer that runs when the property is asked
  // for. Several writers capture `this`, so the item must stay at one address for as long as the
  // table is in use.
  properties_ = {
      text("Category", "ApplicationStatus"),
      text("Id", "mirkle"),
      text("Title", "mirkle"),
      text("Status", "Active"),
      {"IconName", "s", [this](DBusMessageIter* it) { dbus::appendString(it, iconName_.c_str()); }},
      {"IconThemePath", "s",
       [this](DBusMessageIter* it) { dbus::appendString(it, iconThemePath_.c_str()); }},
      {"IconPixmap", "a(iiay)",
       [this](DBusMessageIter* it) {
         DBusMessageIter arr, st, bytes;
         dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(iiay)", &arr);
         // Without pixels the array is still opened and closed, giving a valid empty list rather
         // than a zero-length picture. Containers close in the reverse order of opening, as
         // libdbus requires.
         if (!argb_.empty()) {
           dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &st);
           dbus_int32_t w = iconWidth_, h = iconHeight_;
           dbus_message_iter_append_basic(&st, DBUS_TYPE_INT32, &w);
           dbus_message_iter_append_basic(&st, DBUS_TYPE_INT32, &h);
           dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "y", &bytes);
           const uint8_t* data = argb_.data();
           // libdbus takes the address of the data pointer here, not the pointer itself, and
           // counts elements, which for bytes equals the size.
           dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data,
                                                static_cast<int>(argb_.size()));
           dbus_message_iter_close_container(&st, &bytes);
           dbus_message_iter_close_container(&arr, &st);
         }
         dbus_message_iter_close_container(it, &arr);
       }},
      {"ItemIsMenu", "b",
       [](DBusMessageIter* it) {
         // dbus_bool_t is 32 bits wide and libdbus reads all of it through the pointer, so a C++
         // bool would not do.
         dbus_bool_t no = false;
         dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &no);
       }},
      {"Menu", "o",
       [](DBusMessageIter* it) {
         const char* path = kMenuPath;
         dbus_message_iter_append_basic(it, DBUS_TYPE_OBJECT_PATH, &path);
       }},
  };
}

// Both registrations hold a raw `this`, so they must be gone before the members are. The flags
// limit the undoing to what start() achieved, since it can fail halfway.
StatusNotifierItem::~StatusNotifierItem() {
  if (filtering_) dbus_connection_remove_filter(conn_, &StatusNotifierItem::onBusMessage, this);
  if (exported_) dbus_connection_unregister_object_path(conn_, kItemPath);
}

absl::Status StatusNotifierItem::start() {
  // The flags are set right after each step succeeds, so an early return leaves the destructor
  // knowing exactly what to take back.
  if (absl::Status st = dbus::exportObject(conn_, kItemPath, &StatusNotifierItem::onCall, this);
      !st.ok()) {
    return st;
  }
  exported_ = true;
  if (!dbus_connection_add_filter(conn_, &StatusNotifierItem::onBusMessage, this, nullptr)) {
    return absl::ResourceExhaustedError("D-Bus: out of memory");
  }
  filtering_ = true;
  // Watching the name before registering leaves no moment in which a watcher could appear
  // unseen.
  std::string rule =
      absl::StrCat("type='signal',sender='" DBUS_SERVICE_DBUS "',interface='" DBUS_INTERFACE_DBUS
                   "',member='NameOwnerChanged',arg0='",
                   kWatcherName, "'");
  if (absl::Status st = dbus::addMatch(conn_, rule); !st.ok()) return st;
  // The outcome is not part of the returned status: start() succeeds with no watcher on the bus,
  // and a later NameOwnerChanged triggers the registration again.
  registerWithWatcher();
  return absl::OkStatus();
}

// Asynchronous: a watcher may look at the item before it answers, and the dispatch thread has
// to be free to reply.
void StatusNotifierItem::registerWithWatcher() {
  // Forgetting the old serial first means a late reply to an earlier registration no longer
  // matches and cannot mark the item as shown.
  shown_ = false;
  registerSerial_ = 0;
  dbus::MessagePtr msg(dbus_message_new_method_call(kWatcherName, kWatcherPath, kWatcherInterface,
                                                    "RegisterStatusNotifierItem"));
  const char* self = dbus_bus_get_unique_name(conn_);
  if (!msg || !self) return;
  // No watcher is started on our behalf: without a panel to show it, the item would be lost.
  dbus_message_set_auto_start(msg.get(), false);
  dbus_message_append_args(msg.get(), DBUS_TYPE_STRING, &self, DBUS_TYPE_INVALID);
  // Stores the serial that onBusMessage compares with incoming replies; until one matches, the
  // item counts as not shown.
  dbus_connection_send(conn_, msg.get(), &registerSerial_);
}

DBusHandlerResult StatusNotifierItem::onBusMessage(DBusConnection*, DBusMessage* msg, void* self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  if (dbus_message_is_signal(msg, DBUS_INTERFACE_LOCAL, "Disconnected")) {
    item->shown_ = false;
    // Passed on, because other users of the connection may need to learn of the disconnect as
    // well.
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  if (dbus_message_is_signal(msg, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
      dbus_message_has_sender(msg, DBUS_SERVICE_DBUS)) {
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    // The arguments are read before `name` is looked at: if they do not parse, the short circuit
    // keeps the null pointer out of string_view.
    if (!dbus_message_get_args(msg, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                               DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) ||
        std::string_view(name) != kWatcherName) {
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    // An empty new owner means the name was given up. A change from "" to ":1.9" registers the
    // item, and one from ":1.9" to "" marks it as not shown.
    if (newOwner[0] != '\0') {
      item->registerWithWatcher();  // a new watcher, or the old one restarted
    } else {
      item->shown_ = false;
      item->registerSerial_ = 0;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;  // other filters may follow the bus too
  }
  const int type = dbus_message_get_type(msg);
  // Zero is never a valid D-Bus serial, so it stands for no registration pending; without that
  // check a reply lacking a reply serial, which reads as 0, would match.
  if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
      item->registerSerial_ != 0 && dbus_message_get_reply_serial(msg) == item->registerSerial_) {
    item->shown_ = type == DBUS_MESSAGE_TYPE_METHOD_RETURN;
    // This reply belongs to the item alone, so it goes no further; replies with other serials fall
    // through to their own receivers.
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

DBusHandlerResult StatusNotifierItem::onCall(DBusConnection*, DBusMessage* msg, void* self) {
  if (dbus_message_get_type(msg) != DBUS_MESSAGE_TYPE_METHOD_CALL) {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  // answer() deals with unknown methods too, so a method call on this path is reported as handled
  // in every case.
  static_cast<StatusNotifierItem*>(self)->answer(msg);
  return DBUS_HANDLER_RESULT_HANDLED;
}

void StatusNotifierItem::answer(DBusMessage* msg) {
  // Each helper returns true once it has dealt with the message, so the item's own methods are
  // tried only after both decline.
  if (dbus::answerProperties(conn_, msg, kItemInterface, properties_) ||
      dbus::answerIntrospect(conn_, msg, kItemInterface, properties_, kMembers)) {
    return;
  }
  if (dbus::isCall(msg, kItemInterface, "Activate")) {
    if (!dbus::argsAre(conn_, msg, "ii")) return;
    // The reply goes out before the callback, so the host's answer does not depend on how long
    // onActivate_ takes. The two coordinates are checked for type but not used.
    dbus::replyEmpty(conn_, msg);
    if (onActivate_) onActivate_();
    return;
  }
  // The menu is how this item offers its actions; a middle click, a right click on a host that
  // draws no menu itself, or a scroll do nothing.
  for (auto [member, signature] : {std::pair{"SecondaryActivate", "ii"},
                                   std::pair{"ContextMenu", "ii"}, std::pair{"Scroll", "is"}}) {
    // Once the member matches, the search ends whether or not the arguments fit, so a known method
    // with wrong arguments never reaches the unknown-method error below.
    if (dbus::isCall(msg, kItemInterface, member)) {
      if (dbus::argsAre(conn_, msg, signature)) dbus::replyEmpty(conn_, msg);
      return;
    }
  }
  dbus::replyError(conn_, msg, DBUS_ERROR_UNKNOWN_METHOD,
                   absl::StrCat("no method ", dbus_message_get_member(msg), " on ", kItemPath));
}

}  // namespace mirkle::platform
