/*
 * Serves a small tray menu over D-Bus and turns clicks on it into TrayAction callbacks. Once
 * start() has registered the object, onCall() hands each method call to answer(), which tries the
 * shared property and introspection helpers, then the menu's own methods, and otherwise replies
 * with an error. The handlers that send menu contents take a copy of the labels through current()
 * and build a fresh item list from it, so no item outlives its call. Labels and revision are the
 * state shared between threads: setLabels() changes both under the mutex, then signals hosts to
 * fetch the layout again.
 */
#include "platform/dbus_menu.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "platform/dbus_bus.h"

namespace mirkle::platform {
namespace {

constexpr char kMenuPath[] = "/MenuBar";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";
constexpr char kNodeSignature[] = "(ia{sv}av)";

// These ids go over the wire: hosts send them back in events and property requests. They name
// items and don't give their order, which menuItems() decides: the separator is 4 yet stands
// before Quit, which is 3.
constexpr dbus_int32_t kRootId = 0;
constexpr dbus_int32_t kShowId = 1;
constexpr dbus_int32_t kCheckUpdatesId = 2;
constexpr dbus_int32_t kQuitId = 3;
constexpr dbus_int32_t kSeparatorId = 4;

// A range check, so it holds only while the ids run without gaps from kRootId to kSeparatorId. An
// id added above 4 must move the upper bound, or events for that item are answered as unknown.
constexpr bool isItem(dbus_int32_t id) { return id >= kRootId && id <= kSeparatorId; }

// Introspection text that must agree with the code by hand: each method here needs its entry in
// the table in answer(), its "in" types must match the string given to argsAre(), and its "out"
// types must match what the handler appends.
constexpr char kMembers[] =
    "  <method name=\"GetLayout\"><arg name=\"parentId\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"recursionDepth\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"propertyNames\" type=\"as\" direction=\"in\"/>"
    "<arg name=\"revision\" type=\"u\" direction=\"out\"/>"
    "<arg name=\"layout\" type=\"(ia{sv}av)\" direction=\"out\"/></method>\n"
    "  <method name=\"GetGroupProperties\"><arg name=\"ids\" type=\"ai\" direction=\"in\"/>"
    "<arg name=\"propertyNames\" type=\"as\" direction=\"in\"/>"
    "<arg name=\"properties\" type=\"a(ia{sv})\" direction=\"out\"/></method>\n"
    "  <method name=\"GetProperty\"><arg name=\"id\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"value\" type=\"v\" direction=\"out\"/></method>\n"
    "  <method name=\"Event\"><arg name=\"id\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"eventId\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"data\" type=\"v\" direction=\"in\"/>"
    "<arg name=\"timestamp\" type=\"u\" direction=\"in\"/></method>\n"
    "  <method name=\"EventGroup\"><arg name=\"events\" type=\"a(isvu)\" direction=\"in\"/>"
    "<arg name=\"idErrors\" type=\"ai\" direction=\"out\"/></method>\n"
    "  <method name=\"AboutToShow\"><arg name=\"id\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"needUpdate\" type=\"b\" direction=\"out\"/></method>\n"
    "  <method name=\"AboutToShowGroup\"><arg name=\"ids\" type=\"ai\" direction=\"in\"/>"
    "<arg name=\"updatesNeeded\" type=\"ai\" direction=\"out\"/>"
    "<arg name=\"idErrors\" type=\"ai\" direction=\"out\"/></method>\n"
    "  <signal name=\"LayoutUpdated\"><arg name=\"revision\" type=\"u\"/>"
    "<arg name=\"parent\" type=\"i\"/></signal>\n";

// Every property of this menu is a string.
struct Item {
  dbus_int32_t id;
  // The keys are bare pointers that are not owned, which works because menuItems() fills them from
  // string literals. The values are owned copies.
  std::vector<std::pair<const char*, std::string>> properties;
};

// dbusmenu reads '_' as the mark of an access key; a label's own underscores are doubled.
std::string menuLabel(const std::string& label) {
  // Replaced text is not scanned again, so each underscore doubles exactly once: "Save_as" becomes
  // "Save__as". A label without underscores comes back unchanged.
  return absl::StrReplaceAll(label, {{"_", "__"}});
}

// The root first, then its children in order.
std::vector<Item> menuItems(const TrayMenuLabels& labels) {
  // The root has to stay first, since answerGetLayout() takes everything after the first element
  // as its children.
  return {
      {kRootId, {{"children-display", "submenu"}}},
      {kShowId, {{"label", menuLabel(labels.show)}}},
      {kCheckUpdatesId, {{"label", menuLabel(labels.checkUpdates)}}},
      {kSeparatorId, {{"type", "separator"}}},
      {kQuitId, {{"label", menuLabel(labels.quit)}}},
  };
}

// Returns a pointer into `items`, valid only while that vector lives unchanged; callers therefore
// keep the list in a local variable. An unknown id gives null.
const Item* findItem(const std::vector<Item>& items, dbus_int32_t id) {
  for (const Item& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// The root and the separator are valid items without an action, so they give nullopt here although
// isItem() accepts them.
std::optional<TrayAction> actionOf(dbus_int32_t id) {
  if (id == kShowId) return TrayAction::kShow;
  if (id == kCheckUpdatesId) return TrayAction::kCheckUpdates;
  if (id == kQuitId) return TrayAction::kQuit;
  return std::nullopt;
}

// The item's properties as a{sv}; only those in `names` unless it is empty.
void appendProperties(DBusMessageIter* it, const Item& item,
                      const std::vector<std::string>& names) {
  DBusMessageIter dict;
  // The array is opened and closed even when no property passes the filter, because the enclosing
  // signature requires an a{sv} in this place. Asking the separator for just "label", for example,
  // yields an empty dictionary.
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{sv}", &dict);
  for (const auto& [name, value] : item.properties) {
    if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end()) continue;
    dbus::appendDictEntry(&dict, name, "s",
                          [&](DBusMessageIter* v) { dbus::appendString(v, value.c_str()); });
  }
  dbus_message_iter_close_container(it, &dict);
}

// One (ia{sv}av) node with `children` as nodes of their own, themselves childless.
void appendNode(DBusMessageIter* it, const Item& item, const std::vector<std::string>& names,
                const std::vector<Item>& children) {
  DBusMessageIter node, kids;
  // For a struct libdbus wants a null signature; the member types follow from what is appended, so
  // id, properties and children must go in this order to give (ia{sv}av).
  dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &node);
  dbus_message_iter_append_basic(&node, DBUS_TYPE_INT32, &item.id);
  appendProperties(&node, item, names);
  dbus_message_iter_open_container(&node, DBUS_TYPE_ARRAY, "v", &kids);
  for (const Item& child : children) {
    // D-Bus signatures cannot be recursive, so each child travels inside a variant that carries
    // its own node signature. The nested call passes no children, which ends the recursion after
    // one level.
    dbus::appendVariant(&kids, kNodeSignature,
                        [&](DBusMessageIter* v) { appendNode(v, child, names, {}); });
  }
  // Containers close from the inside out: libdbus does not allow the node to be closed while its
  // child array is still open.
  dbus_message_iter_close_container(&node, &kids);
  dbus_message_iter_close_container(it, &node);
}

// Expects the iterator to stand on an array of strings and leaves it there, since only the inner
// iterator moves. An empty array has no string at its start, so the loop ends at once.
std::vector<std::string> readStrings(DBusMessageIter* array) {
  std::vector<std::string> out;
  DBusMessageIter it;
  dbus_message_iter_recurse(array, &it);
  for (; dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING; dbus_message_iter_next(&it)) {
    const char* s = nullptr;
    dbus_message_iter_get_basic(&it, &s);
    // libdbus hands out a pointer into the message, so the text is copied to outlive it.
    out.emplace_back(s);
  }
  return out;
}

std::vector<dbus_int32_t> readInts(DBusMessageIter* array) {
  DBusMessageIter it;
  dbus_message_iter_recurse(array, &it);
  const dbus_int32_t* data = nullptr;
  int n = 0;
  // An empty array reports no INT32 element; `data` then stays null and `n` zero, which makes an
  // empty vector. Otherwise the block belongs to the message and is copied on return.
  if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_INT32) {
    dbus_message_iter_get_fixed_array(&it, &data, &n);
  }
  return std::vector<dbus_int32_t>(data, data + n);
}

void appendInts(DBusMessageIter* it, const std::vector<dbus_int32_t>& ints) {
  DBusMessageIter arr;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "i", &arr);
  const dbus_int32_t* data = ints.data();
  // libdbus takes the address of a pointer to the values, not the pointer itself, hence the local
  // `data`.
  dbus_message_iter_append_fixed_array(&arr, DBUS_TYPE_INT32, &data, static_cast<int>(ints.size()));
  dbus_message_iter_close_container(it, &arr);
}

