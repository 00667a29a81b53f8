// zentrik-cli end to end: the second form's output lines, JSON, regions, modes,
// files written, refusals and exit statuses, the conventions of a command-line
// tool and the batch across cores, run on the built program.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "byte_builder.h"
#include "cli_files.h"
#include "engine/preview_decoder.h"
#include "engine/quality_search.h"
#include "engine_test_support.h"
#include "icc_fixtures.h"
#include "jpeg_test_util.h"
#include "metadata_fixtures.h"
#include "regions/level_grids.h"
#include "tiff_fixture.h"

namespace zentrik::test {
namespace {

namespace fs = std::filesystem;

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string. The
    // result is copied into dir_ before the string goes out of scope.
    std::string pattern = (fs::temp_directory_path() / "zentrik-cli-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    Put(dir_ / "a.bmp", MakeBmp24(37, 23, PhotoPixel));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program in the test folder; arguments are passed through the shell
  // quoted, so they may hold ';'. With input, standard input is that file of the
  // folder the program runs in (else the test's own, never a terminal here);
  // redirect is added to the command as it is (">/dev/full", ">&-"). before_ is
  // shell text just before the program ("cd sub && ", "ulimit -v 9000 && ",
  // "NAME=value ").
  CliRun Run(const std::vector<std::string>& args, const std::string& input = {},
             const std::string& redirect = {}) {
    std::string command = "cd '" + dir_.string() + "' && " + before_ + "'" ZENTRIK_CLI_PATH "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += input.empty() ? " </dev/null" : " <'" + input + "'";
    command += " " + redirect;
    return RunCommand(command, dir_);
  }

  // The same picture run through the engine directly.
  std::vector<std::uint8_t> EngineOutput(int quality, ColorModeValue mode,
                                         const std::function<void(PictureState&)>& regions = {}) {
    EngineFixture f;
    // The size has to match the a.bmp that SetUp writes, because callers compare this result byte
    // for byte with what the program made from that file.
    f.Load(37, 23);
    f.SetMode(mode);
    f.state.Quality = quality;
    NewPicture(f.state, f.Settings());
    // The callback paints into the state that NewPicture has prepared, so it must run after it.
    // The pass already made knows nothing of the new levels, hence the second compression at the
    // same quality before the output is taken.
    if (regions) {
      regions(f.state);
      Recompress(f.state, f.state.Quality);
    }
    return f.Output();
  }

  fs::path dir_;
  std::string before_;
};

TEST_F(CliTest, SecondFormWritesTheEnginesFileAndReportsIt) {
  fs::create_directory(dir_ / "out");
  const CliRun run = Run({"-d", "out", "a.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::uint8_t> file = Bytes(dir_ / "out" / "a.jpg");
  EXPECT_EQ(file, EngineOutput(70, ColorModeValue::Standard));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      run.out, m,
      std::regex("a\\.bmp (\\d+) Bytes -> (\\d+)% (\\d+) Bytes \\(-(\\d+\\.\\d) %\\) out/a\\.jpg\n")))
      << run.out;
  EXPECT_EQ(std::stoul(m[1]), fs::file_size(dir_ / "a.bmp"));
  EXPECT_EQ(std::stoul(m[3]), file.size());
  const std::int64_t reference = 54 + 112 * 23 + 50;  // 24-bit preview + 50
  EXPECT_EQ(std::stol(m[2]), std::int64_t(file.size()) * 100 / reference);
  // The saving against the input file.
  char saving[16];
  std::snprintf(saving, sizeof saving, "%.1f",
                100.0 - 100.0 * double(file.size()) / double(fs::file_size(dir_ / "a.bmp")));
  EXPECT_EQ(m[4].str(), saving);
}

// -d follows the Save name rule: the source's name without its last extension.
TEST_F(CliTest, FolderOutputNames) {
  const std::vector<std::uint8_t> picture = Bytes(dir_ / "a.bmp");
  fs::create_directories(dir_ / "in.v2");
  fs::create_directory(dir_ / "out");
  Put(dir_ / "scan.tar.bmp", picture);
  Put(dir_ / "in.v2" / "noext", picture);
  // The two names try the edges of the extension rule: scan.tar.bmp loses just its last part, and
  // the dot in the folder name in.v2 must not count as the extension of noext. The trailing slash
  // of out/ must not be doubled in the report.
  const CliRun run = Run({"-d", "out/", "scan.tar.bmp", "in.v2/noext"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "scan.tar.jpg"));
  EXPECT_TRUE(fs::exists(dir_ / "out" / "noext.jpg"));
  EXPECT_NE(run.out.find(" out/scan.tar.jpg\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("noext " + std::to_string(picture.size()) + " Bytes -> "),
            std::string::npos)
      << run.out;
}

TEST_F(CliTest, JsonReportsEveryField) {
  const CliRun run =
      Run({"-q", "35", "--mode", "extra-color", "--progressive", "-o", "b.jpg", "--json", "a.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::uint8_t> file = Bytes(dir_ / "b.jpg");
  EXPECT_EQ(CountMarkers(Markers(file), 0xC2), 1);
  const std::int64_t baseline = EngineOutput(35, ColorModeValue::ExtraColor).size();
  const std::int64_t reference = 54 + 112 * 23 + 50;
  const std::string expected =
      "{\"input\":\"" + (dir_ / "a.bmp").string() +
      "\",\"output\":\"b.jpg\",\"width\":37,\"height\":23,\"mode\":\"extra-color\","
      "\"quality\":35,\"input_bytes\":" +
      std::to_string(fs::file_size(dir_ / "a.bmp")) +
      ",\"output_bytes\":" + std::to_string(file.size()) +
      ",\"reference_size\":" + std::to_string(reference) +
      ",\"percent\":" + std::to_string(baseline * 100 / reference) + ",\"caption\":\"" +
      CompressedCaption(baseline, reference) + "\"";
  // PSNR and SSIM cost a decode and a comparison: only --metrics asks for them.
  EXPECT_EQ(run.out, expected + "}\n");
  const CliRun measured = Run({"-q", "35", "--mode", "extra-color", "--progressive", "-o",
                               "b.jpg", "--overwrite", "--json", "--metrics", "a.bmp"});
  ASSERT_EQ(measured.status, 0) << measured.err;
  EXPECT_EQ(measured.out.substr(0, expected.size() + 8), expected + ",\"psnr\":");
  EXPECT_NE(measured.out.find(",\"ssim\":0."), std::string::npos) << measured.out;
}

// The chosen quality meets the target and the next one would not, with and
// without regions; the JSON and --metrics say what was chosen and measured.
TEST_F(CliTest, TargetSizeAndTargetSsim) {
  Put(dir_ / "p.bmp", MakeBmp24(160, 120, PhotoPixel));
  auto quality_of = [](const std::string& json) {
    const std::size_t at = json.find("\"quality\":");
    return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + 10);
  };
  auto number = [](const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1.0 : std::atof(json.c_str() + at + key.size() + 3);
  };
  const std::vector<std::vector<std::string>> region_cases = {
      {}, {"--fill", "3", "--rect", "20,20,60,60=0"}};
  for (const auto& regions : region_cases) {
    SCOPED_TRACE(regions.size());
    std::vector<std::string> args = regions;
    for (const char* a : {"--target-size", "3K", "--json", "--metrics", "-o", "t.jpg", "p.bmp"})
      args.push_back(a);
    const CliRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const int q = quality_of(run.out);
    ASSERT_GT(q, 0) << run.out;
    EXPECT_LE(fs::file_size(dir_ / "t.jpg"), 3u * 1024);
    EXPECT_NE(run.out.find("\"target_met\":1"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("level0_ssim") != std::string::npos, !regions.empty()) << run.out;
    args = regions;
    for (const std::string& a :
         std::vector<std::string>{"-q", std::to_string(q + 1), "-o", "t1.jpg", "p.bmp"})
      args.push_back(a);
    ASSERT_EQ(Run(args).status, 0);
    EXPECT_GT(fs::file_size(dir_ / "t1.jpg"), 3u * 1024);
  }
  const CliRun look = Run({"--target-ssim", "0.95", "--json", "-o", "s.jpg", "p.bmp"});
  ASSERT_EQ(look.status, 0) << look.err;
  const int q = quality_of(look.out);
  EXPECT_GE(number(look.out, "ssim"), 0.95);
  const CliRun lower = Run({"-q", std::to_string(q - 1), "--json", "-o", "s1.jpg", "p.bmp"});
  EXPECT_LT(number(lower.out, "ssim"), 0.95) << lower.out;

  // The look targets: the file at the chosen quality meets the target, the
  // next lower quality does not; the JSON names the target.
  const struct {
    const char* option;
    const char* value;
    const char* metric;
    bool higher_is_better;
  } looks[] = {{"--target-look", "75", "ssimulacra2", true},
               {"--target-distance", "2.5", "butteraugli", false}};
  // Smooth gradients with fine texture: the look rises steadily with the quality.
  Put(dir_ / "s.bmp", MakeBmp24(160, 120, [](int x, int y) {
        const int n = static_cast<int>(((x * 37u + y * 91u) * 2654435761u) >> 28) & 7;
        return static_cast<std::uint32_t>((70 + x / 2 + n) << 16 | (90 + y + n) << 8 |
                                          (110 + (x + y) / 4 + n));
      }));
  for (const auto& l : looks) {
    SCOPED_TRACE(l.option);
    const CliRun run = Run({l.option, l.value, "--metrics", "--json", "-o", "l.jpg", "s.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    const int q = quality_of(run.out);
    ASSERT_GT(q, 1) << run.out;
    const double target = std::stod(l.value);
    const double at = number(run.out, l.metric);
    EXPECT_TRUE(l.higher_is_better ? at >= target : at <= target) << run.out;
    EXPECT_NE(run.out.find("\"target_met\":1"), std::string::npos) << run.out;
    const CliRun below =
        Run({"-q", std::to_string(q - 1), "--metrics", "--json", "-o", "l1.jpg", "s.bmp"});
    const double lower = number(below.out, l.metric);
    EXPECT_FALSE(l.higher_is_better ? lower >= target : lower <= target) << below.out;
  }

  const CliRun text = Run({"--target-size", "100", "--metrics", "-o", "u.jpg", "p.bmp"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.err.find("even quality 1 gives"), std::string::npos) << text.err;
  EXPECT_NE(text.out.find("quality: 1\nmetrics: PSNR "), std::string::npos) << text.out;
}

// --metrics adds SSIMULACRA2 and the Butteraugli distances (per level with regions)
// to the report and the JSON line, with the engine's figures for the same pass; a
// plain --json line goes without them (they cost far more than the pass).
TEST_F(CliTest, MetricsAddThePerceptualOnes) {
  Put(dir_ / "p.bmp", MakeBmp24(160, 120, PhotoPixel));
  const CliRun json = Run({"-q", "35", "--metrics", "--json", "-o", "m.jpg", "p.bmp"});
  ASSERT_EQ(json.status, 0) << json.err;
  EngineFixture f;
  f.Load(160, 120);
  f.state.Quality = 35;
  NewPicture(f.state, f.Settings());
  const PerceptualMetrics p = MeasurePassPerceptual(f.state);
  char expected[160];
  std::snprintf(expected, sizeof expected,
                ",\"ssimulacra2\":%.4f,\"butteraugli\":%.4f,\"butteraugli_3norm\":%.4f",
                *p.whole.ssimulacra2, p.whole.butteraugli, p.whole.butteraugli_3norm);
  EXPECT_NE(json.out.find(expected), std::string::npos) << json.out << expected;

  const CliRun text = Run({"-q", "35", "--metrics", "--fill", "2", "--rect", "0,0,79,119=0", "-o",
                           "m.jpg", "--overwrite", "p.bmp"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find(", SSIMULACRA2 "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\nmetrics unmarked: PSNR "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\nmetrics level 2: PSNR "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\nmetrics level 2: PSNR "), std::string::npos);
  EXPECT_NE(text.out.substr(text.out.find("\nmetrics level 2:")).find("Butteraugli "),
            std::string::npos)
      << text.out;
  const CliRun levels = Run({"-q", "35", "--metrics", "--json", "--fill", "2", "--rect",
                             "0,0,79,119=0", "-o", "m.jpg", "--overwrite", "p.bmp"});
  EXPECT_NE(levels.out.find("\"level0_ssimulacra2\":"), std::string::npos) << levels.out;
  EXPECT_NE(levels.out.find("\"level2_butteraugli_3norm\":"), std::string::npos) << levels.out;

  const CliRun plain = Run({"-q", "35", "--json", "-o", "m.jpg", "--overwrite", "p.bmp"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("\"ssim\":"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("ssimulacra2"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("butteraugli"), std::string::npos) << plain.out;
}

// A JPEG source smaller than the output: said, or with --no-larger replaced by a
// lossless copy of the source.
TEST_F(CliTest, NoLargerThanAJpegSource) {
  ASSERT_EQ(Run({"-q", "20", "-o", "src.jpg", "a.bmp"}).status, 0);
  const std::uintmax_t source = fs::file_size(dir_ / "src.jpg");
  // Encoding a quality 20 JPEG again at 100 spends more bytes without gaining detail, which gives
  // the larger output that this test needs.
  const CliRun said = Run({"-q", "100", "-o", "big.jpg", "src.jpg"});
  EXPECT_EQ(said.status, 0);
  EXPECT_NE(said.err.find("is larger than the JPEG source"), std::string::npos) << said.err;
  EXPECT_GT(fs::file_size(dir_ / "big.jpg"), source);
  const CliRun copy = Run({"-q", "100", "--no-larger", "--json", "-o", "copy.jpg", "src.jpg"});
  ASSERT_EQ(copy.status, 0) << copy.err;
  EXPECT_NE(copy.out.find("\"written\":\"lossless-copy\""), std::string::npos) << copy.out;
  // The copy may be smaller than the source but never larger, so the test compares sizes and not
  // bytes.
  EXPECT_LE(fs::file_size(dir_ / "copy.jpg"), source);
  // At quality 10 the new encoding is smaller than the source, so --no-larger has nothing to
  // replace and the normal output is reported.
  const CliRun kept = Run({"-q", "10", "--no-larger", "--json", "-o", "small.jpg", "src.jpg"});
  EXPECT_NE(kept.out.find("\"written\":\"output\""), std::string::npos) << kept.out;
}

TEST_F(CliTest, RegionsApplyInOrderAsExpertStrokes) {
  // The number after each = is a level from 0 to 3, and the options act in the order given, later
  // ones painting over earlier ones. Here the fill puts 3 everywhere, then the rectangle, the line
  // and the stroke replace it in their own cells.
  const CliRun run =
      Run({"--fill", "3", "--rect", "0,0,15,15=0", "--line", "36,0,36,22=1", "--freehand",
           "0,16;30,16;30,22;0,22=2", "--levels-out", "used.pgm", "-o", "r.jpg", "a.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto paint = [](PictureState& s) {
    RegionEditState edit;
    edit.ExpertMode = true;
    edit.SelectedLevel = ExtraLevel::CompressMax;
    FillLevelGrid(s.Levels, ExtraLevel::CompressMax);
    edit.SelectedLevel = ExtraLevel::NoCompression;
    PaintRectangleCells(s.Levels, edit, {0, 0}, {15, 15});
    edit.SelectedLevel = ExtraLevel::CompressMore;
    PaintLineCells(s.Levels, edit, {36, 0}, {36, 22});
    edit.SelectedLevel = ExtraLevel::CompressEvenMore;
    const Point points[] = {{0, 16}, {30, 16}, {30, 22}, {0, 22}};
    PaintFreehandStroke(s.Levels, edit, points);
  };
  EXPECT_EQ(Bytes(dir_ / "r.jpg"), EngineOutput(70, ColorModeValue::Standard, paint));
  // A second fixture is needed because EngineOutput returns just the encoded bytes and its grid is
  // gone. The levels are compared without being used for encoding, so no second compression
  // follows the painting.
  EngineFixture f;
  f.Load(37, 23);
  NewPicture(f.state, f.Settings());
  paint(f.state);
  const std::string pgm = Slurp(dir_ / "used.pgm");
  // The header is 9 characters long: 3 for the format, 4 for the grid size and 2 for the highest
  // level. One raw byte per cell follows, row by row.
  ASSERT_EQ(pgm.substr(0, 9), "P5\n5 3\n3\n");
  EXPECT_EQ(std::vector<std::uint8_t>(pgm.begin() + 9, pgm.end()), f.state.Levels.BlockLevelGrid);
  EXPECT_EQ(f.state.Levels.BlockLevelGrid[0], 0);
  // Cell 2 of the first row covers x from 16 to 23. The rectangle ends at 15, the line runs at 36
  // and the stroke starts at row 16, so the fill's level 3 is still there.
  EXPECT_EQ(f.state.Levels.BlockLevelGrid[2], 3);

  // The grid read back in gives the same file.
  const CliRun again = Run({"--levels", "used.pgm", "-o", "r2.jpg", "a.bmp"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Bytes(dir_ / "r2.jpg"), Bytes(dir_ / "r.jpg"));
}

// Each listed position is a pointer move as in the window: one that stays in the
// cell of the position before it adds nothing.
TEST_F(CliTest, FreehandPositionsArePointerMoves) {
  // Cells are 8 pixels wide. In the first case both points lie in cell 0 and nothing is painted,
  // not even the start. In the second, 12,4 enters cell 1 and paints it alone. In the third, 13,5
  // stays in cell 1, and 4,4 goes back and paints cell 0.
  const struct {
    const char* stroke;
    std::vector<std::uint8_t> grid;  // 37 x 23 picture: 5 x 3 cells
  } cases[] = {
      {"3,3;5,6=1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"3,3;5,6;12,4=1", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"3,3;12,4;13,5;4,4=2", {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stroke);
    const CliRun run =
        Run({"--freehand", c.stroke, "--levels-out", "used.pgm", "-o", "f.jpg", "a.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string pgm = Slurp(dir_ / "used.pgm");
    ASSERT_EQ(pgm.substr(0, 9), "P5\n5 3\n3\n");
    EXPECT_EQ(std::vector<std::uint8_t>(pgm.begin() + 9, pgm.end()), c.grid);
  }
}

TEST_F(CliTest, AutoModeFollowsTheSourcesComponents) {
  JpegRecipe gray;
  gray.width = 20;
  gray.height = 12;
  gray.components = 1;
  Put(dir_ / "g.jpg", EncodeJpeg(gray));
  // The second recipe differs from the first in its component count alone, so a difference in the
  // chosen mode can come from nothing else.
  JpegRecipe colour = gray;
  colour.components = 3;
  Put(dir_ / "c.jpg", EncodeJpeg(colour));
  fs::create_directory(dir_ / "out");
  const CliRun run = Run({"--json", "-d", "out", "g.jpg", "c.jpg"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(
      run.out.find("\"output\":\"out/g.jpg\",\"width\":20,\"height\":12,\"mode\":\"grayscale\""),
      std::string::npos)
      << run.out;
  EXPECT_NE(
      run.out.find("\"output\":\"out/c.jpg\",\"width\":20,\"height\":12,\"mode\":\"standard\""),
      std::string::npos)
      << run.out;
  // A grayscale output must hold a single component, not three of which two are empty, so the file
  // itself is checked as well as the reported mode.
  EXPECT_EQ(ReadCoefficients(Bytes(dir_ / "out" / "g.jpg")).blocks.size(), 1u);
}

TEST_F(CliTest, ProfileAndMetadataOptions) {
  Put(dir_ / "p.jpg",
      JpegWithSegments(20, 12, {{0xE1, MakeExif({.orientation = 8, .gps = true})},
                                {0xE1, XmpPacketWithGps()}},
                       IccProfile(70000)));
  struct Case {
    std::vector<std::string> options;
    bool profile, exif, gps;
  };
  const Case cases[] = {
      {{}, true, false, false},
      {{"--strip-profile"}, false, false, false},
      {{"--keep-metadata"}, true, true, false},
      {{"--keep-metadata", "--keep-gps", "--strip-profile"}, false, true, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--overwrite", "-o", "out.jpg", "p.jpg"});
    const CliRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto output = Bytes(dir_ / "out.jpg");
    EXPECT_EQ(ProfileOf(output).empty(), !c.profile);
    EXPECT_EQ(JpegSize(output), (std::pair{12, 20}));
    const auto exif = SegmentsStartingWith(output, std::string("Exif\0\0", 6));
    ASSERT_EQ(exif.size(), c.exif ? 1u : 0u);
    EXPECT_EQ(SegmentsStartingWith(output, "http://ns.adobe.com/xap/1.0/").size(), c.exif ? 1u : 0u);
    // No GPS tag anywhere, in the EXIF or the XMP, unless --keep-gps.
    EXPECT_EQ(CarriesGps(output), c.gps);
    if (c.exif) {
      EXPECT_EQ(ReadExif(exif[0].payload).orientation, 1);
      EXPECT_EQ(ReadExif(exif[0].payload).gps, c.gps);
    }
  }
}

TEST_F(CliTest, APngsProfileGoesIntoTheOutputUnlessStripped) {
  std::vector<std::uint8_t> rgb(20 * 12 * 3);
  // The cast wraps the product at 256, which fills the 720 bytes with varied values: index 20
  // gives 260 and is stored as 4.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 13);
  const std::vector<std::uint8_t> profile = IccProfile(5000);
  Put(dir_ / "p.png", WithChunkAfterHeader(SimplePng(20, 12, rgb), "iCCP", IccpChunkData(profile)));
  for (const bool strip : {false, true}) {
    SCOPED_TRACE(strip);
    std::vector<std::string> args = {"--overwrite", "-o", "out.jpg", "p.png"};
    // The option goes to the front so that p.png stays the last argument.
    if (strip) args.insert(args.begin(), "--strip-profile");
    const CliRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ProfileOf(Bytes(dir_ / "out.jpg")), strip ? std::vector<std::uint8_t>{} : profile);
  }
}

// Without a preview file or metrics no preview is decoded: the file and the lines
// printed are those of a run that writes the preview, on one pass thread or
// several, in every mode, progressive, with regions and under a size target, and
// the JSON line (which measures the preview) gives the same caption.
TEST_F(CliTest, OutputAndReportDoNotDependOnThePreview) {
  Put(dir_ / "p.bmp", MakeBmp24(203, 171, PhotoPixel));
  const std::vector<std::vector<std::string>> cases = {{"--mode", "standard"},
                                                       {"--mode", "extra-color"},
                                                       {"--mode", "grayscale"},
                                                       {"--progressive", "-q", "55"},
                                                       {"--target-size", "4000"},
                                                       {"--optimize-size"},
                                                       {"--rect", "0,0,120,90=3", "-q", "40"}};
  for (const char* threads : {"1", "3"}) {
    ::setenv("ZENTRIK_THREADS", threads, 1);
    for (const std::vector<std::string>& options : cases) {
      std::string name = std::string(threads) + " threads";
      for (const std::string& o : options) name += " " + o;
      SCOPED_TRACE(name);
      auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = options;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"-o", "o.jpg", "--overwrite", "p.bmp"});
        CliRun result = Run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return std::make_pair(result.out, Bytes(dir_ / "o.jpg"));
      };
      const auto [plain_out, plain_file] = run({});
      const auto [preview_out, preview_file] = run({"--preview", "v.bmp"});
      EXPECT_EQ(plain_out, preview_out);
      EXPECT_EQ(plain_file, preview_file);
      const auto [json, json_file] = run({"--json"});
      EXPECT_EQ(json_file, plain_file);
      std::smatch m;
      ASSERT_TRUE(std::regex_search(json, m, std::regex("\"caption\":\"([^\"]*)\""))) << json;
      EXPECT_NE(plain_out.find(" -> " + m[1].str() + " ("), std::string::npos) << plain_out;
    }
  }
  ::unsetenv("ZENTRIK_THREADS");
}

// --optimize-size alone quantizes with the perceptual tables; --tables picks
// another set, and without --optimize-size the standard tables stay the default.
TEST_F(CliTest, TablesDefaultToPerceptualWithOptimizeSizeOnly) {
  Put(dir_ / "p.bmp", MakeBmp24(203, 171, PhotoPixel));
  auto file = [&](std::vector<std::string> options) {
    options.insert(options.end(), {"-q", "60", "-o", "o.jpg", "--overwrite", "p.bmp"});
    const CliRun result = Run(options);
    EXPECT_EQ(result.status, 0) << result.err;
    return Bytes(dir_ / "o.jpg");
  };
  const auto optimized = file({"--optimize-size"});
  EXPECT_EQ(optimized, file({"--optimize-size", "--tables", "perceptual"}));
  EXPECT_NE(optimized, file({"--optimize-size", "--tables", "standard"}));
  EXPECT_NE(optimized, file({"--optimize-size", "--tables", "tuned"}));
  EXPECT_EQ(file({}), file({"--tables", "standard"}));
  EXPECT_NE(file({}), file({"--tables", "perceptual"}));
}

// The preview file and the metrics, made from the output once the passes are
// done, are the preview image and the metrics of the engine's own pass, on one
// pass thread or several, in every mode.
TEST_F(CliTest, PreviewFileAndMetricsAreThoseOfThePass) {
  Put(dir_ / "p.bmp", MakeBmp24(203, 171, PhotoPixel));
  const std::pair<const char*, ColorModeValue> modes[] = {
      {"standard", ColorModeValue::Standard},
      {"extra-color", ColorModeValue::ExtraColor},
      {"grayscale", ColorModeValue::Grayscale}};
  for (const char* threads : {"1", "3"}) {
    ::setenv("ZENTRIK_THREADS", threads, 1);
    for (const auto& [name, mode] : modes) {
      SCOPED_TRACE(std::string(threads) + " threads " + name);
      const CliRun run = Run({"--mode", name, "-q", "45", "--preview", "v.bmp", "--json",
                              "--metrics", "-o", "o.jpg", "--overwrite", "p.bmp"});
      ASSERT_EQ(run.status, 0) << run.err;

      EngineFixture f;
      f.Load(203, 171);
      f.SetMode(mode);
      f.state.Quality = 45;
      NewPicture(f.state, f.Settings());
      ASSERT_EQ(Bytes(dir_ / "o.jpg"), f.Output());
      MemoryStream image;
      WritePreviewImage(f.Preview(), image);
      EXPECT_TRUE(Bytes(dir_ / "v.bmp") == image.Bytes()) << "preview file";
      const PictureMetrics m = MeasurePass(f.state);
      char expected[160];
      std::snprintf(expected, sizeof expected, "\"psnr\":%.4f,\"psnr_luma\":%.4f,\"ssim\":%.5f",
                    m.whole.psnr_rgb, m.whole.psnr_luma, m.whole.ssim);
      EXPECT_NE(run.out.find(expected), std::string::npos) << run.out << expected;
    }
  }
  ::unsetenv("ZENTRIK_THREADS");
}

TEST_F(CliTest, LowColourPreviewIsTheEightBitImage) {
  const CliRun run = Run({"--low-color", "--preview", "p.bmp", "-o", "l.jpg", "a.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::uint8_t> bmp = Bytes(dir_ / "p.bmp");
  // An 8-bit row of 37 pixels is padded to 40 bytes. The 1078 bytes before the pixels are 14 + 40
  // of headers and 256 palette entries of 4 bytes each.
  ASSERT_EQ(bmp.size(), 40u * 23 + 1078);
  EXPECT_EQ(bmp[28], 8);
  // With a preview of 920 + 1078 = 1998 bytes the reference is 1998 * 3 - 2404 = 3590. This is not
  // the 2680 used for the same picture in true colour, so the caption depends on the preview's
  // depth.
  const std::int64_t reference = std::int64_t(bmp.size()) * 3 - 2404;
  EXPECT_NE(run.out.find("-> " + CompressedCaption(fs::file_size(dir_ / "l.jpg"), reference)),
            std::string::npos)
      << run.out;
  const CliRun true_colour = Run({"--preview", "t.bmp", "-o", "t.jpg", "a.bmp"});
  ASSERT_EQ(true_colour.status, 0);
  const std::vector<std::uint8_t> preview = Bytes(dir_ / "t.bmp");
  ASSERT_EQ(preview.size(), 54u + 112 * 23);
  // The true-colour preview is the standard decode of the file written.
  const std::vector<std::uint8_t> pixels = DecodePixels(Bytes(dir_ / "t.jpg"));
  // BMP rows are stored from the bottom up, so the top row is the last of 23 and starts at 54 +
  // 112 * 22 = 2518. Its bytes run blue, green, red while the decoded pixels run red, green, blue,
  // hence the crossed indices.
  EXPECT_EQ(preview[54 + 112 * 22 + 0], pixels[2]);  // top-left blue
  EXPECT_EQ(preview[54 + 112 * 22 + 2], pixels[0]);  // top-left red
}

TEST_F(CliTest, RefusalsAndExitStatuses) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // part of standard error
  };
  Put(dir_ / "bad.pgm", {'P', '2', '\n', '5', ' ', '3', '\n', '9', '\n', '0', ' ', '7'});
  Put(dir_ / "broken.bmp", {'B', 'M', 1, 2, 3});
  fs::create_directory(dir_ / "out");
  const Case cases[] = {
      {{"-q", "0", "-o", "x.jpg", "a.bmp"}, 2, "-q"},
      {{"-q", "70", "a.bmp"}, 2, "needs -o OUT.jpg or -d DIR"},
      {{"--mode", "sepia", "-o", "x.jpg", "a.bmp"}, 2, "unknown mode"},
      {{"--tables", "flat", "-o", "x.jpg", "a.bmp"}, 2, "unknown tables: flat"},
      {{"--rect", "1,2,3=1", "-o", "x.jpg", "a.bmp"}, 2, "--rect"},
      {{"--fill", "4", "-o", "x.jpg", "a.bmp"}, 2, "--fill"},
      {{"--target-size", "12X", "-o", "x.jpg", "a.bmp"}, 2, "bad --target-size"},
      {{"--target-size", "0", "-o", "x.jpg", "a.bmp"}, 2, "bad --target-size"},
      {{"--target-ssim", "1.5", "-o", "x.jpg", "a.bmp"}, 2, "bad --target-ssim"},
      {{"--target-size", "9K", "--target-ssim", "0.9", "-o", "x.jpg", "a.bmp"}, 2, "exclude"},
      {{"--target-size", "9K", "a.bmp"}, 2, "needs -o OUT.jpg or -d DIR"},
      {{"-q", "80", "--target-size", "9K", "-o", "x.jpg", "a.bmp"}, 2, "-q and --target-size"},
      {{"--target-ssim", "0.9", "-q", "80", "-o", "x.jpg", "a.bmp"}, 2, "-q and --target-ssim"},
      {{"--target-look", "0", "-o", "x.jpg", "a.bmp"}, 2, "bad --target-look"},
      {{"--target-look", "101", "-o", "x.jpg", "a.bmp"}, 2, "bad --target-look"},
      {{"--target-distance", "-1", "-o", "x.jpg", "a.bmp"}, 2, "bad --target-distance"},
      {{"--target-distance", "1x", "-o", "x.jpg", "a.bmp"}, 2, "bad --target-distance"},
      {{"--target-look", "80", "--target-distance", "1", "-o", "x.jpg", "a.bmp"},
       2,
       "--target-look and --target-distance exclude each other"},
      {{"--target-size", "9K", "--target-look", "80", "-o", "x.jpg", "a.bmp"}, 2, "exclude"},
      {{"-q", "80", "--target-distance", "1", "-o", "x.jpg", "a.bmp"},
       2,
       "-q and --target-distance"},
      {{"-o", "x.jpg", "a.bmp", "a.bmp"}, 2, "one input file"},
      {{"-o", "x.jpg", "-d", "out", "a.bmp"}, 2, "exclude"},
      {{"--levels", "bad.pgm", "-o", "x.jpg", "a.bmp"}, 1, "bad.pgm"},
      {{"--levels", "missing.pgm", "-o", "x.jpg", "a.bmp"}, 1, "missing.pgm"},
      {{"-o", "a.bmp", "a.bmp"}, 1, "--overwrite"},
      {{"-d", "out", "broken.bmp", "a.bmp"}, 1, "broken.bmp"},
      {{"-o", "nofolder/x.jpg", "a.bmp"}, 1, "nofolder/x.jpg"},
  };
  const std::vector<std::uint8_t> source = Bytes(dir_ / "a.bmp");
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "x.jpg"));
  }
  EXPECT_EQ(Bytes(dir_ / "a.bmp"), source) << "the refused save left the input alone";
  // The good file after the broken one was still done.
  EXPECT_TRUE(fs::exists(dir_ / "out" / "a.jpg"));

  Put(dir_ / "same.jpg", EngineOutput(70, ColorModeValue::Standard));
  const CliRun overwrite = Run({"--overwrite", "-q", "20", "-d", ".", "same.jpg"});
  EXPECT_EQ(overwrite.status, 0) << overwrite.err;
  EXPECT_LT(fs::file_size(dir_ / "same.jpg"), EngineOutput(70, ColorModeValue::Standard).size());
}

// A 2 x 1 gray TIFF whose unknown tag makes the library warn as its directory is read.
std::vector<std::uint8_t> GrayTiffWithUnknownTag(std::uint32_t compression) {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  const Entry entries[] = {{256, 3, 2}, {257, 3, 1}, {258, 3, 8}, {259, 3, compression},
                           {262, 3, 1}, {273, 4, 8}, {277, 3, 1}, {278, 3, 1},
                           {279, 4, 2}, {65000, 3, 7}};
  test::ByteBuilder b;
  b.Text("II").Le16(42).Le32(10).Raw({0x10, 0x20});
  b.Le16(static_cast<std::uint32_t>(std::size(entries)));
  for (const Entry& e : entries) {
    b.Le16(e.tag).Le16(e.type).Le32(1);
    if (e.type == 3)
      b.Le16(e.value).Le16(0);
    else
      b.Le32(e.value);
  }
  b.Le32(0);
  return b.Bytes();
}

// The warning comes before the compression check refuses the unknown scheme: the
// error, not the warning, is the reason.
TEST_F(CliTest, FailureReportsTheErrorNotAnEarlierWarning) {
  Put(dir_ / "scheme.tif", GrayTiffWithUnknownTag(40000));
  for (const bool json : {false, true}) {
    std::vector<std::string> args = {"scheme.tif"};
    if (json) args.insert(args.begin(), "--json");
    const CliRun run = Run(args);
    EXPECT_EQ(run.status, 1);
    const std::string& report = json ? run.out : run.err;
    EXPECT_NE(report.find("Error Opening File - "), std::string::npos) << report;
    EXPECT_NE(report.find("Compression scheme 40000 strip decoding is not implemented"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("Unknown field"), std::string::npos) << report;
  }
}

// A file the window opens after a warning box gets the warning on standard error
// and is done; a JPEG-compressed TIFF whose strip is damaged is refused, as the
// same damage in a JPEG file is.
TEST_F(CliTest, TiffWarningsAreReportedAndDamageIsRefused) {
  Put(dir_ / "tags.tif", GrayTiffWithUnknownTag(1));
  {
    TiffLayout layout;
    layout.width = 47;
    layout.height = 33;
    layout.compression = COMPRESSION_JPEG;
    ASSERT_TRUE(WriteTiff((dir_ / "damaged.tif").string(), layout,
                          [](std::uint32_t y, std::vector<std::uint8_t>& row) {
                            for (std::uint32_t i = 0; i < row.size(); ++i)
                              row[i] = std::uint8_t(i * 37 + y * 91 + i * y % 53);
                          }));
    TIFF* tiff = TIFFOpen((dir_ / "damaged.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    std::uint64_t* offsets = nullptr;
    std::uint64_t* counts = nullptr;
    TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets);
    TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts);
    const std::uint64_t middle = offsets[0] + counts[0] / 2;
    TIFFClose(tiff);
    std::vector<std::uint8_t> file = Bytes(dir_ / "damaged.tif");
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(middle), 30, 0);
    Put(dir_ / "damaged.tif", file);
  }
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // part of standard error
    std::string out;  // part of standard output
  } cases[] = {
      {{"tags.tif"}, 0,
       (dir_ / "tags.tif").string() +
           ": TIFFReadDirectory Warning: Unknown field with tag 65000 (0xfde8) encountered",
       "tags.tif 136 Bytes 2x1"},
      {{"-q", "50", "-o", "tags.jpg", "tags.tif"}, 0, "Unknown field with tag 65000", "tags.jpg"},
      {{"damaged.tif"}, 1,
       "Error Opening File - " + (dir_ / "damaged.tif").string() + ": Corrupt JPEG data: ", ""},
      {{"--json", "damaged.tif"}, 1, "Corrupt JPEG data: ", "\"error\":\"Corrupt JPEG data: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.args.front());
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
  }
}

// The outputs of a run are named before its first write: a file whose output
// would replace an input of the run, or what another file of it wrote, is
// refused with the clash named, and the others go on.
TEST_F(CliTest, RunNeverReplacesItsInputsOrItsOwnOutputs) {
  const std::vector<std::uint8_t> picture = Bytes(dir_ / "a.bmp");
  // The JPEG in the input folder has quality 20 and every expected output quality 70, so the bytes
  // alone tell whether in/a.jpg was left alone or replaced.
  const std::vector<std::uint8_t> jpeg = EngineOutput(20, ColorModeValue::Standard);
  const std::vector<std::uint8_t> from_bmp = EngineOutput(70, ColorModeValue::Standard);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> messages;  // each on standard error
    std::set<std::string> written;      // the outputs made of a.bmp or b.bmp
    bool jpeg_kept;                     // in/a.jpg as it was
  };
  // In the first case in/a.bmp is refused because its output is a later input, and in/a.jpg
  // because it would replace itself without --overwrite. In the case with --overwrite a file may
  // replace itself, but the next file may not then take that output. Every case has at least one
  // refused or failed file, so the status is 1 throughout.
  const Case cases[] = {
      {"output over a later input",
       {"-d", "in", "in/a.bmp", "in/a.jpg"},
       {"in/a.jpg would replace the input in/a.jpg", "--overwrite"},
       {},
       true},
      {"the same input spelt otherwise",
       {"-d", "in/.", "in/a.bmp", "in/a.jpg"},
       {"in/./a.jpg would replace the input in/a.jpg"},
       {},
       true},
      {"through a link to the folder",
       {"-d", "link", "in/b.bmp", "in/a.bmp", "in/a.jpg"},
       {"link/a.jpg would replace the input in/a.jpg"},
       {"in/b.jpg"},
       true},
      {"two files with one output",
       {"-d", "out", "in/a.bmp", "in/b.bmp", "in/a.jpg"},
       {"out/a.jpg would replace the output of in/a.bmp"},
       {"out/a.jpg", "out/b.jpg"},
       true},
      {"the same file twice",
       {"-d", "out", "in/b.bmp", "in/./b.bmp"},
       {"out/b.jpg would replace the output of in/b.bmp"},
       {"out/b.jpg"},
       true},
      {"its own input with --overwrite, then another file",
       {"--overwrite", "-d", "in", "in/a.jpg", "in/a.bmp"},
       {"in/a.jpg would replace the output of in/a.jpg"},
       {},
       false},
      {"a file that failed wrote nothing",
       {"-d", "out", "bad/a.bmp", "in/a.bmp"},
       {"bad/a.bmp"},
       {"out/a.jpg"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all deletes the link itself and does not follow it. Starting afresh each time matters
    // because a leftover output would be refused for want of --overwrite.
    for (const char* folder : {"in", "out", "bad", "link"}) fs::remove_all(dir_ / folder);
    fs::create_directory(dir_ / "in");
    fs::create_directory(dir_ / "out");
    fs::create_directory(dir_ / "bad");
    fs::create_directory_symlink("in", dir_ / "link");
    Put(dir_ / "in" / "a.bmp", picture);
    Put(dir_ / "in" / "b.bmp", picture);
    Put(dir_ / "in" / "a.jpg", jpeg);
    Put(dir_ / "bad" / "a.bmp", {'B', 'M', 1, 2, 3});
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    for (const std::string& message : c.messages)
      EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(Bytes(dir_ / "in" / "a.jpg") == jpeg, c.jpeg_kept);
    // in/a.jpg is the source, or with --overwrite its own output.
    std::set<std::string> made;
    for (const char* folder : {"in", "out"}) {
      for (const auto& entry : fs::directory_iterator(dir_ / folder)) {
        const std::string name = std::string(folder) + "/" + entry.path().filename().string();
        // in/a.jpg is left out because it is there before the run. The separate jpeg_kept check
        // covers it.
        if (entry.path().extension() != ".jpg" || name == "in/a.jpg") continue;
        made.insert(name);
        // Comparing with the encoding of the BMP shows which input produced the file. If in/a.jpg
        // had taken out/a.jpg from in/a.bmp, the name would still fit but the bytes would not.
        EXPECT_EQ(Bytes(entry.path()), from_bmp) << name;
      }
    }
    EXPECT_EQ(made, c.written);
  }
}

// SIGTERM, SIGINT or SIGHUP while the program saves leave no temporary file: the
// signal is sent at once (before anything is saved) or as soon as the temporary
// file appears (while it is written or after it has been renamed). Either way the
// program ends by the signal or has finished, and what it wrote is whole.
TEST_F(CliTest, SignalsLeaveNoTemporaryFile) {
  Put(dir_ / "big.bmp", MakeBmp24(1600, 1200, PhotoPixel));
  // Saves that run at once on several threads are all cleaned up.
  for (int i = 0; i < 8; ++i)
    fs::copy_file(dir_ / "big.bmp", dir_ / ("big" + std::to_string(i) + ".bmp"));
  struct Case {
    int signal_number;
    bool wait_for_save;
    bool batch;  // -j 8 over the eight copies into out/
  };
  // Where the signal lands within a save differs from run to run, so the repeated rows try the
  // same situation at several moments.
  const Case cases[] = {{SIGTERM, false, false}, {SIGTERM, true, false}, {SIGINT, true, false},
                        {SIGHUP, true, false},   {SIGTERM, true, false}, {SIGTERM, true, false},
                        {SIGTERM, true, true},   {SIGINT, true, true},   {SIGTERM, true, true}};
  const fs::path out = dir_ / "out";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal_number) + (c.wait_for_save ? " during the save" : "") +
                 (c.batch ? " of a batch" : ""));
    fs::remove(dir_ / "big.jpg");
    fs::remove_all(out);
    fs::create_directory(out);
    // The watch is in place before the fork, so the temporary file cannot appear unnoticed. Reads
    // must not block, because the loop below also has to notice when the program ends. The
    // descriptor is closed on exec and does not reach the program.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, c.batch ? out.c_str() : dir_.c_str(), IN_CREATE), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The program is started directly and not through Run, so that the signal goes to it and not
    // to a shell. An ignored signal stays ignored across exec, so the three are set back to their
    // defaults first.
    if (child == 0) {
      for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // _Exit leaves the forked copy at once, without running the test process's exit handlers.
      // The codes 125 and 126 are neither 0 nor a signal, so the check after the wait reports a
      // failed start.
      if (::chdir(dir_.c_str()) != 0) std::_Exit(125);
      if (c.batch) {
        ::execl(ZENTRIK_CLI_PATH, ZENTRIK_CLI_PATH, "-j", "8", "-d", "out", "big0.bmp", "big1.bmp",
                "big2.bmp", "big3.bmp", "big4.bmp", "big5.bmp", "big6.bmp", "big7.bmp",
                static_cast<char*>(nullptr));
      } else {
        ::execl(ZENTRIK_CLI_PATH, ZENTRIK_CLI_PATH, "-o", "big.jpg", "big.bmp",
                static_cast<char*>(nullptr));
      }
      std::_Exit(126);
    }
    int status = 0;
    bool ended = false;
    // Each turn waits up to 20 ms for an event and then asks whether the program has ended.
    // Without that second question a program that finished or failed before a temporary file was
    // seen would keep the loop running for ever.
    while (c.wait_for_save && !ended) {
      pollfd ready{watch, POLLIN, 0};
      if (::poll(&ready, 1, 20) > 0) {
        alignas(inotify_event) char events[4096];
        const ssize_t n = ::read(watch, events, sizeof events);
        bool saving = false;
        // One read can return several events of different lengths, so the step is the fixed part
        // plus the name's own length. If the read fails, n is -1 and the loop body is skipped.
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          // A name that starts with a dot marks the temporary file. The final outputs have no such
          // name.
          saving |= event->len > 0 && event->name[0] == '.';
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        if (saving) break;
      }
      ended = ::waitpid(child, &status, WNOHANG) == child;
    }
    // A child that has ended was already collected by waitpid, and its process number may belong
    // to another process by now, so it must not be signalled. One not yet collected keeps its
    // number even if it has just finished.
    if (!ended) {
      ::kill(child, c.signal_number);
      ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    ::close(watch);
    EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                (WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number))
        << status;
    // The whole folder is searched, since a batch saves into out/ and a single run next to its
    // source.
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    std::vector<fs::path> written;
    if (fs::exists(dir_ / "big.jpg")) written.push_back(dir_ / "big.jpg");
    for (const auto& entry : fs::directory_iterator(out)) written.push_back(entry.path());
    for (const fs::path& path : written) {
      const std::vector<std::uint8_t> file = Bytes(path);
      ASSERT_GE(file.size(), 2u) << path;
      // A complete JPEG ends with the bytes FF D9. A batch that was interrupted may have written
      // some of its files or none, and each one present must be whole.
      EXPECT_EQ(file[file.size() - 2], 0xFF) << path;
      EXPECT_EQ(file.back(), 0xD9) << path;
    }
  }
}

// Every file the program writes (the JPEG, --preview, --levels-out, --bitmap) goes
// through the one writer: whatever holds the output's name, only a regular file
// is replaced, a link is written through and kept, a planted link of a
// predictable name redirects nothing, and a temporary an earlier run left is
// removed. A name of 255 bytes is written too.
TEST_F(CliTest, EveryOutputIsWrittenTheSameSafeWay) {
  struct Output {
    const char* name;
    std::string file;  // the output, in the test folder
    std::vector<std::string> args;  // before the output's name, then after it
    std::vector<std::string> rest;
    std::uint8_t first;  // the first byte of such a file
  };
  const Output outputs[] = {
      {"the JPEG", "t.jpg", {"-o"}, {"a.bmp"}, 0xFF},
      {"the preview", "t.bmp", {"--preview"}, {"-o", "x.jpg", "a.bmp"}, 'B'},
      {"the level grid", "t.pgm", {"--levels-out"}, {"-o", "x.jpg", "a.bmp"}, 'P'},
      {"the bitmap", "t.bmp", {"--bitmap"}, {"a.bmp"}, 'B'},
  };
  auto make_old = [](const fs::path& path) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  const std::string kept = "kept";
  struct Target {
    const char* name;
    std::function<void(const fs::path& target)> make;
    std::string refusal;  // the message's reason, empty when the file is written
    std::function<void(const fs::path& target)> check;
  };
  const Target targets[] = {
      {"a named pipe", [](const fs::path& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0644), 0); },
       "It is not a regular file but a named pipe",
       [](const fs::path& t) { EXPECT_EQ(fs::symlink_status(t).type(), fs::file_type::fifo); }},
      {"a folder", [](const fs::path& t) { fs::create_directory(t); },
       "It is not a regular file but a folder",
       [](const fs::path& t) { EXPECT_TRUE(fs::is_directory(t)); }},
      {"a link to a regular file",
       [&](const fs::path& t) {
         Put(dir_ / "real", {kept.begin(), kept.end()});
         fs::create_symlink("real", t);
       },
       "",
       [&](const fs::path& t) {
         EXPECT_TRUE(fs::is_symlink(t));
         EXPECT_NE(Slurp(dir_ / "real"), kept);
       }},
      {"a link to a file not yet there", [](const fs::path& t) { fs::create_symlink("new", t); },
       "",
       [&](const fs::path& t) {
         EXPECT_TRUE(fs::is_symlink(t));
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "new")));
       }},
      {"a looping link",
       [](const fs::path& t) {
         fs::create_symlink("loop", t);
         fs::create_symlink(t.filename(), t.parent_path() / "loop");
       },
       "Too many levels of symbolic links",
       [](const fs::path& t) { EXPECT_TRUE(fs::is_symlink(t)); }},
      {"a planted .part link beside it",
       [&](const fs::path& t) {
         Put(dir_ / "victim", {kept.begin(), kept.end()});
         fs::create_symlink("victim", t.string() + ".part");
       },
       "",
       [&](const fs::path& t) {
         EXPECT_EQ(Slurp(dir_ / "victim"), kept);
         EXPECT_TRUE(fs::is_symlink(t.string() + ".part"));
       }},
      {"a planted link of the temporary's pattern",
       [&](const fs::path& t) {
         Put(dir_ / "victim", {kept.begin(), kept.end()});
         const fs::path link = dir_ / ("." + t.filename().string() + ".Ab3xYz");
         fs::create_symlink("victim", link);
         make_old(link);
       },
       "",
       [&](const fs::path& t) {
         EXPECT_EQ(Slurp(dir_ / "victim"), kept);
         EXPECT_TRUE(fs::is_symlink(dir_ / ("." + t.filename().string() + ".Ab3xYz")));
       }},
      {"a temporary an earlier run left",
       [&](const fs::path& t) {
         const fs::path stale = dir_ / ("." + t.filename().string() + ".Ab3xYz");
         Put(stale, {kept.begin(), kept.end()});
         make_old(stale);
       },
       "",
       [&](const fs::path& t) {
         EXPECT_FALSE(fs::exists(dir_ / ("." + t.filename().string() + ".Ab3xYz")));
       }},
  };
  const std::set<std::string> own = {"a.bmp"};
  for (const Output& o : outputs) {
    for (const Target& c : targets) {
      SCOPED_TRACE(std::string(o.name) + " onto " + c.name);
      for (const auto& entry : fs::directory_iterator(dir_))
        if (!own.contains(entry.path().filename().string())) fs::remove_all(entry.path());
      const fs::path target = dir_ / o.file;
      c.make(target);
      std::vector<std::string> args = o.args;
      args.push_back(o.file);
      args.insert(args.end(), o.rest.begin(), o.rest.end());
      const CliRun run = Run(args);
      if (c.refusal.empty()) {
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::uint8_t> written = Bytes(target);
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written[0], o.first);
      } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("Cannot create file \"" + o.file + "\". " + c.refusal),
                  std::string::npos)
            << run.err;
      }
      c.check(target);
    }
  }

  // A name of 255 bytes, the longest a folder takes, for each output.
  for (const Output& o : outputs) {
    SCOPED_TRACE(std::string(o.name) + " of a long name");
    for (const auto& entry : fs::directory_iterator(dir_))
      if (!own.contains(entry.path().filename().string())) fs::remove_all(entry.path());
    const std::string name = std::string(251, 'n') + o.file.substr(1);
    std::vector<std::string> args = o.args;
    args.push_back(name);
    args.insert(args.end(), o.rest.begin(), o.rest.end());
    const CliRun run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(dir_ / name));
    for (const auto& entry : fs::directory_iterator(dir_))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

// A closed standard output no longer ends a batch by SIGPIPE in the middle of its
// saves: the run ends as the program decides, and every file it wrote is whole,
// with no temporary left.
TEST_F(CliTest, ClosedPipeDoesNotKillTheBatch) {
  fs::create_directory(dir_ / "out");
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) {
    names.push_back("p" + std::to_string(i) + ".bmp");
    fs::copy_file(dir_ / "a.bmp", dir_ / names.back());
  }
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "lines");
    for (const auto& entry : fs::directory_iterator(dir_ / "out")) fs::remove(entry.path());
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGPIPE, SIG_DFL);
      ::close(ends[0]);
      ::dup2(ends[1], 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      if (::chdir(dir_.c_str()) != 0) std::_Exit(125);
      std::vector<const char*> argv = {ZENTRIK_CLI_PATH, "-j", "8", "-d", "out"};
      if (json) argv.push_back("--json");
      for (const std::string& n : names) argv.push_back(n.c_str());
      argv.push_back(nullptr);
      ::execv(ZENTRIK_CLI_PATH, const_cast<char* const*>(argv.data()));
      std::_Exit(126);
    }
    ::close(ends[1]);
    ::close(ends[0]);  // nobody reads the report
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    for (const auto& entry : fs::directory_iterator(dir_ / "out")) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
      const std::vector<std::uint8_t> file = Bytes(entry.path());
      ASSERT_GE(file.size(), 2u) << entry.path();
      EXPECT_EQ(file[file.size() - 2], 0xFF) << entry.path();
      EXPECT_EQ(file.back(), 0xD9) << entry.path();
    }
  }
}

// A baseline RGB TIFF of PhotoPixel, a strip of 16 rows at a time.
void PutTiff(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  TiffLayout layout;
  layout.width = width;
  layout.height = height;
  layout.rows_per_strip = 16;
  ASSERT_TRUE(WriteTiff(path.string(), layout, [&](std::uint32_t y, std::vector<std::uint8_t>& row) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t rgb = PhotoPixel(int(x), int(y));
      row[x * 3] = std::uint8_t(rgb >> 16);
      row[x * 3 + 1] = std::uint8_t(rgb >> 8);
      row[x * 3 + 2] = std::uint8_t(rgb);
    }
  }));
}

