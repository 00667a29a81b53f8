/*
 * Builds a JSON object as one growing string, escaping text of any bytes on the way. IsUtf8 and
 * JsonQuote step through text with the same scanner, so a value gets its hexadecimal member
 * exactly when its quoted form had to replace a byte. Each Add lets Key write the separator and
 * name, then appends the value. The closing brace is left to Text(), so the stored text stays open
 * for further members.
 */
#include "cli/json.h"

#include <cstdio>

namespace zentrik::cli {

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (no overlong form, no
// surrogate, nothing past U+10FFFF), or 0.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  // C0 and C1 are left out as leads because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0, a second byte below A0 would encode a value under U+0800, which fits in two bytes;
    // after ED, one above 9F would land in the surrogates from U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, since a sequence may be cut off by the end of the text.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceAt(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8SequenceAt(text, i);
    if (n == 0) {
      // A byte of no UTF-8 character stands as U+FFFD.
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string HexBytes(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(text.size() * 2);
  // Unsigned, so that bytes from 0x80 up don't give a negative index; 0xC3 gives "c3".
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

void JsonObject::Key(const std::string& key) {
  // The text starts as "{", so a length above 1 means a member is already there and needs a comma
  // after it.
  if (text_.size() > 1) text_ += ",";
  text_ += JsonQuote(key) + ":";
}

JsonObject& JsonObject::Add(const std::string& key, const std::string& value) {
  Key(key);
  text_ += JsonQuote(value);
  // The exact bytes of a text that is not UTF-8 (a file name, mostly).
  if (!IsUtf8(value)) {
    Key(key + "_hex");
    text_ += JsonQuote(HexBytes(value));
  }
  return *this;
}

JsonObject& JsonObject::Add(const std::string& key, std::int64_t value) {
  Key(key);
  text_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Add(const std::string& key, double value, int decimals) {
  Key(key);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  text_ += buf;
  return *this;
}

JsonObject& JsonObject::Add(const std::string& key, double value) {
  Key(key);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  text_ += buf;
  return *this;
}

}  // namespace zentrik::cli
