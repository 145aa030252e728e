// Build-time generator for the message catalogue.
//
//   mirkle_catalog_gen <out.h> <out.cpp> <lang>.json...
//
// Reads the catalogue files (each a flat JSON object from message key to ICU message text, named
// after its BCP 47 language tag), checks that they agree, and writes a header and a source file
// that embed every text and declare one typed accessor per message in `mirkle::msg`. The program
// therefore reads no catalogue file at run time, and a catalogue that lost a key or renamed an
// argument fails the build instead of showing a raw key to a user.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uloc.h>
#include <unicode/utypes.h>
#include <nlohmann/json.hpp>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "locales/message_args.h"

namespace {

using mirkle::locales::ArgKind;
using mirkle::locales::MessageParam;

// The language whose texts give the accessors their parameter order and types, and the source
// language every lookup falls back to; both must be among the inputs.
constexpr char kAccessorLanguage[] = "en";
constexpr char kSourceLanguage[] = "zh-Hans";

struct CatalogueFile {
  std::string language;
  std::string path;
  std::vector<std::pair<std::string, std::string>> messages;  // file order
  std::map<std::string, std::vector<MessageParam>> args;
};

std::vector<std::string> errors;

void fail(std::string message) { errors.push_back(std::move(message)); }

bool isLanguageTag(const std::string& tag) {
  if (tag.empty()) return false;
  char buffer[ULOC_FULLNAME_CAPACITY];
  int32_t parsed = 0;
  UErrorCode status = U_ZERO_ERROR;
  uloc_forLanguageTag(tag.c_str(), buffer, sizeof buffer, &parsed, &status);
  return U_SUCCESS(status) && parsed == static_cast<int32_t>(tag.size());
}

bool isIdentifier(std::string_view s) {
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool readCatalogue(const std::string& path, CatalogueFile& out) {
  std::string stem = path.substr(path.find_last_of('/') + 1);
  if (stem.size() <= 5 || stem.substr(stem.size() - 5) != ".json") {
    fail(absl::StrCat(path, ": a catalogue file is named <language tag>.json"));
    return false;
  }
  stem.resize(stem.size() - 5);
  if (!isLanguageTag(stem)) {
    fail(absl::StrCat(path, ": \"", stem, "\" is not a BCP 47 language tag"));
    return false;
  }
  out.language = stem;
  out.path = path;

  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fail(absl::StrCat(path, ": cannot be read"));
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(buffer.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    fail(absl::StrCat(path, ": not a JSON object"));
    return false;
  }
  for (const auto& [key, value] : doc.items()) {
    if (!isIdentifier(key)) {
      fail(absl::StrCat(path, ": key \"", key, "\" is not an identifier"));
      continue;
    }
    if (!value.is_string()) {
      fail(absl::StrCat(path, ": ", key, " is not a string"));
      continue;
    }
    const std::string& text = value.get_ref<const std::string&>();
    auto args = mirkle::locales::messageArguments(text);
    if (!args.ok()) {
      fail(absl::StrCat(path, ": ", key, ": ", args.status().message()));
      continue;
    }
    out.messages.emplace_back(key, text);
    out.args.emplace(key, *std::move(args));
  }
  return true;
}

std::set<std::string> argNames(const std::vector<MessageParam>& args) {
  std::set<std::string> names;
  for (const auto& a : args) names.insert(a.name);
  return names;
}

// Every file holds the reference file's keys and no others, with the same argument names, and an
// argument typed in the reference file is not used with another type elsewhere.
void checkAgreement(const CatalogueFile& ref, const std::vector<CatalogueFile>& files) {
  for (const auto& file : files) {
    if (&file == &ref) continue;
    for (const auto& [key, args] : ref.args) {
      auto it = file.args.find(key);
      if (it == file.args.end()) {
        fail(absl::StrCat(file.path, ": missing key ", key));
        continue;
      }
      if (argNames(args) != argNames(it->second)) {
        fail(absl::StrCat(file.path, ": ", key, " has arguments {",
                          absl::StrJoin(argNames(it->second), ", "), "} but ", ref.language,
                          " has {", absl::StrJoin(argNames(args), ", "), "}"));
        continue;
      }
      for (const auto& a : args) {
        for (const auto& b : it->second) {
          if (a.name == b.name && b.kind != ArgKind::kText && b.kind != a.kind) {
            fail(absl::StrCat(file.path, ": ", key, ": argument ", a.name,
                              " has a different type than in ", ref.language));
          }
        }
      }
    }
    for (const auto& [key, args] : file.args) {
      if (!ref.args.contains(key)) {
        fail(absl::StrCat(file.path, ": key ", key, " is not in ", ref.language));
      }
    }
  }
}

// A C++ string literal holding exactly `s`. Non-ASCII bytes are written as octal escapes, which
// end after three digits and so cannot swallow a following character.
std::string cppLiteral(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

bool decodeUtf8(std::string_view s, std::set<char32_t>& out) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = b0 < 0x80           ? 1
              : (b0 >> 5) == 0x6  ? 2
              : (b0 >> 4) == 0xe  ? 3
              : (b0 >> 3) == 0x1e ? 4
                                  : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) return false;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1fu) : len == 3 ? (b0 & 0x0fu) : (b0 & 0x07u);
    for (int k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((b >> 6) != 0x2) return false;
      cp = (cp << 6) | (b & 0x3fu);
    }
    out.insert(cp);
    i += static_cast<size_t>(len);
  }
  return true;
}