// Every file below folder (relative name) with its bytes.
std::map<std::string, std::vector<std::uint8_t>> Tree(const fs::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(folder).string()] = Bytes(entry.path());
  }
  return files;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // After the last newline start equals the size of the text. For "a\nb" it stops at 2 while the
  // size is 3, which reveals a line that was cut off.
  EXPECT_EQ(start, text.size()) << "the output ends in the middle of a line";
  return lines;
}

TEST_F(CliTest, CommandLineConventions) {
  Put(dir_ / "broken.bmp", {'B', 'M', 1, 2, 3});
  fs::create_directory(dir_ / "out");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // standard output starts with it ("" for none at all)
    std::string err;  // part of standard error ("" for none at all)
  };
  // An empty column is a strict claim that the stream stays empty, so --quiet must print nothing
  // for a good file but still name a broken one. With --json a failure appears on both streams: as
  // an object on standard output and as a message on standard error.
  const Case cases[] = {
      {{"--help"}, 0, "usage: zentrik-cli", ""},
      {{"-h"}, 0, "usage: zentrik-cli", ""},
      {{"--version"}, 0, "zentrik-cli 0.1.0\n", ""},
      {{"--bogus", "a.bmp"}, 2, "", "unknown option: --bogus"},
      {{"-j", "0", "-d", "out", "a.bmp"}, 2, "", "bad -j value"},
      {{"--files-from", "missing.txt", "-d", "out"}, 2, "", "missing.txt"},
      {{"-r", "-d", "out"}, 2, "", "no input file"},
      {{"--quiet", "-d", "out", "a.bmp"}, 0, "", ""},
      {{"--quiet", "-d", "out", "broken.bmp", "a.bmp"}, 1, "", "broken.bmp"},
      {{"-d", "out", "broken.bmp"}, 1, "", "broken.bmp"},
      {{"--json", "-d", "out", "broken.bmp"}, 1, "{\"input\":", "broken.bmp"},
      {{"-o", "-", "a.bmp", "a.bmp"}, 2, "", "one input file"},
      {{"-o", "-", "--json", "a.bmp"}, 2, "", "--json"},
      {{"-d", "out", "-", "-"}, 2, "", "standard input"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status);
    if (c.out.empty())
      EXPECT_EQ(run.out, "");
    else
      EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    if (c.err.empty())
      EXPECT_EQ(run.err, "");
    else
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    // No progress bar when standard error is not a terminal.
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
  }
}

