/*
 * Reads and writes a settings file in registry-export text and moves the program's own settings in
 * and out of it. Open hands the file's bytes to Parse, which turns entries into typed
 * RegistryValue records and keeps their text. The Read methods then check readability and type,
 * and throw where a value does not fit. A Write replaces the entry in memory and drops its old
 * text, so Format prints untouched entries as they stood and changed ones from their fields.
 * Changes reach the disk only through Flush, which refuses to write after a failed Open.
 */
#include "app/settings_store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

#include "base/safe_file.h"

namespace zentrik {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

bool SameName(std::string_view a, std::string_view b) {
  // Value names compare like registry names: ASCII letters without case.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The carriage return is trimmed only at the end, so that lines split at '\n' parse the same
  // when the file has CRLF line ends.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Gives -1 for a character that is no hex digit; the callers test for it before they use the
// number.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at s[0] == '"'; the rest after the closing quote
// goes to *rest. Only \\ and \" are escapes, as in the export form.
std::optional<std::string> ReadQuoted(std::string_view s, std::string_view* rest) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    // A backslash before any other character is kept, so "C:\tmp" reads as it stands. In "a\" the
    // last quote counts as escaped, so the text has no end and nullopt is returned.
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out.push_back(s[++i]);
    } else if (c == '"') {
      *rest = s.substr(i + 1);
      return out;
    } else {
      out.push_back(c);
    }
  }
  return std::nullopt;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Reads pairs of hex digits separated by commas: "cd,00" gives 205 and 0. An empty list is valid
// and gives no bytes; a single digit, a trailing comma or another separator gives nullopt.
std::optional<std::vector<std::uint8_t>> ReadHexBytes(std::string_view s) {
  std::vector<std::uint8_t> bytes;
  s = Trim(s);
  if (s.empty()) return bytes;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i + 1 >= s.size()) return std::nullopt;
    const int high = HexDigit(s[i]);
    const int low = HexDigit(s[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    i += 2;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i == s.size()) return bytes;
    if (s[i] != ',') return std::nullopt;
    ++i;
  }
}

// Joins the bytes to UTF-16 units, low byte first, so 41,00 is "A". An odd number of bytes cannot
// be whole units and gives nullopt.
std::optional<std::string> Utf16ToUtf8(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  // The stored form ends with a terminating zero (or several, for odd writers).
  while (!units.empty() && units.back() == 0) units.pop_back();
  const QByteArray utf8 =
      QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Fills the typed part of value from the text after "=".
void ReadData(std::string_view data, RegistryValue& value) {
  // Data that cannot be understood only clears readable. Parse stores the value all the same, so
  // its text survives the next Flush.
  data = Trim(data);
  if (StartsWith(data, "\"")) {
    value.type = RegistryType::String;
    std::string_view rest;
    auto text = ReadQuoted(data, &rest);
    value.readable = text.has_value() && Trim(rest).empty();
    if (value.readable) value.text = *text;
    return;
  }
  if (StartsWith(data, "dword:")) {
    value.type = RegistryType::Dword;
    const std::string_view digits = Trim(data.substr(6));
    // Eight digits are the most that fit 32 bits. A bad digit counts as 0 in the loop below, which
    // does no harm because number is used only while readable holds. "dword:000000cd" gives 12 *
    // 16 + 13 = 205.
    value.readable = !digits.empty() && digits.size() <= 8;
    std::uint32_t number = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) value.readable = false;
      number = number * 16 + static_cast<std::uint32_t>(std::max(d, 0));
    }
    if (value.readable) value.dword = number;
    return;
  }
  std::size_t colon = 0;
  if (StartsWith(data, "hex:")) {
    value.type = RegistryType::Binary;
    colon = 3;
  } else if (StartsWith(data, "hex(")) {
    const std::size_t close = data.find("):");
    std::uint32_t type = 0;
    // The digits run from index 4 up to close, so these bounds demand one to eight of them and
    // type cannot overflow. For "hex(2):" close is 5.
    bool ok = close != std::string_view::npos && close > 4 && close <= 12;
    for (std::size_t i = 4; ok && i < close; ++i) {
      const int d = HexDigit(data[i]);
      ok = d >= 0;
      type = type * 16 + static_cast<std::uint32_t>(std::max(d, 0));
    }
    if (!ok) {
      value.readable = false;
      return;
    }
    value.type = static_cast<RegistryType>(type);
    // In both hex forms colon is the index of the colon itself, 3 for "hex:" and 6 for "hex(2):",
    // so the byte list starts one past it.
    colon = close + 1;
  } else {
    value.readable = false;
    return;
  }
  auto bytes = ReadHexBytes(data.substr(colon + 1));
  if (!bytes) {
    value.readable = false;
    return;
  }
  value.data = std::move(*bytes);
  // Strings and DWORDs written as hex get their typed field too, so the Read methods need not know
  // the form. Other types stay readable with only data filled.
  if (value.type == RegistryType::String || value.type == RegistryType::ExpandString) {
    auto text = Utf16ToUtf8(value.data);
    value.readable = text.has_value();
    if (text) value.text = std::move(*text);
  } else if (value.type == RegistryType::Dword) {
    // A DWORD in hex form has its low byte first: cd,00,00,00 is 205.
    value.readable = value.data.size() == 4;
    if (value.readable)
      value.dword = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                    (static_cast<std::uint32_t>(value.data[3]) << 24);
  }
}

