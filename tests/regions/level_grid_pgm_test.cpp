// Level grids as PGM files: both forms read, the binary form written, and every
// malformed input refused with a message.
#include "regions/level_grid_pgm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace zentrik {
namespace {

// Copies by the string's length, so zero bytes inside it survive. A literal that contains a zero
// byte must therefore reach this as a std::string built with an explicit length, or it would be
// cut at the first zero.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A 17 x 9 picture has a grid of 3 x 2 cells.
constexpr int kWidth = 17;
// Each side gives size / 8 + 1 cells in whole-number division: 17 / 8 + 1 = 3 columns and 9 / 8 +
// 1 = 2 rows, so a matching raster holds six samples.
constexpr int kHeight = 9;

TEST(LevelGridPgm, WrittenGridReadsBack) {
  const std::vector<std::uint8_t> cells = {0, 1, 2, 3, 2, 1};
  const std::vector<std::uint8_t> file = FormatLevelGridPgm(cells, kWidth, kHeight);
  // The header is compared byte for byte: magic, grid size in cells rather than pixels, then 3 as
  // maxval, with the samples following the single newline.
  std::vector<std::uint8_t> expected = Bytes("P5\n3 2\n3\n");
  expected.insert(expected.end(), cells.begin(), cells.end());
  EXPECT_EQ(file, expected);

  const LevelGridPgm read = ParseLevelGridPgm(file, kWidth, kHeight);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.cells, cells);
}

// Every case encodes the same six cells, so one expected grid serves them all. Levels are taken as
// they stand and not scaled by maxval: a 3 under maxval 255 or 65535 is still level 3. Samples of
// two bytes come high byte first, so 12 bytes give six cells.
TEST(LevelGridPgm, ReadsTheFormsOtherToolsWrite) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {"text with comments", Bytes("P2\n# levels\n3 2 # size\n3\n0 1 2\n3 2 1\n")},
      {"text on one line", Bytes("P2 3 2 255 0 1 2 3 2 1")},
      {"binary with comment and trailing newline",
       Bytes(std::string("P5\n#x\n3 2\n255\n") + std::string("\0\1\2\3\2\1\n", 7))},
      {"binary, two bytes a sample",
       Bytes(std::string("P5 3 2 65535\n") + std::string("\0\0\0\1\0\2\0\3\0\2\0\1", 12))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LevelGridPgm read = ParseLevelGridPgm(c.data, kWidth, kHeight);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.cells, (std::vector<std::uint8_t>{0, 1, 2, 3, 2, 1}));
  }
}