// "-" reads the picture from standard input under the name stdin; "-o -" writes
// the JPEG to standard output and the report to standard error.
TEST_F(CliTest, StandardInputAndOutput) {
  fs::create_directory(dir_ / "out");
  const std::vector<std::uint8_t> expected = EngineOutput(70, ColorModeValue::Standard);
  const CliRun to_file = Run({"-d", "out", "-"}, "a.bmp");
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(Bytes(dir_ / "out" / "stdin.jpg"), expected);
  EXPECT_EQ(to_file.out.substr(0, 6), "stdin ");

  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    std::vector<std::string> args = {"-o", "-", "-"};
    // The option goes to the front, which keeps the output name second from the end, where it is
    // replaced below.
    if (progressive) args.insert(args.begin(), "--progressive");
    const CliRun piped = Run(args, "a.bmp");
    ASSERT_EQ(piped.status, 0) << piped.err;
    // The same command now writes to a file. Apart from the output name nothing changes, so the
    // piped bytes must equal that file and hold no stray report text.
    args[args.size() - 2] = "file.jpg";
    ASSERT_EQ(Run(args, "a.bmp").status, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()),
              Bytes(dir_ / "file.jpg"));
    EXPECT_NE(piped.err.find("stdin "), std::string::npos) << piped.err;
    // The report ends with the output's name, which is the dash as it was typed.
    EXPECT_EQ(piped.err.substr(piped.err.size() - 3), " -\n") << piped.err;
  }
  EXPECT_EQ(Run({"-d", "out", "-"}).status, 1) << "empty standard input is no picture";
}