void replyUnknownItem(DBusConnection* conn, DBusMessage* msg, dbus_int32_t id) {
  dbus::replyError(conn, msg, DBUS_ERROR_INVALID_ARGS, absl::StrCat("no menu item ", id));
}

}  // namespace

// Only stores its arguments and fills the property table; nothing is reachable on the bus before
// start(). The connection is kept as a plain pointer and used again in the destructor, so it must
// outlive this object.
DbusMenu::DbusMenu(DBusConnection* conn, TrayMenuLabels labels,
                   std::function<void(TrayAction)> onAction)
    : conn_(conn), onAction_(std::move(onAction)), labels_(std::move(labels)) {
  // The getter captures the pointer and not the text, so `value` must live as long as properties_.
  // String literals do.
  auto text = [](const char* name, const char* value) {
    return dbus::Property{name, "s",
                          [value](DBusMessageIter* it) { dbus::appendString(it, value); }};
  };
  properties_ = {
      {"Version", "u",
       [](DBusMessageIter* it) {
         dbus_uint32_t version = 3;
         dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &version);
       }},
      text("TextDirection", "ltr"),
      text("Status", "normal"),
      {"IconThemePath", "as",
       [](DBusMessageIter* it) {
         DBusMessageIter arr;
         dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "s", &arr);
         dbus_message_iter_close_container(it, &arr);
       }},
  };
}

