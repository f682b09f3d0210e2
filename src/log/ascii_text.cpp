#include "log/ascii_text.h"

#include "core/text.h"

namespace tavrin {

namespace {

// U+00C0 to U+00FF, one plain letter each; '*' where it takes two, '?' where
// there is none.
constexpr const char kLatin1Letters[] = "AAAAAA*CEEEEIIIIDNOOOOO?OUUUUY**aaaaaa*ceeeeiiiidnooooo?ouuuuy*y";
// U+0100 to U+017F likewise.
constexpr const char kLatinExtendedLetters[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi**JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo**RrRrRrSsSsSsSsTtTtTtUuUuUuUu"
    "UuUuWwYyYZzZzZzs";

// The plain form of a code point beyond ASCII; "" when it has none.
std::string plainForm(uint32_t code) {
  switch (code) {
    case 0x00C6: return "AE";
    case 0x00DE: return "TH";
    case 0x00DF: return "ss";
    case 0x00E6: return "ae";
    case 0x00FE: return "th";
    case 0x0132: return "IJ";
    case 0x0133: return "ij";
    case 0x0152: return "OE";
    case 0x0153: return "oe";
    case 0x00A0: return " ";
    case 0x00AB:
    case 0x00BB:
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F: return "\"";
    case 0x00B4:
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032: return "'";
    case 0x00AD:
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212: return "-";
    case 0x2026: return "...";
    default: break;
  }
  if (code >= 0x00C0 && code <= 0x00FF) {
    char letter = kLatin1Letters[code - 0x00C0];
    return letter == '?' ? "" : std::string(1, letter);
  }
  if (code >= 0x0100 && code <= 0x017F) return std::string(1, kLatinExtendedLetters[code - 0x0100]);
  return "";
}

// Decodes the UTF-8 sequence at text[at]; its length, 0 when it is none.
size_t decodeUtf8(const std::string& text, size_t at, uint32_t& code) {
  unsigned char first = static_cast<unsigned char>(text[at]);
  size_t length = first >= 0xF0 && first <= 0xF4 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 && first <= 0xDF ? 2 : 0;
  if (first >= 0xF5 || length == 0 || at + length > text.size()) return 0;
  code = first & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

std::string asciiText(const std::string& text, bool& changed) {
  changed = false;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    changed = true;
    uint32_t code = 0;
    size_t length = decodeUtf8(text, i, code);
    if (length == 0) {  // a byte that is no UTF-8
      out += '?';
      ++i;
      continue;
    }
    std::string plain = plainForm(code);
    out += plain.empty() ? "?" : plain;
    i += length;
  }
  return out;
}

std::string loggableText(const std::string& text) {
  bool changed = false;
  std::string ascii = asciiText(text, changed);
  std::string out;
  out.reserve(ascii.size());
  for (size_t i = 0; i < ascii.size(); ++i) {
    char c = ascii[i];
    if (c == '\r' && i + 1 < ascii.size() && ascii[i + 1] == '\n') continue;  // a line break is one blank
    if (c == '\r' || c == '\n' || c == '\t') {
      out += ' ';
    } else if (static_cast<unsigned char>(c) >= 32 && c != 127) {
      out += upperCaseLetter(c);
    }
  }
  size_t start = out.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  return out.substr(start, out.find_last_not_of(' ') - start + 1);
}

}  // namespace tavrin
