#include "gamelog/launcher_configs.h"

#include <optional>

#include "absl/strings/match.h"
#include "absl/strings/string_view.h"

namespace mirkle::gamelog {

namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";

bool isSpace(char c) { return kSpace.find(c) != std::string_view::npos; }

std::string_view trimRight(std::string_view s) {
  size_t e = s.find_last_not_of(kSpace);
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

// The character after a backslash stands for: \n and \t, else itself.
char escaped(char c) { return c == 'n' ? '\n' : (c == 't' ? '\t' : c); }

// A KeyValues string starting at the quote at `at`; `at` ends after the closing quote. None
// when the quote is never closed.
std::optional<std::string> vdfQuoted(std::string_view text, size_t& at) {
  std::string out;
  for (size_t i = at + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      at = i + 1;
      return out;
    }
    if (c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      // Only these four are escapes; a backslash before anything else stays.
      if (std::string_view("nt\\\"").find(next) == std::string_view::npos) out += c;
      out += escaped(next);
      continue;
    }
    out += c;
  }
  return std::nullopt;
}

// A KeyValues token without quotes: up to white space, a brace or a quote.
std::string vdfBare(std::string_view text, size_t& at) {
  size_t end = at;
  while (end < text.size() && !isSpace(text[end]) && text[end] != '{' && text[end] != '}' &&
         text[end] != '"') {
    ++end;
  }
  std::string out(text.substr(at, end - at));
  at = end;
  return out;
}

// A YAML double-quoted scalar's content, its common escapes undone; none when unterminated.
std::optional<std::string> yamlDoubleQuoted(std::string_view s) {
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') return out;
    if (c == '\\' && i + 1 < s.size()) {
      // \\ \" \/ and the rare others stand for the character itself.
      out += escaped(s[++i]);
      continue;
    }
    out += c;
  }
  return std::nullopt;
}

// A YAML single-quoted scalar's content ('' is a quote); none when unterminated.
std::optional<std::string> yamlSingleQuoted(std::string_view s) {
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] != '\'') {
      out += s[i];
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == '\'') {
      out += '\'';
      ++i;
      continue;
    }
    return out;
  }
  return std::nullopt;
}

// The value of a scalar written after "key:", without quotes or a trailing comment.
std::string yamlScalar(std::string_view raw) {
  size_t b = raw.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  std::string_view s = raw.substr(b);
  if (s.front() == '"') return yamlDoubleQuoted(s).value_or("");
  if (s.front() == '\'') return yamlSingleQuoted(s).value_or("");
  if (s.front() == '#') return {};
  // In a plain scalar only " #" starts a comment: a path may hold '#' elsewhere.
  if (size_t hash = s.find(" #"); hash != std::string_view::npos) s = s.substr(0, hash);
  if (size_t hash = s.find("\t#"); hash != std::string_view::npos) s = s.substr(0, hash);
  return std::string(trimRight(s));
}

// Splits a mapping line "key: value" (already without its indentation) at its colon.
bool yamlKeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
  size_t colon = line.find(':');
  while (colon != std::string_view::npos && colon + 1 < line.size() && !isSpace(line[colon + 1])) {
    colon = line.find(':', colon + 1);
  }
  if (colon == std::string_view::npos || colon == 0) return false;
  key = trimRight(line.substr(0, colon));
  value = line.substr(colon + 1);
  return true;
}

}  // namespace

std::vector<std::string> steamLibraryPaths(std::string_view vdf) {
  std::vector<std::string> out;
  // Keys and values alternate inside a block; a "{" takes the place of a value.
  std::optional<std::string> key;
  size_t at = 0;
  while (at < vdf.size()) {
    char c = vdf[at];
    if (isSpace(c)) {
      ++at;
      continue;
    }
    if (vdf.substr(at, 2) == "//") {
      size_t nl = vdf.find('\n', at);
      at = nl == std::string_view::npos ? vdf.size() : nl + 1;
      continue;
    }
    if (c == '{' || c == '}') {
      key.reset();
      ++at;
      continue;
    }
    std::optional<std::string> token;
    if (c == '"') {
      token = vdfQuoted(vdf, at);
      if (!token) break;
    } else {
      token = vdfBare(vdf, at);
      // "[$LINUX]" and the like qualify the pair before them; they are neither key nor value.
      if (token->front() == '[') continue;
    }
    if (!key) {
      key = std::move(token);
      continue;
    }
    if (absl::EqualsIgnoreCase(*key, "path") && !token->empty()) out.push_back(std::move(*token));
    key.reset();
  }
  return out;
}

std::string lutrisGamePrefix(std::string_view yml) {
  bool inGame = false;
  size_t childIndent = std::string_view::npos;
  while (!yml.empty()) {
    size_t nl = yml.find('\n');
    std::string_view line = yml.substr(0, nl);
    yml = nl == std::string_view::npos ? std::string_view() : yml.substr(nl + 1);

    size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos) continue;
    std::string_view body = trimRight(line.substr(indent));
    if (body.empty() || body.front() == '#') continue;
    std::string_view key, value;
    if (indent == 0) {
      if (inGame) break;  // the next top-level key ends the section
      inGame = yamlKeyValue(body, key, value) && key == "game" && yamlScalar(value).empty();
      continue;
    }
    if (!inGame) continue;
    // The section's own keys share the indentation of its first one; deeper ones are nested.
    if (childIndent == std::string_view::npos) childIndent = indent;
    if (indent != childIndent) continue;
    if (yamlKeyValue(body, key, value) && key == "prefix") return yamlScalar(value);
  }
  return {};
}

}  // namespace mirkle::gamelog