// A TIFF on standard input is read from what came in, as any other picture: the
// bitmap and the JPEG are those of the same file named, also with a file named
// stdin (another picture) in the folder the program runs in.
TEST_F(CliTest, StandardInputTiffDecodesAsTheFileByName) {
  PutTiff(dir_ / "a.tif", 37, 23);
  const CliRun named = Run({"--bitmap", "named.bmp", "-o", "-", "a.tif"});
  ASSERT_EQ(named.status, 0) << named.err;
  ASSERT_FALSE(named.out.empty());
  for (const bool stdin_file : {false, true}) {
    SCOPED_TRACE(stdin_file ? "a file named stdin beside" : "no file named stdin");
    if (stdin_file) PutTiff(dir_ / "stdin", 5, 4);
    const CliRun piped = Run({"--bitmap", "piped.bmp", "-o", "-", "-"}, "a.tif");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, named.out);
    EXPECT_EQ(Bytes(dir_ / "piped.bmp"), Bytes(dir_ / "named.bmp"));
    fs::remove(dir_ / "piped.bmp");
  }
}

// A batch over mixed pictures: any -j gives the files of -j 1, -r keeps the tree
// under -d, the JSON lines are one whole object per line and file, and a second
// run with --skip-existing writes nothing.
TEST_F(CliTest, BatchAcrossCoresMatchesOneAtATime) {
  fs::create_directories(dir_ / "in" / "sub" / "deep");
  JpegRecipe gray;
  gray.width = 200;
  gray.height = 120;
  gray.components = 1;
  JpegRecipe progressive;
  progressive.width = 333;
  progressive.height = 211;
  progressive.progressive = true;
  Put(dir_ / "in" / "gray.jpg", EncodeJpeg(gray));
  Put(dir_ / "in" / "sub" / "prog.jpeg", EncodeJpeg(progressive));
  PutTiff(dir_ / "in" / "sub" / "scan.tif", 150, 97);
  PutTiff(dir_ / "in" / "sub" / "deep" / "wide.tiff", 640, 48);
  const int sizes[][2] = {{37, 23},   {640, 480}, {1, 1},    {123, 321},
                          {900, 700}, {16, 16},   {255, 17}, {80, 600}};
  // The pictures are dealt out to three levels of the tree by index: 0, 3 and 6 go to in, 1, 4 and
  // 7 to sub, and 2 and 5 to deep. The sizes range from a single pixel to 900 x 700, so with
  // several jobs the files finish in a different order.
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const fs::path folder = i % 3 == 0   ? dir_ / "in"
                            : i % 3 == 1 ? dir_ / "in" / "sub"
                                         : dir_ / "in" / "sub" / "deep";
    Put(folder / ("p" + std::to_string(i) + ".bmp"),
        MakeBmp24(sizes[i][0], sizes[i][1], PhotoPixel));
  }
  Put(dir_ / "in" / "notes.txt", {'h', 'i'});
  Put(dir_ / "in" / ".hidden.bmp", {'B', 'M'});
  // Eight bitmaps, two JPEGs and two TIFFs. The text file and the hidden bitmap must be passed
  // over without an error, as the run is expected to exit with 0.
  const std::size_t pictures = 12;

  const CliRun one = Run({"-j", "1", "-r", "-d", "out1", "in/"});
  ASSERT_EQ(one.status, 0) << one.err;
  const auto expected = Tree(dir_ / "out1");
  ASSERT_EQ(expected.size(), pictures);
  EXPECT_EQ(expected.count("sub/deep/wide.jpg"), 1u);
  EXPECT_EQ(expected.count("gray.jpg"), 1u);
  EXPECT_EQ(Lines(one.out).size(), pictures);
  // The folder's pictures in order of their names.
  EXPECT_EQ(one.out.substr(0, one.out.find(' ')), "gray.jpg");

  for (const char* jobs : {"2", "4", "8"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    fs::remove_all(dir_ / "outj");
    // The folder is written here without the slash used in the first run. Both spellings must give
    // the same relative names under the output folder.
    const CliRun many = Run({"-j", jobs, "-r", "-d", "outj", "--json", "in"});
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(Tree(dir_ / "outj"), expected);
    std::set<std::string> inputs;
    for (const std::string& line : Lines(many.out)) {
      ASSERT_GE(line.size(), 2u);
      EXPECT_EQ(line.front(), '{');
      EXPECT_EQ(line.back(), '}');
      // A second opening brace would mean that two jobs had written into one line, or that an
      // object was nested.
      EXPECT_EQ(line.find('{', 1), std::string::npos) << line;
      EXPECT_NE(line.find("\"output_bytes\":"), std::string::npos) << line;
      // The line is cut just before the output key, which leaves the input's name. Twelve
      // different names on twelve lines show that each file was reported once.
      inputs.insert(line.substr(0, line.find("\",\"output\"")));
    }
    EXPECT_EQ(inputs.size(), pictures);
  }

  // The same pictures named in a NUL-separated list on standard input.
  std::string list;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "in")) {
    // The names are relative to the test folder because Run starts the program there. The
    // conditions repeat by hand what -r does: hidden files and the text file are left out.
    const std::string name = entry.path().lexically_relative(dir_).string();
    if (entry.is_regular_file() && name.find("/.") == std::string::npos &&
        entry.path().extension() != ".txt")
      list += name + '\0';
  }
  std::ofstream(dir_ / "list", std::ios::binary) << list;
  fs::create_directory(dir_ / "flat");
  const CliRun listed = Run({"-j", "4", "-0", "--files-from", "-", "-d", "flat"}, "list");
  ASSERT_EQ(listed.status, 0) << listed.err;
  // Without -r the files lose their folders and land side by side. That works because no two
  // pictures here share a name, and the bytes must not depend on how the inputs were named.
  for (const auto& [name, bytes] : expected)
    EXPECT_EQ(Bytes(dir_ / "flat" / fs::path(name).filename()), bytes) << name;

  // A second run skips every file and touches none of the outputs.
  struct stat before {};
  // The file's inode number is kept for later. Writing a new file and renaming it into place would
  // change that number even if the bytes were the same.
  ASSERT_EQ(::stat((dir_ / "out1" / "sub" / "deep" / "wide.jpg").c_str(), &before), 0);
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  // A watch covers one folder and not those below it, so each level gets its own.
  for (const char* folder : {"out1", "out1/sub", "out1/sub/deep"})
    ASSERT_GE(::inotify_add_watch(watch, (dir_ / folder).c_str(),
                                  IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE),
              0);
  const CliRun again = Run({"-j", "4", "-r", "--skip-existing", "-d", "out1", "--json", "in"});
  EXPECT_EQ(again.status, 0) << again.err;
  char events[4096];
  // The descriptor does not block, so with no event waiting the read returns -1 at once. A
  // positive count means that something in the output folders was created, changed, moved in or
  // deleted.
  EXPECT_LE(::read(watch, events, sizeof events), 0) << "the second run wrote into the outputs";
  ::close(watch);
  struct stat after {};
  ASSERT_EQ(::stat((dir_ / "out1" / "sub" / "deep" / "wide.jpg").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  const std::vector<std::string> skipped = Lines(again.out);
  EXPECT_EQ(skipped.size(), pictures);
  for (const std::string& line : skipped)
    EXPECT_NE(line.find("\"skipped\":"), std::string::npos) << line;

  // An interrupted run resumes: only the missing output is made again.
  fs::remove(dir_ / "out1" / "sub" / "p1.jpg");
  // p1 has index 1, so it lies in sub. With its output gone, this is the one file of the twelve
  // that has work left.
  const CliRun resumed = Run({"-r", "--skip-existing", "-d", "out1", "in"});
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(Tree(dir_ / "out1"), expected);
  const std::vector<std::string> lines = Lines(resumed.out);
  // Lines without the word skipped stand for files that were encoded, and there must be exactly
  // one.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find(" skipped: ") == std::string::npos;
                          }),
            1);
  EXPECT_NE(
      resumed.out.find("p1.bmp " + std::to_string(fs::file_size(dir_ / "in" / "sub" / "p1.bmp"))),
      std::string::npos)
      << resumed.out;
}

