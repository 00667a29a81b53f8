// SettingsStore: the program's settings key, kept as a text file in the user's
// configuration folder in the registry-export form
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Telvane\Zentrik]
//   "Left"=dword:000000cd
//   "LastOpen"="/home/ann/pictures/photo.bmp"
//
// Every value keeps its registry type, so the settings code reads it with the same
// rules as a registry accessor: an integer must exist and be a DWORD, a string may
// be missing but must not have another type. Values the program does not know are
// kept as they stand. Writes change the store in memory; Flush replaces the file
// through the program's one writer (WriteFileAtomically: temporary file + rename,
// a regular file only), so a crash never leaves half a file.
//
// The store never stops the program: a file that cannot be read is taken as an
// empty key (and is then never overwritten, so nothing in it is lost), and a file
// that cannot be written only makes Flush return false.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zentrik {

// Registry value types as they appear in the export form (hex(N) gives N).
enum class RegistryType : std::uint32_t {
  None = 0,
  String = 1,
  ExpandString = 2,
  Binary = 3,
  Dword = 4,
  DwordBigEndian = 5,
  MultiString = 7,
  Qword = 11,
};

// A failed read; what() is "Failed to get data for '<name>'" or "Invalid data type
// for '<name>'".
struct SettingsReadError : std::runtime_error {
  explicit SettingsReadError(const std::string& message) : std::runtime_error(message) {}
};

struct RegistryValue {
  std::string name;
  RegistryType type = RegistryType::None;
  // False when the line could not be understood; reading such a value fails.
  bool readable = true;
  std::uint32_t dword = 0;
  std::string text;                // String and ExpandString, UTF-8
  std::vector<std::uint8_t> data;  // the raw bytes of every hex form
  std::string line;                // the value as it stood in the file, for unknown values
};

inline constexpr const char* kSettingsKeyName = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvane\\Zentrik";
// A settings file larger than this is not read (it cannot be ours).
inline constexpr std::int64_t kMaxSettingsFileBytes = 1 << 20;

class SettingsStore {
 public:
  // An empty store bound to a file; Open reads it.
  explicit SettingsStore(std::string path);

  // $XDG_CONFIG_HOME/Telvane/Zentrik.reg, by default ~/.config/Telvane/Zentrik.reg.
  static std::string DefaultPath();

  // Reads the file. A missing file is an empty key (true). A file that exists but
  // cannot be read, or is too large, also gives an empty key, returns false and
  // disables writing back.
  bool Open();
  const std::string& path() const { return path_; }
  bool writable() const { return writable_; }

  // Registry-accessor reads; throw SettingsReadError.
  std::int32_t ReadInteger(std::string_view name) const;
  bool ReadBool(std::string_view name) const { return ReadInteger(name) != 0; }
  std::string ReadString(std::string_view name) const;

  void WriteInteger(std::string_view name, std::int32_t value);
  void WriteString(std::string_view name, std::string_view text);

  // Writes the file atomically, creating its folder; false when that fails.
  bool Flush();

  const RegistryValue* Find(std::string_view name) const;
  const std::vector<RegistryValue>& values() const { return values_; }

  // The text form, exposed for the tests.
  static std::vector<RegistryValue> Parse(std::string_view text);
  static std::string Format(const std::vector<RegistryValue>& values);

 private:
  RegistryValue& Slot(std::string_view name);

  std::string path_;
  std::vector<RegistryValue> values_;
  bool writable_ = true;
};

}  // namespace zentrik

namespace zentrik {

// The settings the program keeps between runs, as the window holds them. The
// bounds are absent until read (the window then keeps its first placement).
struct SettingsValues {
  std::optional<std::int32_t> Left;
  std::optional<std::int32_t> Top;
  std::optional<std::int32_t> Height;
  std::optional<std::int32_t> Width;
  std::int32_t FilterIndex = 1;  // the open dialog's filter, as stored (no range check)
  std::int32_t CautionShown = 0;
  std::string LastOpen;    // the open dialog's file name
  std::string LastSave;    // the save dialog's file name
  std::string OpenFolder;  // the open dialog's last folder
  bool ExpertMode = false;
};

// Reads the values in their fixed order into values, each replacing the value in
// memory as soon as it is read. The first failed read stops the reading: the
// values read so far stay, the rest keep what values held, "Nag256" is written as
// 0 and the failure text is returned (nothing is shown). Empty when all were read.
std::string LoadSettings(SettingsStore& store, SettingsValues& values);

// CautionShown := 1 and "Nag256" = 1 written at once.
void StoreCautionShown(SettingsStore& store, SettingsValues& values);

// Writes the nine values in their fixed order and flushes the store; bounds that
// are absent are written as 0. False when the file could not be written.
bool StoreSettings(SettingsStore& store, const SettingsValues& values);

}  // namespace zentrik
