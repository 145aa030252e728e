/*
 * Registers a handler for an object path and gives it the steps to answer a call: recognise it,
 * check its signature, build the reply and queue it. answerProperties and answerIntrospect both
 * work from a Property list, so a handler should pass both the same one to keep the description
 * true to the values. Each returns true once it has recognised the call, even if the answer was an
 * error or no reply could be allocated; false leaves the message to the handler's next check.
 */
#include "platform/dbus_export.h"

#include <cstring>

#include "absl/strings/str_cat.h"
#include "platform/dbus_bus.h"

namespace mirkle::platform::dbus {
namespace {

// Queuing takes libdbus's own reference, so the one held here can go on return. A null reply, from
// a failed allocation, is dropped and the caller gets no answer.
void send(DBusConnection* conn, MessagePtr reply) {
  if (reply) dbus_connection_send(conn, reply.get(), nullptr);
}

// The result points into the vector and is valid only as long as the vector is unchanged.
const Property* findProperty(const std::vector<Property>& properties, const char* name) {
  for (const Property& p : properties) {
    if (std::strcmp(p.name, name) == 0) return &p;
  }
  return nullptr;
}

// An empty interface name asks for the object's own, as the Properties interface allows.
bool isOurInterface(const char* asked, const char* interface) {
  return asked[0] == '\0' || std::strcmp(asked, interface) == 0;
}

}  // namespace

absl::Status exportObject(DBusConnection* conn, const char* path,
                          DBusObjectPathMessageFunction handler, void* self) {
  // libdbus copies the function pointer out of the table, so a local one will do. It keeps `self`
  // as a bare pointer, which must stay valid while the path is registered.
  DBusObjectPathVTable vtable{};
  vtable.message_function = handler;
  DBusError err;
  dbus_error_init(&err);
  if (!dbus_connection_try_register_object_path(conn, path, &vtable, self, &err)) {
    absl::Status st =
        absl::InternalError(absl::StrCat("D-Bus: cannot export ", path, ": ", err.message));
    dbus_error_free(&err);
    return st;
  }
  return absl::OkStatus();
}

// The order of checks in a handler matters for calls without an interface: a bare "Get" is claimed
// by answerProperties if that is asked first, even if the object has a "Get" of its own.
bool isCall(DBusMessage* msg, const char* interface, const char* member) {
  if (dbus_message_get_type(msg) != DBUS_MESSAGE_TYPE_METHOD_CALL ||
      !dbus_message_has_member(msg, member)) {
    return false;
  }
  return !dbus_message_get_interface(msg) || dbus_message_has_interface(msg, interface);
}

bool argsAre(DBusConnection* conn, DBusMessage* call, const char* signature) {
  if (dbus_message_has_signature(call, signature)) return true;
  // A Get sent with a single string is answered "Get takes (ss), not (s)".
  replyError(conn, call, DBUS_ERROR_INVALID_ARGS,
             absl::StrCat(dbus_message_get_member(call), " takes (", signature, "), not (",
                          dbus_message_get_signature(call), ")"));
  return false;
}

void replyError(DBusConnection* conn, DBusMessage* call, const char* name,
                const std::string& text) {
  // The text may quote what the caller sent; libdbus aborts on text that is not UTF-8.
  const char* shown = dbus_validate_utf8(text.c_str(), nullptr) ? text.c_str() : name;
  send(conn, MessagePtr(dbus_message_new_error(call, name, shown)));
}

void replyEmpty(DBusConnection* conn, DBusMessage* call) {
  send(conn, MessagePtr(dbus_message_new_method_return(call)));
}

void appendString(DBusMessageIter* it, const char* s) {
  // For strings libdbus wants the address of the pointer, not the pointer itself.
  dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
}

bool answerProperties(DBusConnection* conn, DBusMessage* msg, const char* interface,
                      const std::vector<Property>& properties) {
  if (isCall(msg, DBUS_INTERFACE_PROPERTIES, "Get")) {
    // True because argsAre has already sent the error; a second reply must not follow.
    if (!argsAre(conn, msg, "ss")) return true;
    const char* asked = nullptr;
    const char* name = nullptr;
    // The signature check above is why no error is collected here. Both strings live inside `msg`
    // and must not be used after it.
    dbus_message_get_args(msg, nullptr, DBUS_TYPE_STRING, &asked, DBUS_TYPE_STRING, &name,
                          DBUS_TYPE_INVALID);
    // A foreign interface and an unknown name end in the same error.
    const Property* p = isOurInterface(asked, interface) ? findProperty(properties, name) : nullptr;
    if (!p) {
      replyError(conn, msg, DBUS_ERROR_UNKNOWN_PROPERTY,
                 absl::StrCat("no property ", asked, ".", name));
      return true;
    }
    MessagePtr reply(dbus_message_new_method_return(msg));
    if (!reply) return true;
    DBusMessageIter it;
    dbus_message_iter_init_append(reply.get(), &it);
    // The writer runs for each request, so the value is read at this moment. It must append
    // exactly one value of the declared signature.
    appendVariant(&it, p->signature, p->write);
    send(conn, std::move(reply));
    return true;
  }
  if (isCall(msg, DBUS_INTERFACE_PROPERTIES, "GetAll")) {
    if (!argsAre(conn, msg, "s")) return true;
    const char* asked = nullptr;
    dbus_message_get_args(msg, nullptr, DBUS_TYPE_STRING, &asked, DBUS_TYPE_INVALID);
    MessagePtr reply(dbus_message_new_method_return(msg));
    if (!reply) return true;
    DBusMessageIter it, dict;
    dbus_message_iter_init_append(reply.get(), &it);
    // The signature given is that of one element, without the "a" of the array. Until the
    // container is closed, only `dict` may be appended to, not `it`.
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // Other interfaces of the object have no properties: an empty answer, not an error.
    if (isOurInterface(asked, interface)) {
      for (const Property& p : properties) appendDictEntry(&dict, p.name, p.signature, p.write);
    }
    dbus_message_iter_close_container(&it, &dict);
    send(conn, std::move(reply));
    return true;
  }
  // Refused before its arguments are looked at, so a malformed Set gets the read-only error too.
  if (isCall(msg, DBUS_INTERFACE_PROPERTIES, "Set")) {
    replyError(conn, msg, DBUS_ERROR_PROPERTY_READ_ONLY, "the properties are read-only");
    return true;
  }
  return false;
}

bool answerIntrospect(DBusConnection* conn, DBusMessage* msg, const char* interface,
                      const std::vector<Property>& properties, const char* members) {
  if (!isCall(msg, DBUS_INTERFACE_INTROSPECTABLE, "Introspect")) return false;
  if (!argsAre(conn, msg, "")) return true;
  // Names, signatures and `members` go into the XML unescaped, so they must already be well-formed
  // there.
  std::string xml = absl::StrCat(DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE, "<node>\n",
                                 " <interface name=\"", interface, "\">\n");
  for (const Property& p : properties) {
    absl::StrAppend(&xml, "  <property name=\"", p.name, "\" type=\"", p.signature,
                    "\" access=\"read\"/>\n");
  }
  // These descriptions repeat by hand the signatures that the argsAre checks in this file enforce;
  // change both together.
  absl::StrAppend(&xml, members, " </interface>\n",
                  " <interface name=\"" DBUS_INTERFACE_PROPERTIES
                  "\">\n"
                  "  <method name=\"Get\"><arg type=\"s\" direction=\"in\"/>"
                  "<arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>\n"
                  "  <method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/>"
                  "<arg type=\"a{sv}\" direction=\"out\"/></method>\n"
                  "  <method name=\"Set\"><arg type=\"s\" direction=\"in\"/>"
                  "<arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"in\"/></method>\n"
                  " </interface>\n"
                  " <interface name=\"" DBUS_INTERFACE_INTROSPECTABLE
                  "\">\n"
                  "  <method name=\"Introspect\"><arg type=\"s\" direction=\"out\"/></method>\n"
                  " </interface>\n"
                  "</node>\n");
  MessagePtr reply(dbus_message_new_method_return(msg));
  if (!reply) return true;
  const char* text = xml.c_str();
  // The text is copied into the message, so `xml` may go once this returns.
  dbus_message_append_args(reply.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
  send(conn, std::move(reply));
  return true;
}

}  // namespace mirkle::platform::dbus
