// The figure as SVG text: elements with escaped attribute values and text,
// numbers written without the locale, CR LF line ends.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace plot {

// A coordinate: two decimals, never "-0.00"; a value that is not finite, which
// the drawing never passes, is written as 0 so that the file stays valid.
std::string num(double v);

// A value for a label: `digits` significant digits, a minus sign rather than a
// hyphen, a power of ten as "×10⁻⁵", and "NaN", "∞" for the special values.
std::string value(double v, int digits = 4);

// Text or an attribute value for XML: markup characters become references,
// control characters and bytes that are not UTF-8 become "?".
std::string escape(std::string_view text);

// The power of ten n as superscript digits ("⁻⁴").
std::string superscript(int n);

struct Attr {
  const char* name;
  std::string value;
};

struct Svg {
  std::string out;

  void open(const char* tag, std::initializer_list<Attr> attrs = {});
  void leaf(const char* tag, std::initializer_list<Attr> attrs);
  void close(const char* tag);
  void raw(std::string_view text);  // markup written as it stands (the style sheet)

  void line(double x1, double y1, double x2, double y2, const char* cls);
  void rect(double x, double y, double w, double h, const char* cls);
  // Text at (x, y) in a class; `angle` turns it about that point (-90: upwards).
  void text(double x, double y, const char* cls, std::string_view content, double angle = 0);
};

}  // namespace plot