DbusMenu::~DbusMenu() {
  // The registration holds a raw pointer to this object, so it must be gone before the memory is.
  // Without a successful start() there is nothing to take back.
  if (exported_) dbus_connection_unregister_object_path(conn_, kMenuPath);
}

absl::Status DbusMenu::checkLabels(const TrayMenuLabels& labels) {
  for (const std::string* label : {&labels.show, &labels.checkUpdates, &labels.quit}) {
    // Checked before the labels are used because libdbus requires UTF-8 in strings, and the
    // handlers append labels without a check of their own. An empty label passes.
    if (!dbus_validate_utf8(label->c_str(), nullptr)) {
      return absl::InvalidArgumentError("status icon menu: a label is not UTF-8");
    }
  }
  return absl::OkStatus();
}

absl::Status DbusMenu::start() {
  if (absl::Status st = dbus::exportObject(conn_, kMenuPath, &DbusMenu::onCall, this); !st.ok()) {
    return st;
  }
  // Set only after a successful export, since the destructor relies on it to decide whether to
  // unregister.
  exported_ = true;
  return absl::OkStatus();
}

absl::Status DbusMenu::setLabels(TrayMenuLabels labels) {
  if (absl::Status st = checkLabels(labels); !st.ok()) return st;
  dbus_uint32_t revision;
  {
    // Labels and revision change under one lock, so current() can't pair new labels with an old
    // number. The first call moves the revision from 1 to 2. The local copy lets the signal be
    // built and sent after the lock is released.
    std::lock_guard lock(mu_);
    labels_ = std::move(labels);
    revision = ++revision_;
  }
  dbus::MessagePtr signal(dbus_message_new_signal(kMenuPath, kMenuInterface, "LayoutUpdated"));
  // Naming the root as the changed parent covers the whole menu. If the signal can't be built or
  // sent, the caller gets an error, but the new labels and revision stay in force.
  dbus_int32_t parent = kRootId;
  if (!signal ||
      !dbus_message_append_args(signal.get(), DBUS_TYPE_UINT32, &revision, DBUS_TYPE_INT32, &parent,
                                DBUS_TYPE_INVALID) ||
      !dbus_connection_send(conn_, signal.get(), nullptr)) {
    return absl::ResourceExhaustedError("D-Bus: out of memory");
  }
  return absl::OkStatus();
}

