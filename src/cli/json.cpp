/*
 * Builds a one-line JSON object as text: members are appended in call order, and each Add returns
 * the object so that calls chain.
 */
#include "cli/json.h"

#include <cstdio>

namespace zentrik::cli {

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, are not taken for control characters
  // and pass through unchanged.
  for (unsigned char c : text) {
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

void JsonObject::Key(const std::string& key) {
  // The text starts as "{", so a longer one already has a member and needs a comma. Repeated keys
  // are not merged.
  if (text_.size() > 1) text_ += ",";
  text_ += JsonQuote(key) + ":";
}

JsonObject& JsonObject::Add(const std::string& key, const std::string& value) {
  Key(key);
  text_ += JsonQuote(value);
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