std::string HexList(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char buffer[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
    if (i) out.push_back(',');
    out += buffer;
  }
  return out;
}

bool NeedsHexForm(std::string_view text) {
  // A line break or other control character cannot stand inside a quoted value.
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, the bytes of non-ASCII UTF-8 are negative and would pass as control
    // characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

std::string FormatValue(const RegistryValue& value) {
  // The text kept by Parse wins over the fields, so whoever changes a parsed value must clear
  // line, as Slot does, or the change is not written.
  if (!value.line.empty()) return value.line;
  std::string out = Quote(value.name) + "=";
  if (value.type == RegistryType::Dword) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "dword:%08x", value.dword);
    return out + buffer;
  }
  if (value.type == RegistryType::String && !NeedsHexForm(value.text))
    return out + Quote(value.text);
  std::vector<std::uint8_t> bytes = value.data;
  if (value.type == RegistryType::String || value.type == RegistryType::ExpandString) {
    const QString text =
        QString::fromUtf8(value.text.data(), static_cast<qsizetype>(value.text.size()));
    // The text is written as UTF-16, low byte first, with the closing zero unit that Utf16ToUtf8
    // takes off again: "A" becomes 41,00,00,00.
    bytes.clear();
    for (QChar c : text) {
      bytes.push_back(static_cast<std::uint8_t>(c.unicode() & 0xff));
      bytes.push_back(static_cast<std::uint8_t>(c.unicode() >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
  }
  char prefix[24];
  if (value.type == RegistryType::Binary)
    std::snprintf(prefix, sizeof prefix, "hex:");
  else
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
  return out + prefix + HexList(bytes);
}

}  // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

std::string SettingsStore::DefaultPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and to be ignored.
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + "/.config";
  return (base + "/Telvane/Zentrik.reg").toStdString();
}

bool SettingsStore::Open() {
  values_.clear();
  writable_ = true;
  QFile file(QString::fromStdString(path_));
  // writable_ stays true for a missing file, so the first Flush can create it.
  if (!file.exists()) return true;
  if (QFileInfo(file).size() > kMaxSettingsFileBytes || !file.open(QIODevice::ReadOnly)) {
    writable_ = false;
    return false;
  }
  // Asking for one byte more than the limit reveals a file that has grown since its size was
  // checked.
  const QByteArray bytes = file.read(kMaxSettingsFileBytes + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > kMaxSettingsFileBytes) {
    writable_ = false;
    return false;
  }
  values_ = Parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return true;
}

std::vector<RegistryValue> SettingsStore::Parse(std::string_view text) {
  std::vector<RegistryValue> values;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = Trim(lines[i]);
    if (!StartsWith(line, "\"")) continue;  // header, key, comment or blank line
    RegistryValue value;
    std::string_view rest;
    auto name = ReadQuoted(line, &rest);
    rest = Trim(rest);
    if (!name || !StartsWith(rest, "=")) continue;
    value.name = *name;
    // A copy rather than a view, because continuation lines may be appended to it.
    std::string data(Trim(rest.substr(1)));
    if (data == "-") {  // a deletion entry: the value is absent
      std::erase_if(values, [&](const RegistryValue& v) { return SameName(v.name, value.name); });
      continue;
    }
    // Long hex values continue on the next lines after a trailing backslash.
    if (StartsWith(data, "hex")) {
      // Advancing i here keeps the outer loop from parsing the continuation lines again. A
      // backslash on the very last line stays in data and makes the value unreadable.
      while (!data.empty() && data.back() == '\\' && i + 1 < lines.size()) {
        data.pop_back();
        data += Trim(lines[++i]);
      }
    }
    ReadData(data, value);
    // The line is rebuilt from the joined data, so a hex value that spanned several lines is
    // written back as one.
    value.line = Quote(value.name) + "=" + data;
    auto same = std::find_if(values.begin(), values.end(),
                             [&](const RegistryValue& v) { return SameName(v.name, value.name); });
    // For a repeated name the later entry wins but takes the place of the first, so names stay
    // unique and Find can stop at the first match.
    if (same != values.end())
      *same = std::move(value);
    else
      values.push_back(std::move(value));
  }
  return values;
}