std::pair<TrayMenuLabels, dbus_uint32_t> DbusMenu::current() const {
  // The guard lives until the returned pair has been copied, so callers work on their own snapshot
  // without holding the lock.
  std::lock_guard lock(mu_);
  return {labels_, revision_};
}

// Static because libdbus takes a plain function pointer; `self` is the object that start() passed
// along. Messages other than method calls are left to other handlers.
DBusHandlerResult DbusMenu::onCall(DBusConnection*, DBusMessage* msg, void* self) {
  if (dbus_message_get_type(msg) != DBUS_MESSAGE_TYPE_METHOD_CALL) {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  static_cast<DbusMenu*>(self)->answer(msg);
  return DBUS_HANDLER_RESULT_HANDLED;
}

void DbusMenu::answer(DBusMessage* msg) {
  if (dbus::answerProperties(conn_, msg, kMenuInterface, properties_) ||
      dbus::answerIntrospect(conn_, msg, kMenuInterface, properties_, kMembers)) {
    return;
  }
  const std::pair<const char*, void (DbusMenu::*)(DBusMessage*)> methods[] = {
      {"GetLayout", &DbusMenu::answerGetLayout},
      {"GetGroupProperties", &DbusMenu::answerGetGroupProperties},
      {"GetProperty", &DbusMenu::answerGetProperty},
      {"Event", &DbusMenu::answerEvent},
      {"EventGroup", &DbusMenu::answerEventGroup},
      {"AboutToShow", &DbusMenu::answerAboutToShow},
      {"AboutToShowGroup", &DbusMenu::answerAboutToShowGroup},
  };
  // The first match wins and ends the call, so the error below is reached only when no entry fits.
  for (const auto& [member, method] : methods) {
    if (dbus::isCall(msg, kMenuInterface, member)) {
      (this->*method)(msg);
      return;
    }
  }
  dbus::replyError(conn_, msg, DBUS_ERROR_UNKNOWN_METHOD,
                   absl::StrCat("no method ", dbus_message_get_member(msg), " on ", kMenuPath));
}

void DbusMenu::answerGetLayout(DBusMessage* msg) {
  // The signature is checked before any argument is read, since dbus_message_iter_get_basic()
  // writes whatever type it finds into the given variable. The other handlers keep the same order.
  if (!dbus::argsAre(conn_, msg, "iias")) return;
  DBusMessageIter args;
  dbus_message_iter_init(msg, &args);
  dbus_int32_t parentId = 0, depth = 0;
  dbus_message_iter_get_basic(&args, &parentId);
  dbus_message_iter_next(&args);
  dbus_message_iter_get_basic(&args, &depth);
  dbus_message_iter_next(&args);
  std::vector<std::string> names = readStrings(&args);

  // One snapshot supplies both values, so the revision sent is the one that belongs to these
  // labels.
  auto [labels, revision] = current();
  std::vector<Item> items = menuItems(labels);
  const Item* parent = findItem(items, parentId);
  if (!parent) return replyUnknownItem(conn_, msg, parentId);
  // Only the root has children; a depth of 0 asks for the node alone.
  std::vector<Item> children;
  // Any depth other than 0 gives the same result, including the -1 by which dbusmenu hosts ask for
  // all levels, because the children have none of their own. For root and depth 1 the reply holds
  // items 1, 2, 4 and 3.
  if (parentId == kRootId && depth != 0) children.assign(items.begin() + 1, items.end());

  dbus::MessagePtr reply(dbus_message_new_method_return(msg));
  if (!reply) return;
  DBusMessageIter it;
  dbus_message_iter_init_append(reply.get(), &it);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &revision);
  appendNode(&it, *parent, names, children);
  dbus_connection_send(conn_, reply.get(), nullptr);
}