// Cells are named column first, counted from zero. In the "level 4" input the 4 is sample 4 of a
// grid three wide, so it sits at column 4 % 3 = 1, row 4 / 3 = 1. Early ends count whole samples:
// 11 bytes at two bytes each make 5 of 6.
TEST(LevelGridPgm, MalformedInputIsRefusedWithAMessage) {
  using Input = std::pair<const char*, std::vector<std::uint8_t>>;
  // Each part of a message with the inputs that must give it.
  const std::pair<const char*, std::vector<Input>> groups[] = {
      {"not a PGM",
       {{"empty", {}},
        {"colour image", Bytes("P6 3 2 3\n012321")},
        {"magic run into the width", Bytes("P53 2 3\n")}}},
      {"bad PGM header",
       {{"no maxval", Bytes("P5\n3 2\n")},
        {"letters for a size", Bytes("P2 three 2 3\n")},
        {"number run into text", Bytes("P2 3x 2 3\n")},
        {"absurd width", Bytes("P5 99999999999999999999 2 3\n")}}},
      {"maxval",
       {{"maxval zero", Bytes("P2 3 2 0\n0 0 0 0 0 0")},
        {"maxval too large", Bytes("P2 3 2 65536\n0 0 0 0 0 0")}}},
      {"needs 3 x 2",
       {{"too wide", Bytes("P2 4 2 3\n0 0 0 0 0 0 0 0")}, {"too short", Bytes("P2 3 1 3\n0 0 0")}}},
      {"cell 1, 1 holds 4", {{"level 4", Bytes("P2 3 2 255\n0 1 2 3 4 0")}}},
      {"cell 2, 0 holds 2", {{"level above maxval", Bytes("P2 3 2 1\n0 1 2 0 0 0")}}},
      {"holds 255",
       {{"binary level 255",
         Bytes(std::string("P5 3 2 255\n") + std::string("\0\0\0\0\0\xff", 6))}}},
      {"ends early (3 of 6", {{"binary data ends early", Bytes("P5 3 2 3\n\1\1\1")}}},
      {"no raster", {{"binary without a raster", Bytes("P5 3 2 3")}}},
      {"ends early (5 of 6",
       {{"two-byte data ends early", Bytes(std::string("P5 3 2 300\n") + std::string(11, '\0'))}}},
      {"ends early (4 of 6", {{"text data ends early", Bytes("P2 3 2 3\n0 1 2 3")}}},
      {"cell 0, 1 is not a number", {{"text with a stray letter", Bytes("P2 3 2 3\n0 1 2 a 0 0")}}},
      {"cell 2, 0 is not a number", {{"negative level", Bytes("P2 3 2 3\n0 1 -2 0 0 0")}}},
      {"more data",
       {{"binary data too long", Bytes("P5 3 2 3\n\1\1\1\1\1\1\1")},
        {"text data too long", Bytes("P2 3 2 3\n0 0 0 0 0 0 0")}}},
  };
  for (const auto& [message_part, inputs] : groups) {
    for (const auto& [name, data] : inputs) {
      SCOPED_TRACE(name);
      const LevelGridPgm read = ParseLevelGridPgm(data, kWidth, kHeight);
      EXPECT_FALSE(read.ok());
      EXPECT_NE(read.error.find(message_part), std::string::npos) << read.error;
      // A refusal must hand back no cells, even when some samples were readable before the fault.
      EXPECT_TRUE(read.cells.empty());
    }
  }
}

class LevelGridPgmFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name is part of the path, which keeps the fixture's tests out of each other's
    // directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("zentrik-pgm-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name, since TearDown would not
    // have run then.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(LevelGridPgmFiles, WriteThenReadAFile) {
  const std::string path = (dir_ / "levels.pgm").string();
  const std::vector<std::uint8_t> cells = {3, 3, 0, 1, 1, 2};
  EXPECT_EQ(WriteLevelGridPgm(path, cells, kWidth, kHeight), "");
  const LevelGridPgm read = ReadLevelGridPgm(path, kWidth, kHeight);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.cells, cells);
  // A successful write must leave nothing at the target path with ".part" appended.
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));

  // The same file does not fit a picture of another grid size.
  const LevelGridPgm other = ReadLevelGridPgm(path, 24, 9);
  // 24 / 8 + 1 = 4 columns, while the file holds 3.
  EXPECT_NE(other.error.find("needs 4 x 2"), std::string::npos) << other.error;
}

TEST_F(LevelGridPgmFiles, FailuresLeaveNoFileBehind) {
  const LevelGridPgm missing = ReadLevelGridPgm((dir_ / "none.pgm").string(), kWidth, kHeight);
  EXPECT_NE(missing.error.find("cannot open"), std::string::npos) << missing.error;

  const std::string in_missing_dir = (dir_ / "no" / "levels.pgm").string();
  EXPECT_NE(WriteLevelGridPgm(in_missing_dir, std::vector<std::uint8_t>(6, 0), kWidth, kHeight),
            "");
  // The failed write must not create the missing parent directory either.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));

  // A grid of the wrong size is not written at all, not even over an old file.
  const std::string path = (dir_ / "old.pgm").string();
  { std::ofstream(path) << "old"; }
  // Five cells are one short of the six that 17 x 9 needs.
  EXPECT_NE(WriteLevelGridPgm(path, std::vector<std::uint8_t>(5, 0), kWidth, kHeight), "");
  std::ifstream old(path);
  // Compares the content, because a file that was opened for writing and then abandoned would
  // still exist, but empty.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
}

}  // namespace
}  // namespace zentrik
