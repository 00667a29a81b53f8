// The source's orientation, colour profile and metadata from import to output:
// turned and mirrored sources come out upright, the profile rides along unless
// stripped, EXIF and XMP only when kept (EXIF upright, GPS only when asked).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/headless.h"
#include "engine/output_markers.h"
#include "engine/picture_state.h"
#include "engine/pipeline.h"
#include "engine/save_output.h"
#include "front_end_import.h"
#include "import/import_picture.h"
#include "icc_fixtures.h"
#include "metadata_fixtures.h"
#include "temp_folder.h"

namespace zentrik::test {
namespace {

namespace fs = std::filesystem;

// Width and height differ so that an exchange of the two axes shows in the picture's size: a
// turned 24 x 16 picture comes out 16 x 24.
constexpr int kWidth = 24;
constexpr int kHeight = 16;

// Imports and runs the first pass with the given choices; the output file's bytes.
std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& bytes,
                                   const OutputMetadata& keep = {},
                                   const std::string& name = "photo.jpg") {
  auto o = Import(bytes, name);
  // An ASSERT cannot be used in a function that returns a value, so a failed import is recorded
  // here and ends with empty bytes. Two failed runs would compare equal, but the test has failed
  // by then.
  EXPECT_TRUE(o->result.opened) << (o->result.failure ? o->result.failure->what() : "");
  if (!o->result.opened) return {};
  // The choice is set before the pass, since the pass writes the bytes that are returned.
  o->state.KeepInOutput = keep;
  NewPicture(o->state, PassSettings{});
  return o->state.WorkStream->Bytes();
}

TEST(SourceOrientation, EveryOrientationComesOutUpright) {
  // The same picture without an EXIF segment is the reference for the pixels. It has to outlive
  // the loop, because the bitmap below is a reference into its shell.
  const auto upright = Import(JpegWithSegments(kWidth, kHeight, {}));
  ASSERT_TRUE(upright->result.opened);
  const Bitmap& source = upright->shell.Source()->bitmap;
  struct Case {
    int orientation;
    // Where the upright picture's pixel (x, y) is in the stored one (W x H).
    std::pair<int, int> (*stored)(int x, int y);
  };
  // As constants these can be used in the lambdas without a capture, which the conversion to plain
  // function pointers needs.
  constexpr int W = kWidth, H = kHeight;
  // For orientation 6 the upright picture is 16 x 24: its top left pixel (0, 0) is the stored (0,
  // 15), its top right (15, 0) is the stored (0, 0), and its bottom right (15, 23) is the stored
  // (23, 0).
  const Case cases[] = {
      {1, [](int x, int y) { return std::pair{x, y}; }},
      {2, [](int x, int y) { return std::pair{W - 1 - x, y}; }},
      {3, [](int x, int y) { return std::pair{W - 1 - x, H - 1 - y}; }},
      {4, [](int x, int y) { return std::pair{x, H - 1 - y}; }},
      {5, [](int x, int y) { return std::pair{y, x}; }},
      {6, [](int x, int y) { return std::pair{y, H - 1 - x}; }},
      {7, [](int x, int y) { return std::pair{W - 1 - y, H - 1 - x}; }},
      {8, [](int x, int y) { return std::pair{W - 1 - y, x}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    const auto file =
        JpegWithSegments(W, H, {{0xE1, MakeExif({.orientation = c.orientation})}});
    const auto o = Import(file);
    ASSERT_TRUE(o->result.opened);
    // Orientations 5 to 8 exchange the axes, 1 to 4 keep them.
    const bool swapped = c.orientation >= 5;
    const int width = swapped ? H : W, height = swapped ? W : H;
    EXPECT_EQ(o->result.width, width);
    EXPECT_EQ(o->result.height, height);
    const Bitmap& turned = o->shell.Source()->bitmap;
    ASSERT_EQ(turned.Width(), width);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const auto [sx, sy] = c.stored(x, y);
        // The comparison is exact, since turning and mirroring move pixels and change no value.
        ASSERT_EQ(turned.PixelRgb(x, y), source.PixelRgb(sx, sy)) << x << "," << y;
      }

    // The output is upright and says nothing of an orientation; kept, its EXIF says 1.
    const auto output = Compress(file);
    EXPECT_EQ(JpegSize(output), (std::pair{width, height}));
    // The length is given because the two closing zero bytes belong to the mark; the literal alone
    // would end at the first of them.
    EXPECT_TRUE(SegmentsStartingWith(output, std::string("Exif\0\0", 6)).empty());
    const auto kept = SegmentsStartingWith(Compress(file, {.metadata = true}),
                                           std::string("Exif\0\0", 6));
    ASSERT_EQ(kept.size(), 1u);
    // With the old value a viewer would turn the upright pixels a second time.
    EXPECT_EQ(ReadExif(kept[0].payload).orientation, 1);
  }
}

TEST(SourceOrientation, UnreadableOrOutOfRangeOrientationLeavesThePictureAsStored) {
  const std::vector<std::uint8_t> plain = Compress(JpegWithSegments(kWidth, kHeight, {}));
  std::vector<std::uint8_t> truncated = MakeExif({.orientation = 6});
  // Fourteen bytes hold the 6-byte EXIF mark and the 8-byte TIFF header, so the directory with the
  // orientation is gone.
  truncated.resize(14);
  const std::vector<std::uint8_t> cases[] = {MakeExif({.orientation = 9}),
                                             MakeExif({.orientation = 0}), truncated};
  for (const auto& exif : cases) {
    const auto output = Compress(JpegWithSegments(kWidth, kHeight, {{0xE1, exif}}));
    // Nothing to keep by default: byte for byte the file without the segment.
    EXPECT_EQ(output, plain);
  }
}

TEST(SourceProfile, TheOutputCarriesTheSourcesProfileUnlessStripped) {
  const std::vector<std::uint8_t> profile = IccProfile(70000);
  const auto jpeg = JpegWithSegments(kWidth, kHeight, {}, profile);
  const auto output = Compress(jpeg);
  EXPECT_EQ(ProfileOf(output), profile);
  EXPECT_EQ(SegmentsStartingWith(output, std::string("ICC_PROFILE\0", 12)).size(), 2u);
  // The segments follow the JFIF header and the rest is the file without them.
  const auto stripped = Compress(jpeg, {.profile = false});
  EXPECT_TRUE(ProfileOf(stripped).empty());
  EXPECT_EQ(stripped, Compress(JpegWithSegments(kWidth, kHeight, {})));
  EXPECT_EQ(output.size(), stripped.size() + profile.size() + 2 * (4 + 14));
  EXPECT_EQ(SegmentsOf(output).front().code, 0xE0);

  // From a TIFF's profile tag too.
  const TempFolder folder;
  const std::string tiff = folder.File("scan.tif");
  WriteTiffWithProfile(tiff, kWidth, kHeight, IccProfile(3000));
  const auto tiff_bytes = MemoryStream::LoadFromFile(tiff)->Bytes();
  EXPECT_EQ(ProfileOf(Compress(tiff_bytes, {}, tiff)), IccProfile(3000));
  EXPECT_TRUE(ProfileOf(Compress(tiff_bytes, {.profile = false}, tiff)).empty());
}

TEST(SourceProfile, BrokenChunksGiveNoProfileAndNoFailure) {
  const std::string header("ICC_PROFILE\0", 12);
  auto chunk = [&](int sequence, int count) {
    std::vector<std::uint8_t> payload(header.begin(), header.end());
    payload.push_back(static_cast<std::uint8_t>(sequence));
    payload.push_back(static_cast<std::uint8_t>(count));
    payload.insert(payload.end(), 100, 7);
    return Segment{0xE2, payload};
  };
  // In order: the second of two chunks is missing, number 1 comes twice, number 0 although
  // counting starts at 1, number 2 of 1, and two chunks that disagree on the count.
  const std::vector<std::vector<Segment>> cases = {
      {chunk(1, 2)}, {chunk(1, 1), chunk(1, 1)}, {chunk(0, 1)}, {chunk(2, 1)}, {chunk(1, 1), chunk(2, 2)}};
  const auto plain = Compress(JpegWithSegments(kWidth, kHeight, {}));
  for (const auto& segments : cases) EXPECT_EQ(Compress(JpegWithSegments(kWidth, kHeight, segments)), plain);
}

TEST(SourceMetadata, ExifAndXmpOnlyWhenKeptAndGpsOnlyWhenAsked) {
  const auto file = JpegWithSegments(
      kWidth, kHeight, {{0xE1, MakeExif({.orientation = 1, .gps = true})},
                        {0xE1, XmpPacketWithGps()}, {0xFE, {'h', 'i'}}});
  struct Case {
    OutputMetadata keep;
    bool exif, gps;
  };
  const Case cases[] = {
      {{}, false, false},
      {{.metadata = true}, true, false},
      {{.metadata = true, .gps = true}, true, true},
      {{.gps = true}, false, false},
  };
  for (const Case& c : cases) {
    const auto output = Compress(file, c.keep);
    const auto exif = SegmentsStartingWith(output, std::string("Exif\0\0", 6));
    const auto xmp = SegmentsStartingWith(output, "http://ns.adobe.com/xap/1.0/");
    ASSERT_EQ(exif.size(), c.exif ? 1u : 0u);
    ASSERT_EQ(xmp.size(), c.exif ? 1u : 0u);
    // The comment always goes, as it always did.
    for (const Segment& s : SegmentsOf(output)) EXPECT_NE(s.code, 0xFE);
    // No GPS tag anywhere, EXIF or XMP, unless asked for.
    EXPECT_EQ(CarriesGps(output), c.gps);
    if (!c.exif) continue;
    // The XMP as it was, or without its position and otherwise as it was.
    EXPECT_EQ(xmp[0].payload, XmpPacketWithGps(c.gps));
    const ExifFacts facts = ReadExif(exif[0].payload);
    EXPECT_EQ(facts.make, "Zentrik Test Camera");
    EXPECT_EQ(facts.gps, c.gps);
  }
}

TEST(SourceMetadata, ProgressiveSaveCarriesTheSameSegments) {
  const auto file = JpegWithSegments(kWidth, kHeight, {{0xE1, MakeExif({.orientation = 6})}},
                                     IccProfile(3000));
  auto o = Import(file);
  ASSERT_TRUE(o->result.opened);
  o->state.KeepInOutput.metadata = true;
  NewPicture(o->state, PassSettings{});
  const TempFolder folder;
  SaveOutput(o->state, folder.File("p.jpg"), true);
  const auto saved = MemoryStream::LoadFromFile(folder.File("p.jpg"))->Bytes();
  EXPECT_EQ(ProfileOf(saved), IccProfile(3000));
  const auto exif = SegmentsStartingWith(saved, std::string("Exif\0\0", 6));
  ASSERT_EQ(exif.size(), 1u);
  EXPECT_EQ(ReadExif(exif[0].payload).orientation, 1);
  EXPECT_EQ(JpegSize(saved), (std::pair{kHeight, kWidth}));
}

}  // namespace
}  // namespace zentrik::test