void DbusMenu::answerGetGroupProperties(DBusMessage* msg) {
  if (!dbus::argsAre(conn_, msg, "aias")) return;
  DBusMessageIter args;
  dbus_message_iter_init(msg, &args);
  std::vector<dbus_int32_t> ids = readInts(&args);
  // readInts() moved only its own inner iterator, so `args` still stands on the id array and one
  // step reaches the names.
  dbus_message_iter_next(&args);
  std::vector<std::string> names = readStrings(&args);
  std::vector<Item> items = menuItems(current().first);
  dbus::MessagePtr reply(dbus_message_new_method_return(msg));
  if (!reply) return;
  DBusMessageIter it, arr, entry;
  dbus_message_iter_init_append(reply.get(), &it);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(ia{sv})", &arr);
  // No ids asks for every item; unknown ids are left out.
  for (const Item& item : items) {
    // Walking the items rather than the ids gives menu order and drops repeats: ids 3, 1, 3, 9
    // produce entries for 1 and then 3.
    if (!ids.empty() && std::find(ids.begin(), ids.end(), item.id) == ids.end()) continue;
    dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &item.id);
    appendProperties(&entry, item, names);
    dbus_message_iter_close_container(&arr, &entry);
  }
  dbus_message_iter_close_container(&it, &arr);
  dbus_connection_send(conn_, reply.get(), nullptr);
}

void DbusMenu::answerGetProperty(DBusMessage* msg) {
  if (!dbus::argsAre(conn_, msg, "is")) return;
  dbus_int32_t id = 0;
  const char* name = nullptr;
  // `name` points into the message and must not be freed; it stays valid while `msg` does.
  dbus_message_get_args(msg, nullptr, DBUS_TYPE_INT32, &id, DBUS_TYPE_STRING, &name,
                        DBUS_TYPE_INVALID);
  std::vector<Item> items = menuItems(current().first);
  const Item* item = findItem(items, id);
  if (!item) return replyUnknownItem(conn_, msg, id);
  for (const auto& [key, value] : item->properties) {
    // The string_view makes this compare characters; two plain char pointers would compare
    // addresses.
    if (std::string_view(key) != name) continue;
    dbus::MessagePtr reply(dbus_message_new_method_return(msg));
    if (!reply) return;
    DBusMessageIter it;
    dbus_message_iter_init_append(reply.get(), &it);
    dbus::appendVariant(&it, "s",
                        [&](DBusMessageIter* v) { dbus::appendString(v, value.c_str()); });
    dbus_connection_send(conn_, reply.get(), nullptr);
    return;
  }
  // Reached when the item exists but lacks the property, such as "label" on the separator.
  dbus::replyError(conn_, msg, DBUS_ERROR_INVALID_ARGS,
                   absl::StrCat("menu item ", id, " has no property ", name));
}

void DbusMenu::answerEvent(DBusMessage* msg) {
  if (!dbus::argsAre(conn_, msg, "isvu")) return;
  DBusMessageIter args;
  dbus_message_iter_init(msg, &args);
  dbus_int32_t id = 0;
  const char* eventId = nullptr;
  dbus_message_iter_get_basic(&args, &id);
  dbus_message_iter_next(&args);
  dbus_message_iter_get_basic(&args, &eventId);
  if (!isItem(id)) return replyUnknownItem(conn_, msg, id);
  // The reply goes first, so the host isn't kept waiting while the callback runs.
  dbus::replyEmpty(conn_, msg);
  std::optional<TrayAction> action = actionOf(id);
  // Other events, and clicks on the root or separator, are acknowledged without effect. An empty
  // std::function must not be called, hence the last test.
  if (action && std::string_view(eventId) == "clicked" && onAction_) onAction_(*action);
}