// The name-clash rules hold across the whole run whatever -j is: the first of two
// files with one output writes it, the later is refused naming the first; a file
// that failed wrote nothing, so the next may take its output.
TEST_F(CliTest, ClashRulesHoldAcrossJobs) {
  const std::vector<std::uint8_t> picture = Bytes(dir_ / "a.bmp");
  fs::create_directories(dir_ / "in" / "sub");
  fs::create_directories(dir_ / "bad");
  // Large enough that a later file would finish first if nothing held it back.
  Put(dir_ / "in" / "big.bmp", MakeBmp24(1200, 900, PhotoPixel));
  PutTiff(dir_ / "in" / "big.tif", 40, 30);
  Put(dir_ / "in" / "sub" / "big.bmp", picture);
  Put(dir_ / "bad" / "a.bmp", {'B', 'M', 1, 2, 3});
  Put(dir_ / "in" / "a.bmp", picture);
  for (const char* jobs : {"1", "4", "8"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    // Old outputs have to go before each round, or the existing files would be refused and hide
    // the clashes under test.
    fs::remove_all(dir_ / "out");
    fs::remove_all(dir_ / "flat");
    fs::create_directory(dir_ / "flat");
    // -r keeps sub/big apart from big; big.tif clashes with big.bmp.
    const CliRun tree = Run({"-j", jobs, "-r", "-d", "out", "in"});
    EXPECT_EQ(tree.status, 1);
    // In order of names big.bmp comes before big.tif and so owns out/big.jpg, even though the
    // small TIFF would be done much sooner when jobs run side by side.
    EXPECT_NE(tree.err.find("out/big.jpg would replace the output of in/big.bmp"),
              std::string::npos)
        << tree.err;
    EXPECT_EQ(tree.err.find("in/big.tif:"), std::string::npos);
    EXPECT_EQ(Tree(dir_ / "out").size(), 3u);  // a, big, sub/big
    // The sizes tell which source won: a 1200 x 900 picture gives a far larger file than the 37 x
    // 23 one in sub. Had the 40 x 30 TIFF taken the name, the file would be small too.
    EXPECT_GT(fs::file_size(dir_ / "out" / "big.jpg"),
              fs::file_size(dir_ / "out" / "sub" / "big.jpg"));

    // Two rules meet in this list. The second big.bmp is refused because the first one owns the
    // name, while in/a.bmp may have flat/a.jpg because bad/a.bmp failed without writing it. With
    // several jobs the last file therefore has to wait for the outcome of the broken one.
    const CliRun flat =
        Run({"-j", jobs, "-d", "flat", "in/big.bmp", "in/sub/big.bmp", "bad/a.bmp", "in/a.bmp"});
    EXPECT_EQ(flat.status, 1);
    EXPECT_NE(flat.err.find("flat/big.jpg would replace the output of in/big.bmp"),
              std::string::npos)
        << flat.err;
    EXPECT_EQ(flat.err.find("flat/a.jpg would replace"), std::string::npos) << flat.err;
    // What remains is big.jpg and a.jpg, so neither the refused nor the failed file left anything
    // behind.
    EXPECT_EQ(Tree(dir_ / "flat").size(), 2u);
  }
}

// -d is made with its parents before the first output; pictures of one name in
// different folders keep apart below it with --keep-tree, as -r keeps them, and
// without it the clash says how to keep them apart. Names --keep-tree cannot
// place are refused before anything is written.
TEST_F(CliTest, OutputFolderIsMadeAndTreesKeptApart) {
  const std::vector<std::uint8_t> picture = Bytes(dir_ / "a.bmp");
  const std::vector<std::uint8_t> other = MakeBmp24(64, 40, PhotoPixel);
  fs::create_directories(dir_ / "in" / "a");
  fs::create_directories(dir_ / "in" / "b" / "c");
  Put(dir_ / "in" / "a" / "x.bmp", picture);
  Put(dir_ / "in" / "b" / "x.bmp", other);
  Put(dir_ / "in" / "b" / "c" / "x.bmp", picture);
  Put(dir_ / "in" / "x.bmp", other);

  const CliRun deep = Run({"-d", "new/deeper/out", "a.bmp"});
  ASSERT_EQ(deep.status, 0) << deep.err;
  EXPECT_EQ(Bytes(dir_ / "new" / "deeper" / "out" / "a.jpg"),
            EngineOutput(70, ColorModeValue::Standard));
  EXPECT_EQ(Tree(dir_ / "new").size(), 1u);

  Put(dir_ / "plain", {'h', 'i'});
  const CliRun blocked = Run({"-d", "plain/out", "a.bmp"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("Error Writing File - plain/out/a.jpg: Cannot make the folder "
                             "\"plain/out\". Not a directory\n"),
            std::string::npos)
      << blocked.err;

  const CliRun walked = Run({"-r", "-d", "walked", "in"});
  ASSERT_EQ(walked.status, 0) << walked.err;
  const auto expected = Tree(dir_ / "walked");
  ASSERT_EQ(expected.size(), 4u);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    before_ = "cd in && ";
    fs::remove_all(dir_ / "kept");
    const CliRun kept = Run({"-j", jobs, "--keep-tree", "-d", "../kept/photos", "a/x.bmp",
                             "./b/x.bmp", "b/c/../c/x.bmp", "x.bmp"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(Tree(dir_ / "kept" / "photos"), expected);
    // -r with --keep-tree keeps the named folder too.
    before_.clear();
    fs::remove_all(dir_ / "kept");
    const CliRun both = Run({"-j", jobs, "-r", "--keep-tree", "-d", "kept", "in"});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(Tree(dir_ / "kept" / "in"), expected);
  }

  const CliRun flat = Run({"-d", "flat", "in/a/x.bmp", "in/b/x.bmp"});
  EXPECT_EQ(flat.status, 1);
  EXPECT_NE(flat.err.find("flat/x.jpg would replace the output of in/a/x.bmp (--keep-tree keeps "
                          "the folders of the inputs apart below -d)\n"),
            std::string::npos)
      << flat.err;

  struct Refused {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string absolute = (dir_ / "a.bmp").string();
  const Refused refused[] = {
      {{"--keep-tree", "-d", "out", absolute},
       "zentrik-cli: --keep-tree keeps the folders of names below the current folder, not of " +
           absolute},
      {{"--keep-tree", "-d", "out", "in/../../a.bmp"}, "not of in/../../a.bmp"},
      {{"--keep-tree", "-o", "x.jpg", "a.bmp"}, "zentrik-cli: --keep-tree needs -d DIR\n"},
      {{"--keep-tree", "a.bmp"}, "zentrik-cli: --keep-tree needs -d DIR\n"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.args.back());
    const CliRun run = Run(r.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out"));
  }
}

// Options and settings that name something unusable are refused with a plain
// message (no stream library text, no abort); what is wrong with a well-formed
// command line gets no usage text after it. A list or folder that names no
// picture is an empty run.
TEST_F(CliTest, BadArgumentsAndEnvironmentAreSaidPlainly) {
  fs::create_directory(dir_ / "out");
  fs::create_directory(dir_ / "folder");
  fs::create_directory(dir_ / "nothing");
  Put(dir_ / "nothing" / "notes.txt", {'h', 'i'});
  Put(dir_ / "empty.txt", {});
  Put(dir_ / "separators.txt", {'\0', '\0'});
  Put(dir_ / "newlines.txt", {'\n', '\r', '\n'});
  struct Case {
    std::vector<std::string> args;
    const char* environment;  // NAME=value, or none
    int status;
    std::string message;  // part of standard error ("" for none at all)
    bool usage;           // the pointer to --help follows it
  };
  const Case cases[] = {
      {{"--files-from", "folder", "-d", "out"},
       nullptr,
       2,
       "zentrik-cli: cannot read --files-from folder: Is a directory\n",
       false},
      {{"--files-from", "missing.txt", "-d", "out"},
       nullptr,
       2,
       "cannot read --files-from missing.txt: No such file or directory",
       false},
      {{"--files-from", "empty.txt", "-d", "out"}, nullptr, 0, "", false},
      {{"--files-from", "newlines.txt", "--json", "a.bmp"}, nullptr, 0, "", false},
      {{"-0", "--files-from", "separators.txt", "-o", "x.jpg"}, nullptr, 0, "", false},
      {{"--files-from", "-", "-d", "out"}, nullptr, 0, "", false},
      {{"-r", "-d", "out", "nothing"}, nullptr, 0, "", false},
      {{"-r", "-d", "out"}, nullptr, 2, "no input file", true},
      {{"--levels", "folder", "-o", "x.jpg", "a.bmp"},
       nullptr,
       1,
       "Error Reading File - folder: Level grid: cannot read folder: it is a folder\n",
       false},
      {{"a.bmp"}, "ZENTRIK_MAX_MEGAPIXELS=0", 2, "zentrik-cli: bad ZENTRIK_MAX_MEGAPIXELS value",
       false},
      {{"a.bmp"},
       "ZENTRIK_MAX_MEGAPIXELS=abc",
       2,
       "ZENTRIK_MAX_MEGAPIXELS value (a whole number of megapixels, "
       "1..1000000): abc\n",
       false},
      {{"-d", "out", "a.bmp"}, "ZENTRIK_MAX_MEGAPIXELS=14MP", 2, "ZENTRIK_MAX_MEGAPIXELS", false},
      {{"--max-megapixels", "14MP", "a.bmp"}, nullptr, 2, "bad --max-megapixels value", true},
      {{"--max-megapixels", "1", "a.bmp"}, "ZENTRIK_MAX_MEGAPIXELS=abc", 0, "", false},
      {{"a.bmp"}, "ZENTRIK_MAX_MEGAPIXELS=1", 0, "", false},
      {{"a.bmp"}, "ZENTRIK_MAX_MEGAPIXELS=", 0, "", false},
      {{"-d", "out", "a.bmp"},
       "ZENTRIK_MEMORY_BUDGET=abc",
       2,
       "zentrik-cli: bad ZENTRIK_MEMORY_BUDGET value (a whole number of megapixels, "
       "1..1000000): abc\n",
       false},
      {{"-d", "out", "a.bmp"}, "ZENTRIK_MEMORY_BUDGET=0", 2, "ZENTRIK_MEMORY_BUDGET", false},
      {{"a.bmp"}, "ZENTRIK_MEMORY_BUDGET=1", 0, "", false},
  };
  for (const Case& c : cases) {
    std::string joined = c.environment ? std::string(c.environment) + " " : "";
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    before_ = "";
    if (c.environment) {
      const std::string assignment = c.environment;
      const std::size_t equals = assignment.find('=');
      before_ = assignment.substr(0, equals + 1) + "'" + assignment.substr(equals + 1) + "' ";
    }
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status);
    if (c.message.empty())
      EXPECT_EQ(run.err, "");
    else
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Try 'zentrik-cli --help' for more information.") != std::string::npos,
              c.usage)
        << run.err;
    EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "x.jpg"));
  }
  before_.clear();
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));
  // A closed standard input is no empty list.
  const CliRun closed = Run({"--files-from", "-", "-d", "out"}, {}, "<&-");
  EXPECT_EQ(closed.status, 2);
  EXPECT_EQ(closed.err, "zentrik-cli: cannot read --files-from -: Bad file descriptor\n");
}

