// A small JSON object writer for the command-line tool's one-line reports.
#pragma once

#include <cstdint>
#include <string>

namespace zentrik::cli {

class JsonObject {
 public:
  JsonObject& Add(const std::string& key, const std::string& value);
  JsonObject& Add(const std::string& key, std::int64_t value);
  JsonObject& Add(const std::string& key, double value);
  JsonObject& Add(const std::string& key, double value, int decimals);
  std::string Text() const { return text_ + "}"; }

 private:
  void Key(const std::string& key);
  std::string text_ = "{";
};

std::string JsonQuote(const std::string& text);

}  // namespace zentrik::cli