void DbusMenu::answerEventGroup(DBusMessage* msg) {
  if (!dbus::argsAre(conn_, msg, "a(isvu)")) return;
  DBusMessageIter args, events;
  dbus_message_iter_init(msg, &args);
  dbus_message_iter_recurse(&args, &events);
  std::vector<dbus_int32_t> idErrors;
  // Clicks are gathered here and run after the reply, in the order received and with repeats kept.
  // Events "clicked" on 1, 9 and 4 report 9 as an error and run only kShow.
  std::vector<TrayAction> clicked;
  for (; dbus_message_iter_get_arg_type(&events) == DBUS_TYPE_STRUCT;
       dbus_message_iter_next(&events)) {
    DBusMessageIter event;
    dbus_message_iter_recurse(&events, &event);
    dbus_int32_t id = 0;
    const char* eventId = nullptr;
    dbus_message_iter_get_basic(&event, &id);
    dbus_message_iter_next(&event);
    dbus_message_iter_get_basic(&event, &eventId);
    if (!isItem(id)) {
      idErrors.push_back(id);
      continue;
    }
    std::optional<TrayAction> action = actionOf(id);
    if (action && std::string_view(eventId) == "clicked") clicked.push_back(*action);
  }
  dbus::MessagePtr reply(dbus_message_new_method_return(msg));
  // No early return when the reply can't be allocated: the clicks collected above are still
  // carried out.
  if (reply) {
    DBusMessageIter it;
    dbus_message_iter_init_append(reply.get(), &it);
    appendInts(&it, idErrors);
    dbus_connection_send(conn_, reply.get(), nullptr);
  }
  if (!onAction_) return;
  for (TrayAction action : clicked) onAction_(action);
}

// The items never change on opening, so a host never needs to fetch them again.
void DbusMenu::answerAboutToShow(DBusMessage* msg) {
  if (!dbus::argsAre(conn_, msg, "i")) return;
  dbus_int32_t id = 0;
  dbus_message_get_args(msg, nullptr, DBUS_TYPE_INT32, &id, DBUS_TYPE_INVALID);
  if (!isItem(id)) return replyUnknownItem(conn_, msg, id);
  dbus::MessagePtr reply(dbus_message_new_method_return(msg));
  // libdbus reads a boolean through a dbus_bool_t, which is wider than a C++ bool, so the variable
  // needs this type.
  dbus_bool_t needUpdate = false;
  if (!reply) return;
  dbus_message_append_args(reply.get(), DBUS_TYPE_BOOLEAN, &needUpdate, DBUS_TYPE_INVALID);
  dbus_connection_send(conn_, reply.get(), nullptr);
}

void DbusMenu::answerAboutToShowGroup(DBusMessage* msg) {
  if (!dbus::argsAre(conn_, msg, "ai")) return;
  DBusMessageIter args;
  dbus_message_iter_init(msg, &args);
  std::vector<dbus_int32_t> idErrors;
  for (dbus_int32_t id : readInts(&args)) {
    if (!isItem(id)) idErrors.push_back(id);
  }
  dbus::MessagePtr reply(dbus_message_new_method_return(msg));
  if (!reply) return;
  DBusMessageIter it;
  dbus_message_iter_init_append(reply.get(), &it);
  appendInts(&it, {});  // no item needs fetching again
  // Both arrays have the type "ai", so swapping them would still match the signature; the order
  // alone tells updates from errors. Ids 1, 9, 9 give an empty first array and 9, 9 here.
  appendInts(&it, idErrors);
  dbus_connection_send(conn_, reply.get(), nullptr);
}

}  // namespace mirkle::platform
