// The JPEG reader through ReadPicture and on its own: every pixel of the working
// bitmap is compared with a fresh standard libjpeg decode of the same file, and
// every refusal with its exact message and caption.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "byte_builder.h"
#include "import/import_context.h"
#include "import/import_picture.h"
#include "import/picture_reader.h"
#include "jpeg_test_util.h"
#include "reader_run.h"

namespace zentrik {
namespace {

using test::JpegRecipe;

// Every expected caption in the refusal tests ends with this path.
constexpr const char* kPath = "/pictures/sample.jpg";

// The type defaults to Jpeg rather than AutoDetect, so files that do not look like a JPEG still
// reach the JPEG reader and get its own message.
test::PictureRead Read(const std::vector<std::uint8_t>& bytes,
                       ImageFileType type = ImageFileType::Jpeg,
                       std::int64_t max_megapixels = kDefaultMaxMegapixels) {
  return test::ReadWhole(bytes, type, kPath, max_megapixels);
}

// RGB as the reader must deliver it, from a standard decode.
std::array<std::uint8_t, 3> ExpectedRgb(const test::DecodedJpeg& d, int x, int y) {
  // Samples are interleaved without row padding. In a picture 17 wide with 3 components, pixel (2,
  // 1) starts at (1 * 17 + 2) * 3 = 57. The cast comes first so that the product is formed in
  // size_t.
  const std::uint8_t* s =
      d.samples.data() + (static_cast<std::size_t>(y) * d.width + x) * d.components;
  switch (d.components) {
    case 1:
      return {s[0], s[0], s[0]};
    case 3:
      return {s[0], s[1], s[2]};
    default: {
      // Adobe files store inverted inks (255 = none); plain files store the inks.
      auto ink = [&](int i) { return d.adobe ? s[i] : 255 - s[i]; };
      // With 255 meaning no ink, each colour is scaled by the black channel, and adding 127 rounds
      // to nearest: 200 and 128 give (25600 + 127) / 255 = 100. A plain file stores that 200 as
      // 55.
      auto mix = [&](int i) { return static_cast<std::uint8_t>((ink(i) * ink(3) + 127) / 255); };
      return {mix(0), mix(1), mix(2)};
    }
  }
}

// The recipe drives both the encoder and the expected size; one_component is the flag the reader
// must report, true for the gray recipes.
struct ValidCase {
  const char* name;
  JpegRecipe recipe;
  bool one_component;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.name; }

class ValidJpeg : public ::testing::TestWithParam<ValidCase> {};

// JPEG is lossy, so the pixels are compared with a reference decode of the same bytes, not with
// the pattern that was encoded.
TEST_P(ValidJpeg, DecodesLikeTheLibraryWithItsExactSize) {
  const ValidCase& c = GetParam();
  const std::vector<std::uint8_t> file = test::EncodeJpeg(c.recipe);
  ASSERT_FALSE(file.empty());
  const test::DecodedJpeg reference = test::DecodeJpeg(file);
  ASSERT_TRUE(reference.ok);

  const test::PictureRead got = Read(file);
  ASSERT_TRUE(got.read) << got.failure_text;
  EXPECT_TRUE(got.messages.empty());
  EXPECT_EQ(got.width, c.recipe.width);
  EXPECT_EQ(got.height, c.recipe.height);
  EXPECT_EQ(got.one_component, c.one_component);
  const Bitmap& bitmap = got.bitmap;
  // The sizes are asserted, not just expected, because the loops below index the bitmap by the
  // recipe's width and height.
  ASSERT_EQ(bitmap.Width(), c.recipe.width);
  ASSERT_EQ(bitmap.Height(), c.recipe.height);
  int mismatches = 0;
  for (int y = 0; y < c.recipe.height; ++y) {
    for (int x = 0; x < c.recipe.width; ++x) {
      // The counter sits behind the comparison, so it goes up on a mismatch alone. All mismatches
      // are counted but just the first three are printed, which keeps a wholly wrong picture from
      // flooding the log.
      if (bitmap.PixelRgb(x, y) != ExpectedRgb(reference, x, y) && ++mismatches <= 3) {
        ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Fields not set here keep the defaults of JpegRecipe; the helpers below change them one at a
// time.
JpegRecipe Recipe(int width, int height, int components) {
  JpegRecipe s;
  s.width = width;
  s.height = height;
  s.components = components;
  return s;
}

// A copy of the recipe with one field set.
template <auto Field, class Value>
JpegRecipe With(JpegRecipe s, Value value) {
  // Field is a pointer to member given as a template argument. The recipe is taken by value, so
  // the caller's copy stays as it was and calls can be nested, as in Arithmetic(Progressive(...)).
  s.*Field = std::move(value);
  return s;
}

// One pair per component, horizontal factor first. {2, 1} followed by two {1, 1} halves the chroma
// columns: a picture 23 wide keeps 12 chroma samples per row.
JpegRecipe Sampled(JpegRecipe s, std::vector<std::pair<int, int>> sampling) {
  return With<&JpegRecipe::sampling>(std::move(s), std::move(sampling));
}
JpegRecipe Progressive(JpegRecipe s) { return With<&JpegRecipe::progressive>(std::move(s), true); }
JpegRecipe WithScans(JpegRecipe s, int scans) {
  return With<&JpegRecipe::scans>(std::move(s), scans);
}
JpegRecipe InSpace(JpegRecipe s, J_COLOR_SPACE space) {
  return With<&JpegRecipe::file_space>(std::move(s), space);
}
// Dropping the marker also switches ExpectedRgb to its other branch, where the stored inks are
// subtracted from 255.
JpegRecipe WithoutAdobeMarker(JpegRecipe s) {
  return With<&JpegRecipe::adobe_marker>(std::move(s), false);
}
// A three-component file then has three scans, a count WithRepeatedLastScan builds on.
JpegRecipe ScanPerComponent(JpegRecipe s) {
  return With<&JpegRecipe::scan_per_component>(std::move(s), true);
}
JpegRecipe Arithmetic(JpegRecipe s) { return With<&JpegRecipe::arithmetic>(std::move(s), true); }
JpegRecipe WithRestarts(JpegRecipe s, int interval) {
  return With<&JpegRecipe::restart_interval>(std::move(s), interval);
}

// Many sizes are deliberately not multiples of a block, so edge blocks are partly used: at 17 wide
// with 16-pixel units, the second unit holds a single column. Case names become part of the test
// names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ValidJpeg,
    ::testing::Values(
        ValidCase{"gray", Recipe(7, 5, 1), true},
        ValidCase{"ycbcr_420_odd_size", Recipe(17, 13, 3), false},
        ValidCase{"ycbcr_422", Sampled(Recipe(23, 9, 3), {{2, 1}, {1, 1}, {1, 1}}), false},
        ValidCase{"ycbcr_440", Sampled(Recipe(9, 23, 3), {{1, 2}, {1, 1}, {1, 1}}), false},
        ValidCase{"ycbcr_444", Sampled(Recipe(8, 8, 3), {{1, 1}, {1, 1}, {1, 1}}), false},
        ValidCase{"ycbcr_411", Sampled(Recipe(33, 7, 3), {{4, 1}, {1, 1}, {1, 1}}), false},
        ValidCase{"rgb_file", InSpace(Recipe(10, 10, 3), JCS_RGB), false},
        ValidCase{"one_pixel", Recipe(1, 1, 3), false},
        ValidCase{"restart_markers", WithRestarts(Recipe(40, 24, 3), 1), false},
        ValidCase{"scan_per_component", ScanPerComponent(Recipe(21, 14, 3)), false},
        ValidCase{"arithmetic", Arithmetic(Recipe(20, 12, 3)), false},
        ValidCase{"arithmetic_progressive", Arithmetic(Progressive(Recipe(12, 20, 3))), false},
        ValidCase{"progressive_color", Progressive(Recipe(31, 17, 3)), false},
        ValidCase{"progressive_gray", Progressive(Recipe(9, 9, 1)), true},
        ValidCase{"progressive_100_scans", WithScans(Recipe(12, 10, 1), 100), true},
        ValidCase{"cmyk_adobe", Recipe(13, 11, 4), false},
        ValidCase{"cmyk_plain", WithoutAdobeMarker(Recipe(13, 11, 4)), false},
        ValidCase{"ycck", InSpace(Recipe(19, 6, 4), JCS_YCCK), false},
        ValidCase{"cmyk_progressive", Progressive(Recipe(11, 9, 4)), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The inks must come out as the colours they were made from, whichever way the
// file stores them; a swapped inversion turns the picture into its negative.
TEST(JpegReader, FourComponentFilesShowTheirColours) {
  for (JpegRecipe recipe : {Recipe(16, 16, 4), WithoutAdobeMarker(Recipe(16, 16, 4)),
                            InSpace(Recipe(16, 16, 4), JCS_YCCK)}) {
    SCOPED_TRACE(std::string(recipe.adobe_marker ? "adobe" : "plain") +
                 (recipe.file_space == JCS_YCCK ? " ycck" : ""));
    // Here pixels are compared with the source pattern, so coding loss has to stay small enough
    // for the tolerance below.
    recipe.quality = 100;
    const test::PictureRead got = Read(test::EncodeJpeg(recipe));
    ASSERT_TRUE(got.read) << got.failure_text;
    int worst = 0;
    for (int y = 0; y < recipe.height; ++y) {
      for (int x = 0; x < recipe.width; ++x) {
        const auto pixel = got.bitmap.PixelRgb(x, y);
        for (int ch = 0; ch < 3; ++ch) {
          // This is the same rounded product as in ExpectedRgb, built from the original samples.
          // With a sample of 250 and inverted black of 255 it gives 250; a swapped inversion would
          // give 5 * 0 = 0.
          const int want =
              (test::PatternSample(x, y, ch) * test::PatternInvertedBlack(x, y) + 127) / 255;
          worst = std::max(worst, std::abs(pixel[ch] - want));
        }
      }
    }
    // A few levels of difference come from lossy coding and colour conversion, while a negative
    // would miss by far more.
    EXPECT_LE(worst, 8);
  }
}

// A sequential file whose last scan is repeated until it has `scans` scans.
std::vector<std::uint8_t> WithRepeatedLastScan(int scans) {
  // Takes the bytes from the last start-of-scan marker up to the end marker and inserts copies of
  // them before the end marker.
  JpegRecipe recipe = Recipe(16, 16, 3);
  recipe.scan_per_component = true;
  std::vector<std::uint8_t> bytes = test::EncodeJpeg(recipe);
  std::size_t last_sos = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    // Entropy-coded data follows each 0xFF with a stuffed zero, so 0xFF 0xDA cannot occur inside
    // it. Later hits overwrite earlier ones, leaving the start of the last scan.
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) last_sos = i;
  }
  // The final two bytes are the end-of-image marker and stay out of the copy. The scan needs its
  // own vector because inserting into bytes can invalidate iterators into it.
  const std::vector<std::uint8_t> scan(bytes.begin() + static_cast<std::ptrdiff_t>(last_sos),
                                       bytes.end() - 2);
  // Counting starts at 3, the scans already in the file, so 100 adds 97 copies.
  for (int n = 3; n < scans; ++n) {
    bytes.insert(bytes.end() - 2, scan.begin(), scan.end());
  }
  return bytes;
}

// Up to the limit a repeated scan is only decoded again.
TEST(JpegReader, SequentialFileWithHundredScansOpens) {
  const test::PictureRead got = Read(WithRepeatedLastScan(100));
  EXPECT_TRUE(got.read) << got.failure_text;
  EXPECT_TRUE(got.messages.empty());
}

TEST(JpegReader, AutoDetectUsesTheJpegReader) {
  const test::PictureRead got = Read(test::EncodeJpeg(Recipe(5, 3, 1)), ImageFileType::AutoDetect);
  EXPECT_TRUE(got.read) << got.failure_text;
  EXPECT_TRUE(got.one_component);
  EXPECT_EQ(got.width, 5);
}

using Bytes = std::vector<std::uint8_t>;

// Files are made when the case runs, not at start-up.
struct BadCase {
  // The lambdas in the table capture nothing, which lets them convert to the plain function
  // pointer make. The pixel limit comes last so that most cases can leave it out.
  const char* name;
  Bytes (*make)();
  std::string message;
  std::int64_t max_megapixels = kDefaultMaxMegapixels;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadJpeg : public ::testing::TestWithParam<BadCase> {};

// Each file goes through ReadPicture and then through a reader alone, and both routes must end
// with the same text and caption.
TEST_P(BadJpeg, EndsWithOneMessageAndNothingLeft) {
  const BadCase& c = GetParam();
  const test::PictureRead got = Read(c.make(), ImageFileType::Jpeg, c.max_megapixels);
  EXPECT_FALSE(got.read);
  EXPECT_TRUE(got.messages.empty());
  EXPECT_EQ(got.failure_text, c.message);
  EXPECT_EQ(got.failure_caption, std::string("Error Opening File - ") + kPath);

  // The reader alone shows nothing; its failure carries the caption and text.
  ImportContext context;
  // The reader is called directly here, so the caption it should carry has to be put into the
  // context by hand.
  context.caption = std::string("Error Opening File - ") + kPath;
  context.max_megapixels = c.max_megapixels;
  const auto reader = MakeJpegReader();
  const test::ReaderRun run = test::RunReader(*reader, c.make(), context);
  EXPECT_FALSE(run.read);
  EXPECT_TRUE(run.messages.empty());
  EXPECT_EQ(run.failure_text, c.message);
  EXPECT_EQ(run.failure_caption, context.caption);
}

std::vector<std::uint8_t> Truncated(const JpegRecipe& recipe, double keep) {
  std::vector<std::uint8_t> bytes = test::EncodeJpeg(recipe);
  // The kept length is rounded down: 0.6 of 1001 bytes leaves 600. The end-of-image marker is lost
  // as well.
  bytes.resize(static_cast<std::size_t>(bytes.size() * keep));
  return bytes;
}

// A marker in the middle of the entropy-coded data of the only scan.
std::vector<std::uint8_t> WithStrayMarker(const JpegRecipe& recipe) {
  std::vector<std::uint8_t> bytes = test::EncodeJpeg(recipe);
  // Starts halfway through the file and moves on while either neighbour is 0xFF, so the insertion
  // neither splits a stuffed 0xFF 0x00 pair nor lands behind an 0xFF.
  std::size_t at = bytes.size() / 2;
  while (bytes[at - 1] == 0xFF || bytes[at] == 0xFF) ++at;
  // 0xD3 is a restart marker, which the recipes used here do not ask for. The decoder stops taking
  // bits at a marker, so the blocks after it run out of data.
  const std::uint8_t marker[] = {0xFF, 0xD3};
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), std::begin(marker),
               std::end(marker));
  return bytes;
}

// Only the declared size changes; the scan data still belongs to a 16 x 16 picture. That suits
// refusals that must come from the header alone.
std::vector<std::uint8_t> Resized(int width, int height) {
  return test::WithFrameSize(test::EncodeJpeg(Recipe(16, 16, 3)), width, height);
}

// The sizes pick out one check each. 65535 x 8 is just 524,280 pixels, so the side limit must
// refuse it; 60000 x 60000 has allowed sides but 3.6 billion pixels. That file is tiny too, so the
// pixel limit has to be reported ahead of the too-short check tested below.
INSTANTIATE_TEST_SUITE_P(
    Refusals, BadJpeg,
    ::testing::Values(
        BadCase{"empty", [] { return Bytes{}; }, "Empty input file"},
        BadCase{"bmp_chosen_as_jpeg",
                [] { return test::MakeBmp24(2, 2, [](int, int) { return 0u; }); },
                "Not a JPEG file: starts with 0x42 0x4d"},
        BadCase{"truncated_in_header", [] { return Truncated(Recipe(64, 64, 3), 0.05); },
                "Premature end of JPEG file"},
        BadCase{"truncated_baseline", [] { return Truncated(Recipe(64, 64, 3), 0.6); },
                "Premature end of JPEG file"},
        BadCase{"truncated_progressive",
                [] { return Truncated(Progressive(Recipe(64, 64, 3)), 0.6); },
                "Premature end of JPEG file"},
        BadCase{"truncated_cmyk", [] { return Truncated(Recipe(64, 64, 4), 0.6); },
                "Premature end of JPEG file"},
        BadCase{"stray_marker_in_data", [] { return WithStrayMarker(Recipe(64, 64, 3)); },
                "Corrupt JPEG data: premature end of data segment"},
        BadCase{"two_components", [] { return test::EncodeJpeg(Recipe(8, 8, 2)); },
                "JPEG image with 2 color components is not supported"},
        BadCase{"101_scans", [] { return test::EncodeJpeg(WithScans(Recipe(12, 10, 1), 101)); },
                "Progressive JPEG image has more than 100 scans"},
        BadCase{"128_scans", [] { return test::EncodeJpeg(WithScans(Recipe(12, 10, 1), 128)); },
                "Progressive JPEG image has more than 100 scans"},
        BadCase{"sequential_101_scans", [] { return WithRepeatedLastScan(101); },
                "JPEG image has more than 100 scans"},
        BadCase{"beyond_library_maximum", [] { return Resized(65535, 8); },
                "Maximum supported image dimension is 65500 pixels"},
        BadCase{"beyond_pixel_limit", [] { return Resized(60000, 60000); },
                "Picture too large: 60000 x 60000 pixels (limit 256 megapixels)"},
        BadCase{"progressive_cmyk_beyond_pixel_limit",
                [] {
                  // A progressive decode keeps coefficients for the whole picture in memory, so
                  // the size has to be refused before decompression starts.
                  return test::WithFrameSize(test::EncodeJpeg(Progressive(Recipe(16, 16, 4))),
                                             65000, 65000);
                },
                "Picture too large: 65000 x 65000 pixels (limit 256 megapixels)"},
        BadCase{"beyond_a_lowered_pixel_limit", [] { return Resized(1001, 1000); },
                "Picture too large: 1001 x 1000 pixels (limit 1 megapixels)", 1},
        BadCase{"zero_height", [] { return Resized(16, 0); },
                "Empty JPEG image (DNL not supported)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A few hundred bytes claiming 64 megapixels: refused before the decoder starts
// (so before any picture-sized buffer), as the reader begins, so no size is given.
TEST(JpegReader, ShortFileDeclaringAHugePictureIsRefusedAtOnce) {
  for (const JpegRecipe& recipe :
       {Recipe(16, 16, 3), Progressive(Recipe(16, 16, 1)), Recipe(16, 16, 4)}) {
    SCOPED_TRACE(std::to_string(recipe.components) + (recipe.progressive ? " progressive" : ""));
    // 8000 x 8000 is within the default 256 megapixels, so the pixel limit does not step in. It
    // makes 1,000,000 blocks per full-size component, and at a bit per block that already needs
    // 125,000 bytes.
    const Bytes file = test::WithFrameSize(test::EncodeJpeg(recipe), 8000, 8000);
    const test::PictureRead got = Read(file);
    EXPECT_FALSE(got.read);
    EXPECT_TRUE(got.messages.empty());
    EXPECT_EQ(got.failure_text, "Premature end of JPEG file");
    EXPECT_EQ(got.width, 0);
    EXPECT_EQ(got.height, 0);
    const auto reader = MakeJpegReader();
    const test::ReaderRun run = test::RunReader(*reader, file, ImportContext{});
    EXPECT_EQ(run.failure_text, "Premature end of JPEG file");
    // Zero sizes show that the failure came before the reader announced a picture, so nothing
    // could have been allocated from the declared size.
    EXPECT_EQ(run.start.width, 0);
    EXPECT_EQ(run.start.height, 0);
  }
}

// Arithmetic coding needs far less than a bit per block, so no such bound holds.
TEST(JpegReader, FlatArithmeticPictureBelowABitPerBlockOpens) {
  JpegRecipe recipe = Arithmetic(Recipe(1024, 1024, 1));
  recipe.flat = true;
  const std::vector<std::uint8_t> flat = test::EncodeJpeg(recipe);
  // An empty result would also satisfy the size check on the next line, so a failed encode has to
  // be caught first.
  ASSERT_FALSE(flat.empty());
  // 1024 / 8 = 128 blocks each way, 16384 in all. The file must be under 2048 bytes, or it would
  // not show that the length bound is skipped for arithmetic coding.
  ASSERT_LT(flat.size() * 8, 128u * 128u);
  const test::PictureRead got = Read(flat);
  EXPECT_TRUE(got.read) << got.failure_text;
  EXPECT_EQ(got.width, 1024);
}

// A reader used again after a failed read starts afresh, and so does ReadPicture.
TEST(JpegReader, ReadAfterAFailureSucceeds) {
  const Bytes truncated = Truncated(Recipe(32, 32, 3), 0.5);
  const Bytes gray = test::EncodeJpeg(Recipe(6, 4, 1));
  // One reader takes both files. The failed one is in colour and larger, so a component count or
  // size left over from it would show up in the gray read.
  const auto reader = MakeJpegReader();
  EXPECT_FALSE(test::RunReader(*reader, truncated, ImportContext{}).read);
  const test::ReaderRun again = test::RunReader(*reader, gray, ImportContext{});
  EXPECT_TRUE(again.read) << again.failure_text;
  EXPECT_TRUE(again.start.one_component);
  EXPECT_TRUE(again.messages.empty());

  // The same pair through ReadPicture checks that no failure state or message carries over between
  // two whole reads.
  EXPECT_FALSE(Read(truncated).read);
  const test::PictureRead got = Read(gray);
  EXPECT_TRUE(got.read) << got.failure_text;
  EXPECT_TRUE(got.messages.empty());
  EXPECT_TRUE(got.one_component);
}

}  // namespace
}  // namespace zentrik
