#pragma once

// Message contents as text, so tests compare what a bus peer sent with plain strings.

#include <dbus/dbus.h>

#include <map>
#include <string>

namespace mirkle::test_support {

// Renders the value at `v`: strings, object paths and byte strings as they are (a closing NUL
// dropped), numbers in decimal, booleans as true/false, a variant as its content, a dictionary
// entry as "key=value", and arrays and structs as their elements each followed by ";" or ":"
// (so the portal's filters read "name:type:pattern:;:;").
inline std::string render(DBusMessageIter* v) {
  int type = dbus_message_iter_get_arg_type(v);
  if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH) {
    const char* s;
    dbus_message_iter_get_basic(v, &s);
    return s;
  }
  if (type == DBUS_TYPE_BOOLEAN) {
    dbus_bool_t b;
    dbus_message_iter_get_basic(v, &b);
    return b ? "true" : "false";
  }
  if (type == DBUS_TYPE_UINT32) {
    dbus_uint32_t u;
    dbus_message_iter_get_basic(v, &u);
    return std::to_string(u);
  }
  if (type == DBUS_TYPE_INT32) {
    dbus_int32_t i;
    dbus_message_iter_get_basic(v, &i);
    return std::to_string(i);
  }
  if (type == DBUS_TYPE_ARRAY && dbus_message_iter_get_element_type(v) == DBUS_TYPE_BYTE) {
    DBusMessageIter arr;
    dbus_message_iter_recurse(v, &arr);
    const char* data;
    int n = 0;
    dbus_message_iter_get_fixed_array(&arr, &data, &n);
    std::string s(data, n);
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
  }
  if (type == DBUS_TYPE_VARIANT || type == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter inner;
    dbus_message_iter_recurse(v, &inner);
    if (type == DBUS_TYPE_VARIANT) return render(&inner);
    std::string key = render(&inner);
    dbus_message_iter_next(&inner);
    return key + "=" + render(&inner);
  }
  if (type == DBUS_TYPE_ARRAY || type == DBUS_TYPE_STRUCT) {
    std::string out;
    DBusMessageIter inner;
    dbus_message_iter_recurse(v, &inner);
    const char* sep = type == DBUS_TYPE_ARRAY ? ";" : ":";
    for (; dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID;
         dbus_message_iter_next(&inner)) {
      out += render(&inner);
      out += sep;
    }
    return out;
  }
  return "?";
}

// An a{sv} (or any dictionary with string keys) as key → rendered value.
inline std::map<std::string, std::string> renderDict(DBusMessageIter* dict) {
  std::map<std::string, std::string> out;
  DBusMessageIter entries;
  dbus_message_iter_recurse(dict, &entries);
  for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&entries)) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&entries, &entry);
    std::string key = render(&entry);
    dbus_message_iter_next(&entry);
    out[key] = render(&entry);
  }
  return out;
}

}  // namespace mirkle::test_support