bool isErrorKey(std::string_view key) {
  return key.size() > 3 && key.substr(0, 3) == "err" && key[3] >= 'A' && key[3] <= 'Z';
}

std::string accessorName(std::string_view key) {
  std::string name(key);
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

std::string parameterName(const std::string& arg) {
  static const std::set<std::string> reserved = {
      "and",       "auto",    "bool",   "break",    "case",   "char",    "class",     "const",
      "default",   "delete",  "do",     "double",   "else",   "enum",    "explicit",  "false",
      "float",     "for",     "friend", "goto",     "if",     "inline",  "int",       "long",
      "namespace", "new",     "not",    "operator", "or",     "private", "protected", "public",
      "register",  "return",  "short",  "signed",   "sizeof", "static",  "struct",    "switch",
      "template",  "this",    "throw",  "true",     "try",    "typedef", "union",     "unsigned",
      "using",     "virtual", "void",   "volatile", "while"};
  return reserved.contains(arg) ? arg + "_" : arg;
}

std::string parameterType(ArgKind kind) {
  switch (kind) {
    case ArgKind::kNumber:
      return "int64_t";
    case ArgKind::kDate:
      return "absl::CivilDay";
    case ArgKind::kText:
      break;
  }
  return "std::string_view";
}

std::string argumentValue(const MessageParam& arg) {
  return arg.kind == ArgKind::kText ? absl::StrCat("std::string(", parameterName(arg.name), ")")
                                    : parameterName(arg.name);
}

std::string oneLine(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

bool writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) {
    std::cerr << path << ": cannot be written\n";
    return false;
  }
  return true;
}

std::string generateHeader(const CatalogueFile& ref, const std::vector<std::string>& inputs) {
  std::ostringstream h;
  h << "// Generated by mirkle_catalog_gen from " << absl::StrJoin(inputs, ", ")
    << ". Do not edit.\n"
       "#pragma once\n\n"
       "#include <cstdint>\n#include <span>\n#include <string>\n#include <string_view>\n\n"
       "#include \"absl/time/civil_time.h\"\n\n"
       "namespace mirkle::locales::embedded {\n\n"
       "struct Message {\n  std::string_view key;\n  std::string_view text;\n};\n\n"
       "struct Catalogue {\n  std::string_view language;\n"
       "  std::span<const Message> messages;  // in file order\n"
       "  std::span<const char32_t> codePoints;  // of its texts, sorted, each once\n};\n\n"
       "// The catalogue files in the order the build passed them.\n"
       "std::span<const Catalogue> catalogues();\n\n"

       "}  // namespace mirkle::locales::embedded\n\n"
       "// One accessor per message shown by the views, in the current interface language.\n"
       "namespace mirkle::msg {\n\n";
  for (const auto& [key, text] : ref.messages) {
    if (isErrorKey(key)) continue;
    std::vector<std::string> params;
    for (const auto& a : ref.args.at(key)) {
      params.push_back(absl::StrCat(parameterType(a.kind), " ", parameterName(a.name)));
    }
    h << "// " << oneLine(text) << "\n"
      << "std::string " << accessorName(key) << "(" << absl::StrJoin(params, ", ") << ");\n";
  }
  h << "\n}  // namespace mirkle::msg\n";
  return h.str();
}

