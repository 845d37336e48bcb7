#include "core/diagnostic.h"

#include <cstdio>

namespace vantorik::detail {

std::size_t utf8char(std::string_view t, char32_t& cp) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  const unsigned char c = b(0);
  std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (n == 0 || t.size() < n) return 0;
  cp = c & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::string shown(std::string_view tok, std::size_t most) {
  std::string s;
  std::size_t n = 0;
  char buf[16];
  for (std::size_t i = 0; i < tok.size();) {
    if (++n > most) {
      s += "...";
      break;
    }
    const unsigned char c = static_cast<unsigned char>(tok[i]);
    char32_t cp = 0;
    if (c >= 0x20 && c < 0x7f) {
      if (c == '"' || c == '\\') s += '\\';
      s += static_cast<char>(c);
      ++i;
    } else if (c == '\t' || c == '\r') {
      s += c == '\t' ? "\\t" : "\\r";
      ++i;
    } else if (const std::size_t len = c >= 0x80 ? utf8char(tok.substr(i), cp) : 0) {
      std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(cp));
      s += buf;
      i += len;
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
      ++i;
    }
  }
  return s;
}

std::string quoted(std::string_view text, std::size_t most) { return "\"" + shown(text, most) + "\""; }

std::string located(std::string_view file, std::int64_t line) {
  std::string out(file);
  if (line != 0) out += ", line " + std::to_string(line);
  return out;
}

std::string render(const Diagnostic& d) {
  std::string out = located(d.file, d.line) + ": ";
  out += d.what;
  if (d.value != 0) out += " in value " + std::to_string(d.value);
  if (d.text) out += " (" + quoted(*d.text) + ")";
  if (!d.allowed.empty()) out += "; expected " + std::string(d.allowed);
  if (!d.cause.empty()) out += "; likely cause: " + std::string(d.cause);
  return out;
}

}  // namespace vantorik::detail