// -r takes a link of a picture's name that leads nowhere or round in a loop as
// the failed file it is when named, with the same message; the others are done.
TEST_F(CliTest, WalkReportsLinksThatLeadNowhere) {
  fs::create_directory(dir_ / "in");
  fs::copy_file(dir_ / "a.bmp", dir_ / "in" / "good.bmp");
  fs::create_symlink("gone.bmp", dir_ / "in" / "dangling.bmp");
  fs::create_symlink("loop.bmp", dir_ / "in" / "loop.bmp");
  fs::create_symlink("notes.txt", dir_ / "in" / "other.txt");
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    fs::remove_all(dir_ / "out");
    std::vector<std::string> args = {"-r", "-d", "out", "in"};
    if (json) args.insert(args.begin(), "--json");
    const CliRun walked = Run(args);
    EXPECT_EQ(walked.status, 1);
    EXPECT_TRUE(fs::exists(dir_ / "out" / "good.jpg"));
    for (const char* name : {"dangling.bmp", "loop.bmp"}) {
      fs::remove_all(dir_ / "out");
      const CliRun named = Run({"-d", "out", "in/" + std::string(name)});
      EXPECT_EQ(named.status, 1);
      ASSERT_NE(named.err, "");
      EXPECT_NE(walked.err.find(named.err), std::string::npos) << walked.err << named.err;
      EXPECT_NE(named.err.find("Error Opening File - " + (dir_ / "in" / name).string()),
                std::string::npos)
          << named.err;
      if (json)
        EXPECT_NE(walked.out.find("{\"input\":\"" + (dir_ / "in" / name).string() + "\",\"error\""),
                  std::string::npos)
            << walked.out;
    }
    EXPECT_EQ(walked.err.find("other.txt"), std::string::npos) << walked.err;
  }
}

