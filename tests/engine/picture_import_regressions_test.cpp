// Hostile inputs kept from fuzzing, under tests/data/regressions/<reader>/, run
// through the fuzz targets' entry point: the whole import into the open picture,
// as the window's Open runs it. Each must open or end with one error message.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../fuzz/fuzz_import.h"
#include "engine/headless.h"
#include "engine/picture_import.h"

// The system's AV1 decoder, as libheif drives it, leaks a few bytes on a file
// whose image item holds no data (one of the regression inputs).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\n"; }

namespace zentrik {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Inputs that once broke the reader, kept as found by the fuzzer. Each must end
// either opened or with exactly one message.
TEST(BmpTargaReader, FuzzRegressions) {
  const std::filesystem::path folder =
      std::filesystem::path(ZENTRIK_TEST_DATA) / "regressions" / "bmp_targa";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no regression inputs";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream file(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto outcome = fuzz::ImportBytes(ImageFileType::Bmp, bytes.data(), bytes.size());
    EXPECT_EQ(outcome.messages.size(), outcome.opened ? 0u : 1u);
  }
}

// Hostile inputs kept from fuzzing, run through the fuzzer's entry point; each
// listed one must end exactly as recorded, any other must open or give one message.
TEST(JpegReader, RegressionInputs) {
  const std::filesystem::path dir =
      std::filesystem::path(ZENTRIK_TEST_DATA) / "regressions" / "jpeg";
  std::map<std::string, std::string> expected;
  std::ifstream list(dir / "expected.txt");
  for (std::string line; std::getline(list, line);) {
    const auto bar = line.find('|');
    if (line.empty() || line[0] == '#' || bar == std::string::npos) continue;
    expected[line.substr(0, bar)] = line.substr(bar + 1);
  }
  ASSERT_FALSE(expected.empty());
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "expected.txt") continue;
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const fuzz::ImportOutcome outcome =
        fuzz::ImportBytes(ImageFileType::Jpeg, bytes.data(), bytes.size());
    const std::string result =
        outcome.opened
            ? "opened " + std::to_string(outcome.width) + "x" + std::to_string(outcome.height)
            : (outcome.messages.size() == 1
                   ? outcome.messages[0].text
                   : "messages: " + std::to_string(outcome.messages.size()));
    const auto want = expected.find(name);
    if (want != expected.end()) {
      EXPECT_EQ(result, want->second);
    } else {
      EXPECT_TRUE(outcome.opened || outcome.messages.size() == 1) << result;
    }
  }
}

// Inputs that once went wrong, run through the fuzz target's entry point.
TEST(TiffReader, RegressionInputs) {
  const fs::path folder = fs::path(ZENTRIK_TEST_DATA) / "regressions" / "tiff";
  if (!fs::exists(folder)) GTEST_SKIP() << "no regression inputs";
  for (const auto& entry : fs::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<std::uint8_t> bytes = ReadFile(entry.path().string());
    const fuzz::ImportOutcome outcome =
        fuzz::ImportBytes(ImageFileType::Tiff, bytes.data(), bytes.size());
    int errors = 0;
    for (const ShownMessage& m : outcome.messages) errors += m.icon == MessageIcon::Exclamation;
    EXPECT_EQ(errors, outcome.opened ? 0 : 1);
  }
}

// Inputs that once went wrong, run through the fuzz targets' entry point.
TEST(PictureFormats, RegressionInputs) {
  struct Folder {
    const char* name;
    ImageFileType type;
  } folders[] = {{"png", ImageFileType::Png},
                 {"webp", ImageFileType::Webp},
                 {"heif", ImageFileType::Heif},
                 {"pnm", ImageFileType::Pnm}};
  for (const Folder& f : folders) {
    const fs::path folder = fs::path(ZENTRIK_TEST_DATA) / "regressions" / f.name;
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      SCOPED_TRACE(entry.path().filename().string());
      std::ifstream file(entry.path(), std::ios::binary);
      const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      const fuzz::ImportOutcome outcome = fuzz::ImportBytes(f.type, bytes.data(), bytes.size());
      EXPECT_EQ(outcome.messages.size(), outcome.opened ? 0u : 1u);
    }
  }
}

}  // namespace
}  // namespace zentrik