std::string generateSource(const CatalogueFile& ref, const std::vector<CatalogueFile>& files,
                           const std::vector<std::set<char32_t>>& codePoints) {
  std::ostringstream c;
  c << "// Generated by mirkle_catalog_gen. Do not edit.\n"
       "#include \"locales/catalog_gen.h\"\n\n"
       "#include \"locales/catalog.h\"\n\n"
       "namespace mirkle::locales::embedded {\nnamespace {\n\n";
  for (size_t i = 0; i < files.size(); ++i) {
    c << "// " << files[i].language << "\nconstexpr Message kMessages" << i << "[] = {\n";
    for (const auto& [key, text] : files[i].messages) {
      c << "    {" << cppLiteral(key) << ", " << cppLiteral(text) << "},\n";
    }
    c << "};\n\nconstexpr char32_t kCodePoints" << i << "[] = {";
    size_t n = 0;
    for (char32_t cp : codePoints[i]) {
      c << (n++ % 12 == 0 ? "\n    " : " ") << "0x" << std::hex << static_cast<uint32_t>(cp)
        << std::dec << ",";
    }
    c << "\n};\n\n";
  }
  c << "constexpr Catalogue kCatalogues[] = {\n";
  for (size_t i = 0; i < files.size(); ++i) {
    c << "    {" << cppLiteral(files[i].language) << ", kMessages" << i << ", kCodePoints" << i
      << "},\n";
  }
  c << "};\n\n}  // namespace\n\n"
       "std::span<const Catalogue> catalogues() { return kCatalogues; }\n\n"
       "}  // namespace mirkle::locales::embedded\n\n"
       "namespace mirkle::msg {\n\n";
  for (const auto& [key, text] : ref.messages) {
    if (isErrorKey(key)) continue;
    const auto& args = ref.args.at(key);
    std::vector<std::string> params;
    std::vector<std::string> values;
    for (const auto& a : args) {
      params.push_back(absl::StrCat(parameterType(a.kind), " ", parameterName(a.name)));
      values.push_back(absl::StrCat("{", cppLiteral(a.name), ", ", argumentValue(a), "}"));
    }
    c << "std::string " << accessorName(key) << "(" << absl::StrJoin(params, ", ") << ") {\n";
    if (args.empty()) {
      c << "  return locales::message(" << cppLiteral(key) << ");\n";
    } else {
      c << "  return locales::message(" << cppLiteral(key) << ", {" << absl::StrJoin(values, ", ")
        << "});\n";
    }
    c << "}\n\n";
  }
  c << "}  // namespace mirkle::msg\n";
  return c.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: mirkle_catalog_gen <out.h> <out.cpp> <lang>.json...\n";
    return 2;
  }
  const std::string headerPath = argv[1];
  const std::string sourcePath = argv[2];

  std::vector<CatalogueFile> files;
  std::vector<std::string> inputNames;
  for (int i = 3; i < argc; ++i) {
    CatalogueFile file;
    if (readCatalogue(argv[i], file)) {
      inputNames.push_back(file.language + ".json");
      files.push_back(std::move(file));
    }
  }

  const CatalogueFile* ref = nullptr;
  bool haveSource = false;
  for (const auto& f : files) {
    if (f.language == kAccessorLanguage) ref = &f;
    if (f.language == kSourceLanguage) haveSource = true;
  }
  if (ref == nullptr) fail(absl::StrCat("no ", kAccessorLanguage, ".json among the inputs"));
  if (!haveSource) fail(absl::StrCat("no ", kSourceLanguage, ".json among the inputs"));
  if (ref != nullptr) checkAgreement(*ref, files);

  std::vector<std::set<char32_t>> codePoints(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    for (const auto& [key, text] : files[i].messages) {
      if (!decodeUtf8(text, codePoints[i])) {
        fail(absl::StrCat(files[i].path, ": ", key, ": not UTF-8"));
      }
    }
  }

  if (!errors.empty()) {
    for (const auto& e : errors) std::cerr << "catalogue error: " << e << "\n";
    return 1;
  }
  if (!writeFile(headerPath, generateHeader(*ref, inputNames)) ||
      !writeFile(sourcePath, generateSource(*ref, files, codePoints))) {
    return 1;
  }
  return 0;
}
