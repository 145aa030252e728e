#pragma once

// Serving objects on the bus: checking a call's arguments, replying, and answering the standard
// Properties and Introspectable interfaces for read-only properties. Internal to src/platform.

#include <functional>
#include <string>
#include <vector>

#include <dbus/dbus.h>

#include "absl/status/status.h"

namespace mirkle::platform::dbus {

// Serves the object at `path` with `handler`, called with `self` for every message to it.
absl::Status exportObject(DBusConnection* conn, const char* path,
                          DBusObjectPathMessageFunction handler, void* self);

// Whether `msg` calls `member` of `interface`. A call that names no interface matches by member,
// as the bus allows.
bool isCall(DBusMessage* msg, const char* interface, const char* member);

// Whether the call's arguments have `signature`. When not, the caller gets an InvalidArgs error
// and the result is false: the call is answered either way.
bool argsAre(DBusConnection* conn, DBusMessage* call, const char* signature);

void replyError(DBusConnection* conn, DBusMessage* call, const char* name, const std::string& text);
void replyEmpty(DBusConnection* conn, DBusMessage* call);

// Appends a string; `s` must be valid UTF-8 (libdbus aborts the process otherwise).
void appendString(DBusMessageIter* it, const char* s);

// Appends a variant of type `signature` whose content `fill(DBusMessageIter*)` writes.
template <typename Fill>
void appendVariant(DBusMessageIter* it, const char* signature, Fill fill) {
  DBusMessageIter var;
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, signature, &var);
  fill(&var);
  dbus_message_iter_close_container(it, &var);
}

// Appends one entry to a dictionary opened as "a{sv}".
template <typename Fill>
void appendDictEntry(DBusMessageIter* dict, const char* key, const char* signature, Fill fill) {
  DBusMessageIter entry;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  appendString(&entry, key);
  appendVariant(&entry, signature, fill);
  dbus_message_iter_close_container(dict, &entry);
}

// One read-only property: its name, its type and how to write its value.
struct Property {
  const char* name;
  const char* signature;
  std::function<void(DBusMessageIter*)> write;
};

// Answers org.freedesktop.DBus.Properties (Get, GetAll, Set) for an object whose properties all
// belong to `interface`; false when `msg` is not such a call.
bool answerProperties(DBusConnection* conn, DBusMessage* msg, const char* interface,
                      const std::vector<Property>& properties);

// Answers org.freedesktop.DBus.Introspectable.Introspect for an object with `interface`, its
// read-only `properties` and `members` (the <method> and <signal> elements); false when `msg`
// is not such a call.
bool answerIntrospect(DBusConnection* conn, DBusMessage* msg, const char* interface,
                      const std::vector<Property>& properties, const char* members);

}  // namespace mirkle::platform::dbus