// Memory running out names the file, in whichever step it runs out: the run is
// tried with its address space cut short of what it needs by less and less.
TEST_F(CliTest, RunningOutOfMemoryNamesTheFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit tried";
#endif
  Put(dir_ / "big.bmp", MakeBmp24(1500, 1000, PhotoPixel));
  fs::create_directory(dir_ / "out");
  const auto run_within = [&](long kilobytes) {
    fs::remove(dir_ / "out" / "big.jpg");
    before_ = "ulimit -v " + std::to_string(kilobytes) + " && ZENTRIK_THREADS=1 ";
    return Run({"-j", "1", "-d", "out", "big.bmp", "a.bmp"});
  };
  // The least address space the run needs, to half a megabyte.
  long low = 16 * 1024, high = 8 * 1024 * 1024;
  ASSERT_EQ(run_within(high).status, 0);
  while (high - low > 512) {
    const long middle = (low + high) / 2;
    (run_within(middle).status == 0 ? high : low) = middle;
  }
  bool past_import = false;
  for (long cut = 512; cut <= 12 * 1024; cut += 512) {
    SCOPED_TRACE(std::to_string(high - cut) + " kB");
    const CliRun run = run_within(high - cut);
    if (run.status == 0) continue;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "big.jpg"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "a.jpg")) << "the next file was still done";
    for (const std::string& line : Lines(run.err)) {
      EXPECT_NE(line.find((dir_ / "big.bmp").string() + ": "), std::string::npos) << line;
      past_import |= !line.starts_with("zentrik-cli: Error Opening File - ");
    }
  }
  before_.clear();
  EXPECT_TRUE(past_import) << "no limit tried ran out of memory after the import";
}

