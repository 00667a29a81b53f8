// A small JSON object writer for the command-line tool's one-line reports.
#pragma once

#include <cstdint>
#include <string>

namespace zentrik::cli {

class JsonObject {
 public:
  // A text that is not UTF-8 gets a second member, key + "_hex", with its bytes
  // in hexadecimal (so "input" is readable and "input_hex" exact).
  JsonObject& Add(const std::string& key, const std::string& value);
  JsonObject& Add(const std::string& key, std::int64_t value);
  JsonObject& Add(const std::string& key, double value);
  JsonObject& Add(const std::string& key, double value, int decimals);
  std::string Text() const { return text_ + "}"; }

 private:
  void Key(const std::string& key);
  std::string text_ = "{";
};

// A JSON string of text. A byte that is no part of a well-formed UTF-8 character
// is written as \ufffd (U+FFFD), so the line is valid JSON for any bytes.
std::string JsonQuote(const std::string& text);
// Whether text is well-formed UTF-8.
bool IsUtf8(const std::string& text);
// The bytes in lower-case hexadecimal, two digits a byte.
std::string HexBytes(const std::string& text);

}  // namespace zentrik::cli
