#include "svg.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace plot {

namespace {

std::string chars(double v, std::chars_format format, int precision) {
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, format, precision);
  return std::string(buf, res.ptr);
}

void attrs(std::string& out, std::initializer_list<Attr> list) {
  for (const Attr& a : list) {
    out += ' ';
    out += a.name;
    out += "=\"";
    out += escape(a.value);
    out += '"';
  }
}

}  // namespace

std::string num(double v) {
  if (!std::isfinite(v)) return "0";
  std::string s = chars(v, std::chars_format::fixed, 2);
  if (s == "-0.00") s = "0.00";
  return s;
}

std::string superscript(int n) {
  static const char* const digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string s = n < 0 ? "⁻" : "";
  for (char c : std::to_string(n < 0 ? -static_cast<long>(n) : n)) s += digits[c - '0'];
  return s;
}

std::string value(double v, int digits) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "∞" : "−∞";
  std::string s = chars(std::fabs(v), std::chars_format::general, digits);
  const std::size_t e = s.find('e');
  if (e != std::string::npos) {
    int power = 0;
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), power);
    std::string mantissa = s.substr(0, e);
    s = (mantissa == "1" ? "" : mantissa + "×") + "10" + superscript(power);
  }
  return (std::signbit(v) && v != 0 ? "−" : "") + s;
}

std::string escape(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else if (c == '"') out += "&quot;";
      else if (c < 0x20 || c == 0x7f) out += '?';
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    bool ok = len > 0 && i + len <= in.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
    if (ok && len == 3) {
      const auto d = static_cast<unsigned char>(in[i + 1]);
      ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
    }
    if (ok && len == 4) {
      const auto d = static_cast<unsigned char>(in[i + 1]);
      ok = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
    }
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

void Svg::open(const char* tag, std::initializer_list<Attr> list) {
  out += '<';
  out += tag;
  attrs(out, list);
  out += ">\r\n";
}

void Svg::leaf(const char* tag, std::initializer_list<Attr> list) {
  out += '<';
  out += tag;
  attrs(out, list);
  out += "/>\r\n";
}

void Svg::close(const char* tag) {
  out += "</";
  out += tag;
  out += ">\r\n";
}

void Svg::raw(std::string_view text) { out += text; }

void Svg::line(double x1, double y1, double x2, double y2, const char* cls) {
  leaf("line", {{"x1", num(x1)}, {"y1", num(y1)}, {"x2", num(x2)}, {"y2", num(y2)}, {"class", cls}});
}

void Svg::rect(double x, double y, double w, double h, const char* cls) {
  leaf("rect", {{"x", num(x)}, {"y", num(y)}, {"width", num(std::fabs(w))}, {"height", num(std::fabs(h))},
                {"class", cls}});
}

void Svg::text(double x, double y, const char* cls, std::string_view content, double angle) {
  out += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" class=\"" + escape(cls) + "\"";
  if (angle != 0) out += " transform=\"rotate(" + num(angle) + " " + num(x) + " " + num(y) + ")\"";
  out += ">" + escape(content) + "</text>\r\n";
}

}  // namespace plot
