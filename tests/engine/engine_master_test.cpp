// The master build and the pipeline around it: the master's tables and layout,
// mode switches, the state the pipeline leaves, and library failures outside an
// import arriving as exceptions.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "import/report_error.h"
#include "regions/region_history.h"

namespace zentrik::test {
namespace {

TEST(MasterJpeg, AllOneTablesAndTheModesLayout) {
  for (const ModeLayout& c : kModeLayouts) {
    SCOPED_TRACE(ColorModeName(c.mode));
    EngineFixture f;
    f.Open(17, 17, c.mode);
    const std::vector<std::uint8_t>& master = f.state.Master.MasterStream->Bytes();
    const auto dqt = Segments(master, 0xDB);
    ASSERT_EQ(dqt.size(), std::size_t(c.components == 1 ? 1 : 2));
    for (const auto& table : dqt)
      for (int k = 0; k < 64; ++k) EXPECT_EQ(table[1 + k], 1);
    const auto sof = Segments(master, 0xC0);
    ASSERT_EQ(sof.size(), 1u);
    EXPECT_EQ(sof[0][5], c.components);
    EXPECT_EQ(sof[0][7], c.y_sampling);
    for (int ci = 1; ci < c.components; ++ci) EXPECT_EQ(sof[0][7 + 3 * ci], 0x11);
    // 17 x 17: three blocks a side per component, two for 4:2:0 chroma.
    const Coefficients coefficients = ReadCoefficients(master);
    for (int ci = 0; ci < c.components; ++ci) {
      const int blocks = (c.mode == ColorModeValue::Standard && ci > 0) ? 2 : 3;
      EXPECT_EQ(coefficients.width_in_blocks[ci], blocks);
      EXPECT_EQ(coefficients.height_in_blocks[ci], blocks);
    }
  }
}

TEST(MasterJpeg, ModeSwitchAndBackRebuildsTheSameMasterAndKeepsTheLevels) {
  EngineFixture f;
  f.Load(37, 23);
  NewPicture(f.state, f.Settings());
  const std::vector<std::uint8_t> standard = f.state.Master.MasterStream->Bytes();
  f.state.Levels.BlockLevelGrid[3] = 2;
  f.settings.mode = ColorModeValue::Grayscale;
  BuildMaster(f.state, f.Settings());
  EXPECT_EQ(f.state.ColorMode, ColorModeValue::Grayscale);
  EXPECT_NE(f.state.Master.MasterStream->Bytes(), standard);
  f.settings.mode = ColorModeValue::ExtraColor;
  BuildMaster(f.state, f.Settings());
  EXPECT_EQ(f.state.ColorMode, ColorModeValue::ExtraColor);
  f.settings.mode = ColorModeValue::Standard;
  BuildMaster(f.state, f.Settings());
  EXPECT_EQ(f.state.Master.MasterStream->Bytes(), standard);
  EXPECT_EQ(f.state.Levels.BlockLevelGrid[3], 2);
}

TEST(MasterJpeg, GrayPictureHasEmptyChromaInColourModes) {
  for (ColorModeValue mode : {ColorModeValue::ExtraColor, ColorModeValue::Standard}) {
    EngineFixture f;
    f.Load(37, 23, 24, [](int x, int y) {
      const std::uint32_t v = (x * 9 + y * 5) & 0xFF;
      return v << 16 | v << 8 | v;
    });
    f.SetMode(mode);
    NewPicture(f.state, f.Settings());
    const Coefficients c = ReadCoefficients(f.state.Master.MasterStream->Bytes());
    for (int ci = 1; ci < 3; ++ci)
      for (JCOEF v : c.blocks[ci]) ASSERT_EQ(v, 0) << "mode " << int(mode) << " component " << ci;
  }
}

TEST(Pipeline, StatesAroundTheOperations) {
  EngineFixture f;
  f.Load(37, 23);
  NewPicture(f.state, f.Settings());
  EXPECT_TRUE(f.state.PictureLoaded);
  EXPECT_FALSE(f.state.NoRequantize);
  EXPECT_FALSE(f.state.Levels.BlockLevelGrid.empty()) << "the regions can be edited";
  EXPECT_EQ(f.state.Levels.GridSize, (23 / 8 + 1) * (37 / 8 + 1));
  EXPECT_EQ(f.shell.Compressed()->prepared_width, 37);
  EXPECT_TRUE(f.state.Master.PreviewDecoder && f.state.Master.TableHolder);

  f.state.Levels.BlockLevelGrid[0] = 3;
  ClearPicture(f.state);
  EXPECT_TRUE(f.state.NoRequantize);
  EXPECT_FALSE(f.state.Master.PreviewDecoder || f.state.Master.TableHolder ||
               f.state.Master.LowColorWriter);
  EXPECT_FALSE(f.state.WorkStream || f.state.InputStream);
  EXPECT_TRUE(f.state.Levels.BlockLevelGrid.empty());

  // A new picture starts with zeroed levels.
  f.Load(37, 23);
  NewPicture(f.state, f.Settings());
  for (std::uint8_t level : f.state.Levels.BlockLevelGrid) EXPECT_EQ(level, 0);
}

// A library failure comes back as FatalLibraryError with the fatal caption and
// the library's text, shown by nobody yet; the program decides what follows, and
// the state can still be cleared and reused.
TEST(Pipeline, LibraryFailureIsAnExceptionWithItsMessage) {
  EngineFixture f;
  f.Load(65501, 1);
  try {
    NewPicture(f.state, f.Settings());
    ADD_FAILURE() << "no failure";
  } catch (const PassFailed&) {
    ADD_FAILURE() << "a failure of the master is not a failed pass";
  } catch (const FatalLibraryError& e) {
    EXPECT_EQ(e.caption, "Fatal Error, Aborting ...");
    EXPECT_EQ(std::string(e.what()), "Maximum supported image dimension is 65500 pixels");
  }
  EXPECT_TRUE(f.shell.messages.empty());
  EXPECT_FALSE(f.state.PictureLoaded);
  ClearPicture(f.state);
  f.Load(9, 9);
  NewPicture(f.state, f.Settings());
  EXPECT_TRUE(f.state.PictureLoaded);
}

// The grids of a new picture: a size without a grid, one above the pixel limit and
// memory that cannot be had are each raised as a library failure is (the fatal
// caption, the text for the box), and leave no grid and nothing to undo.
TEST(Pipeline, LevelGridSetupFailuresAreRaisedWithTheirMessage) {
  struct Case {
    const char* name;
    int width, height;
    std::int64_t max_megapixels;
    const char* text;
  } cases[] = {
      {"no grid", 0, 10, 256, "Cannot set up the region grids of a picture of 0 x 10 pixels"},
      {"negative side", 10, -1, 256,
       "Cannot set up the region grids of a picture of 10 x -1 pixels"},
      {"pixel limit", 2000, 1000, 1, "Picture too large: 2000 x 1000 pixels (limit 1 megapixels)"},
      {"too many cells", 1000000, 1000000, 1000000,
       "Not enough memory for the region grids of a picture of 1000000 x 1000000 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    f.state.views = &f.shell;
    f.state.MaxMegapixels = c.max_megapixels;
    SetUpLevelGrids(f.state, 17, 9);
    SnapshotRegions(f.state.Levels);
    ASSERT_TRUE(CanUndo(f.state.Levels));
    try {
      SetUpLevelGrids(f.state, c.width, c.height);
      ADD_FAILURE() << "no failure";
    } catch (const FatalLibraryError& e) {
      EXPECT_EQ(e.caption, "Fatal Error, Aborting ...");
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    EXPECT_TRUE(f.shell.messages.empty());
    EXPECT_TRUE(f.state.Levels.BlockLevelGrid.empty());
    EXPECT_FALSE(CanUndo(f.state.Levels));
  }
}

// Only the standard mode has a chroma grid of its own; a pass in the other modes
// leaves it as it is.
TEST(Pipeline, PassDerivesTheChromaGridInStandardModeOnly) {
  for (ColorModeValue mode :
       {ColorModeValue::Grayscale, ColorModeValue::ExtraColor, ColorModeValue::Standard}) {
    SCOPED_TRACE(ColorModeName(mode));
    EngineFixture f;
    f.Open(17, 9, mode);
    std::fill(f.state.Levels.BlockLevelGrid.begin(), f.state.Levels.BlockLevelGrid.end(), 1);
    f.state.Levels.ChromaLevelGrid = {9, 9};
    Recompress(f.state, f.state.Quality);
    EXPECT_EQ(f.state.Levels.ChromaLevelGrid,
              (mode == ColorModeValue::Standard ? std::vector<std::uint8_t>{1, 1}
                                                : std::vector<std::uint8_t>{9, 9}));
  }
}

}  // namespace
}  // namespace zentrik::test