// Every folder and file below folder whose name starts with a dot.
std::vector<fs::path> HiddenFiles(const fs::path& folder) {
  std::vector<fs::path> hidden;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string()[0] == '.') hidden.push_back(entry.path());
  }
  return hidden;
}

// A report that cannot be written fails the run with a message on standard
// error, said once, and no further file is started: standard output on a full
// device or closed, for the text and JSON reports, the usage and version, and
// the picture of -o -.
TEST_F(CliTest, ReportsThatCannotBeWrittenFailTheRun) {
  fs::copy_file(dir_ / "a.bmp", dir_ / "b.bmp");
  fs::copy_file(dir_ / "a.bmp", dir_ / "c.bmp");
  const std::string full = "No space left on device";
  const std::string closed = "Bad file descriptor";
  const std::string report = "zentrik-cli: cannot write the report to standard output: ";
  struct Case {
    std::vector<std::string> args;
    std::string redirect;
    int status;
    std::string message;  // standard error holds it once ("" for nothing at all)
    std::size_t outputs;  // the files in out/
  };
  const Case cases[] = {
      {{"-d", "out", "a.bmp"}, ">/dev/full", 1, report + full, 1},
      {{"--json", "-d", "out", "a.bmp"}, ">/dev/full", 1, report + full, 1},
      {{"a.bmp"}, ">/dev/full", 1, report + full, 0},
      {{"-j", "1", "-d", "out", "a.bmp", "b.bmp", "c.bmp"}, ">/dev/full", 1, report + full, 1},
      {{"-j", "1", "--json", "-d", "out", "a.bmp", "b.bmp", "c.bmp"}, ">&-", 1, report + closed, 1},
      {{"-d", "out", "a.bmp"}, ">&-", 1, report + closed, 1},
      {{"--json", "a.bmp"}, ">&-", 1, report + closed, 0},
      {{"--quiet", "-d", "out", "a.bmp", "b.bmp"}, ">&-", 0, "", 2},
      {{"-o", "-", "a.bmp"},
       ">/dev/full",
       1,
       "Error Writing File - standard output: Cannot write to standard output. " + full,
       0},
      {{"-o", "-", "a.bmp"}, ">&-", 1, "Error Writing File - standard output: ", 0},
      {{"--help"},
       ">/dev/full",
       1,
       "zentrik-cli: cannot write the usage to standard output: " + full,
       0},
      {{"--version"}, ">&-", 1, "cannot write the version to standard output: " + closed, 0},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined + c.redirect);
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    const CliRun run = Run(c.args, {}, c.redirect);
    EXPECT_EQ(run.status, c.status);
    if (c.message.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      const std::size_t at = run.err.find(c.message);
      EXPECT_NE(at, std::string::npos) << run.err;
      EXPECT_EQ(run.err.find(c.message, at + 1), std::string::npos) << "said twice: " << run.err;
    }
    EXPECT_EQ(static_cast<std::size_t>(
                  std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator())),
              c.outputs);
    EXPECT_EQ(HiddenFiles(dir_), std::vector<fs::path>());
  }
}

// A reader that goes away (zentrik-cli --json ... | head -1) ends the run: no
// further file is started, the files begun are finished whole, no temporary
// file is left, and the status is 1.
TEST_F(CliTest, ReaderGoingAwayEndsTheRun) {
  Put(dir_ / "photo.bmp", MakeBmp24(200, 150, PhotoPixel));
  constexpr int kFiles = 300;
  std::vector<std::string> args = {ZENTRIK_CLI_PATH, "-j", "2", "-d", "out"};
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "p" + std::to_string(i) + ".bmp";
    fs::create_hard_link(dir_ / "photo.bmp", dir_ / name);
    args.push_back(name);
  }
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    std::vector<std::string> run_args = args;
    if (json) run_args.insert(run_args.begin() + 1, "--json");
    std::vector<char*> argv;
    for (std::string& a : run_args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A writer to a pipe whose reader has gone gets EPIPE rather than the signal.
      std::signal(SIGPIPE, SIG_IGN);
      ::dup2(pipe_ends[1], 1);
      ::close(pipe_ends[0]);
      ::close(pipe_ends[1]);
      const int err = ::open((dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      if (::chdir(dir_.c_str()) != 0) std::_Exit(125);
      ::execv(ZENTRIK_CLI_PATH, argv.data());
      std::_Exit(126);
    }
    ::close(pipe_ends[1]);
    // The first line, then the reader goes.
    std::string first;
    char c = 0;
    while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n') first += c;
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_NE(first, "");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = Slurp(dir_ / "stderr.txt");
    EXPECT_NE(err.find("zentrik-cli: cannot write the report to standard output: Broken pipe\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(HiddenFiles(dir_), std::vector<fs::path>());
    std::size_t written = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "out")) {
      ++written;
      const std::vector<std::uint8_t> file = Bytes(entry.path());
      ASSERT_GE(file.size(), 2u) << entry.path();
      EXPECT_EQ(file[file.size() - 2], 0xFF) << entry.path();
      EXPECT_EQ(file.back(), 0xD9) << entry.path();
    }
    EXPECT_LT(written, std::size_t{kFiles}) << "the run went on after its reader had gone";
  }
}

// Removes name in the open folder parent with all it holds, however deep
// (fs::remove_all builds whole paths, which fail past PATH_MAX).
void RemoveTree(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ::unlinkat(parent, name.c_str(), 0);
    return;
  }
  DIR* folder = ::fdopendir(fd);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string n = entry->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  for (const std::string& n : names) RemoveTree(::dirfd(folder), n);
  ::closedir(folder);
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// A file is opened by the name given, not by the absolute path it is reported
// under: through a link and "..", and below a folder whose absolute path is
// longer than PATH_MAX (the run works from inside it).
TEST_F(CliTest, InputsAreOpenedByTheNameGiven) {
  // The kernel goes up from where the link leads; the absolute form only drops
  // the link's name.
  fs::create_directories(dir_ / "real" / "sub");
  fs::create_directory_symlink("real/sub", dir_ / "link");
  Put(dir_ / "real" / "a.bmp", MakeBmp24(20, 10, PhotoPixel));
  const CliRun through = Run({"link/../a.bmp"});
  EXPECT_EQ(through.status, 0) << through.err;
  EXPECT_NE(through.out.find(" 20x10\n"), std::string::npos) << through.out;
  ASSERT_EQ(Run({"-o", "through.jpg", "link/../a.bmp"}).status, 0);
  ASSERT_EQ(Run({"-o", "direct.jpg", "real/a.bmp"}).status, 0);
  EXPECT_EQ(Bytes(dir_ / "through.jpg"), Bytes(dir_ / "direct.jpg"));

  const std::string step(200, 'f');
  const int top = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(top, 0);
  int deep = ::dup(top);
  std::string chunk;
  for (int level = 1; level <= 22; ++level) {
    ASSERT_EQ(::mkdirat(deep, step.c_str(), 0755), 0);
    const int below = ::openat(deep, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(below, 0);
    ::close(deep);
    deep = below;
    chunk += (chunk.empty() ? "" : "/") + step;
    if (level % 10 == 0 || level == 22) {
      // -P: the shell changes folder by the step, not by the whole path.
      before_ += "cd -P '" + chunk + "' && ";
      chunk.clear();
    }
  }
  ASSERT_GT(dir_.string().size() + 22 * (step.size() + 1), std::size_t{PATH_MAX});
  fs::copy_file(dir_ / "a.bmp", dir_ / "deep.bmp");
  PutTiff(dir_ / "scan.tif", 30, 20);
  ASSERT_EQ(::renameat(top, "deep.bmp", deep, "a.bmp"), 0);
  ASSERT_EQ(::renameat(top, "scan.tif", deep, "scan.tif"), 0);
  struct Case {
    std::vector<std::string> args;
    std::string report;                // part of standard output
    std::vector<std::string> written;  // relative to the deep folder
  };
  const Case cases[] = {
      {{"-r", "-d", "tree", "."}, " tree/a.jpg\n", {"tree/a.jpg", "tree/scan.jpg"}},
      {{"a.bmp", "scan.tif"}, " 30x20\n", {}},
      {{"--json", "a.bmp"}, "{\"input\":\"a.bmp\",\"width\":37,", {}},
      {{"-d", "out", "a.bmp", "scan.tif"}, " out/scan.jpg\n", {"out/a.jpg", "out/scan.jpg"}},
      {{"-o", "x.jpg", "--levels-out", "x.pgm", "scan.tif"}, " x.jpg\n", {"x.jpg", "x.pgm"}},
  };
  ASSERT_EQ(::mkdirat(deep, "out", 0755), 0);
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(c.report), std::string::npos) << run.out;
    for (const std::string& name : c.written) {
      struct stat file {};
      EXPECT_EQ(::fstatat(deep, name.c_str(), &file, 0), 0) << name;
      EXPECT_GT(file.st_size, 0) << name;
    }
  }
  before_.clear();
  ::close(deep);
  RemoveTree(top, step);
  ::close(top);
}

}  // namespace
}  // namespace zentrik::test