std::string SettingsStore::Format(const std::vector<RegistryValue>& values) {
  std::string out(kHeader);
  out += "\n\n[";
  out += kSettingsKeyName;
  out += "]\n";
  for (const RegistryValue& value : values) out += FormatValue(value) + "\n";
  return out;
}

const RegistryValue* SettingsStore::Find(std::string_view name) const {
  for (const RegistryValue& value : values_)
    if (SameName(value.name, name)) return &value;
  return nullptr;
}

std::int32_t SettingsStore::ReadInteger(std::string_view name) const {
  const RegistryValue* value = Find(name);
  if (!value || !value->readable)
    throw SettingsReadError("Failed to get data for '" + std::string(name) + "'");
  if (value->type != RegistryType::Dword)
    throw SettingsReadError("Invalid data type for '" + std::string(name) + "'");
  // The cast brings negative numbers back: WriteInteger stores -10 as fffffff6, and it reads as
  // -10 again.
  return static_cast<std::int32_t>(value->dword);
}

std::string SettingsStore::ReadString(std::string_view name) const {
  const RegistryValue* value = Find(name);
  // A missing string is empty text, whereas ReadInteger throws for a missing number.
  if (!value) return std::string();
  if (!value->readable)
    throw SettingsReadError("Failed to get data for '" + std::string(name) + "'");
  if (value->type != RegistryType::String && value->type != RegistryType::ExpandString)
    throw SettingsReadError("Invalid data type for '" + std::string(name) + "'");
  return value->text;
}

// Returns an entry reset to its defaults, in its old place or new at the end. The reference holds
// only until values_ next changes, since growing the vector may move its elements.
RegistryValue& SettingsStore::Slot(std::string_view name) {
  for (RegistryValue& value : values_) {
    if (SameName(value.name, name)) {
      value = RegistryValue{};
      value.name = std::string(name);
      return value;
    }
  }
  values_.emplace_back();
  values_.back().name = std::string(name);
  return values_.back();
}

void SettingsStore::WriteInteger(std::string_view name, std::int32_t number) {
  RegistryValue& value = Slot(name);
  value.type = RegistryType::Dword;
  value.dword = static_cast<std::uint32_t>(number);
}

void SettingsStore::WriteString(std::string_view name, std::string_view text) {
  RegistryValue& value = Slot(name);
  value.type = RegistryType::String;
  value.text = std::string(text);
}

bool SettingsStore::Flush() {
  // After a failed Open values_ does not hold what is in the file, so writing it would erase those
  // settings.
  if (!writable_) return false;
  const QString path = QString::fromStdString(path_);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  const std::string text = Format(values_);
  try {
    WriteFileAtomically(path_, std::span<const std::uint8_t>(
                                   reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (const StreamError&) {
    return false;
  }
  return true;
}

}  // namespace zentrik

namespace zentrik {

std::string LoadSettings(SettingsStore& store, SettingsValues& values) {
  try {
    // The bounds come first and must exist, so an empty store fails at "Left" and leaves values
    // untouched. If "Height" fails, Left and Top have already been replaced.
    values.Left = store.ReadInteger("Left");
    values.Top = store.ReadInteger("Top");
    values.Height = store.ReadInteger("Height");
    values.Width = store.ReadInteger("Width");
    values.FilterIndex = store.ReadInteger("Filter");
    values.CautionShown = store.ReadInteger("Nag256");
    values.LastOpen = store.ReadString("LastOpen");
    values.LastSave = store.ReadString("LastSave");
    values.ExpertMode = store.ReadBool("ExpertMode");
    values.OpenFolder = store.ReadString("OpenFolder");
  } catch (const SettingsReadError& error) {
    store.WriteInteger("Nag256", 0);
    // The result is ignored: if the file cannot be written, the 0 stands in memory only.
    store.Flush();
    return error.what();
  }
  return std::string();
}

void StoreCautionShown(SettingsStore& store, SettingsValues& values) {
  values.CautionShown = 1;
  store.WriteInteger("Nag256", 1);
  store.Flush();
}

bool StoreSettings(SettingsStore& store, const SettingsValues& values) {
  // Only the Flush at the end touches the disk, so values the caller wrote to the store beforehand
  // go out in the same file. "Nag256" is not set here and keeps what the store holds.
  store.WriteInteger("Left", values.Left.value_or(0));
  store.WriteInteger("Top", values.Top.value_or(0));
  store.WriteInteger("Height", values.Height.value_or(0));
  store.WriteInteger("Width", values.Width.value_or(0));
  store.WriteInteger("Filter", values.FilterIndex);
  store.WriteString("LastSave", values.LastSave);
  store.WriteString("LastOpen", values.LastOpen);
  store.WriteInteger("ExpertMode", values.ExpertMode ? 1 : 0);
  store.WriteString("OpenFolder", values.OpenFolder);
  return store.Flush();
}

}  // namespace zentrik
