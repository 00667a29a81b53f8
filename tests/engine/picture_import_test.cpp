// A picture coming into the open picture: what the front end receives of each
// format (the source caption, the Grayscale flag, the streams released), how a
// refusal reaches it, the picture on show kept after a failed import, the
// low-colour display path, and failures that no reader raised. The readers' own
// pixels and refusals are tested in the import layer.
#include "engine/picture_import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/bitmap.h"
#include "byte_builder.h"
#include "engine/headless.h"
#include "engine/picture_state.h"
#include "front_end_import.h"
#include "jpeg_test_util.h"

namespace zentrik {
namespace {

// Ties a PictureState to a HeadlessShell that records messages and views. The state holds a raw
// pointer to the sibling member, so a Fixture must stay where it was built: a copy would still
// point at the first one's shell. The shell is declared first and therefore outlives the state.
struct Fixture {
  Fixture() { state.views = &shell; }
  // Gives the state a new MemoryStream. An import releases InputStream whether it opens or refuses
  // the file, so a test that imports several files on one Fixture has to call this before each
  // import.
  void Input(const std::vector<std::uint8_t>& bytes) {
    state.InputStream = std::make_unique<MemoryStream>(bytes);
  }
  HeadlessShell shell;
  PictureState state;
};

// Covers input that AutoDetect cannot place: no bytes at all, so there is no first byte to look
// at, and two signatures it does not take. The start of a PNG is among them: PNG is read when the
// caller names ImageFileType::Png, not by detection.
TEST(ImportPicture, UnrecognisedFirstByteIsRefusedAndReleasesStreams) {
  struct Case {
    std::vector<std::uint8_t> bytes;
  } cases[] = {{{}}, {{'G', 'I', 'F'}}, {{0x89, 'P', 'N', 'G'}}};
  for (const Case& c : cases) {
    Fixture f;
    f.Input(c.bytes);
    const ImportResult result = test::ImportAndShow(f.state, f.shell, ImageFileType::AutoDetect,
                                                    "/pictures/a.bmp", "/pictures/a.bmp");
    EXPECT_FALSE(result.opened);
    // The refusal comes before the open picture is touched. Compare the failing views in the next
    // test, where replaced is true although opened is false.
    EXPECT_FALSE(result.replaced);
    ASSERT_EQ(f.shell.messages.size(), 1u);
    EXPECT_EQ(f.shell.messages[0].caption, "Error Opening File - /pictures/a.bmp");
    EXPECT_EQ(f.shell.messages[0].text, "Unrecognized Image File Format");
    // Both streams must be gone even though no reader accepted the input, or the next import would
    // start with leftovers.
    EXPECT_FALSE(f.state.InputStream);
    EXPECT_FALSE(f.state.WorkStream);
    EXPECT_TRUE(f.state.NoRequantize);
  }
}

// A failure outside the readers, such as memory running out while the picture is
// shown, comes back like a reader's: once, with the import's caption (or its own),
// and everything released. The import itself shows nothing.
TEST(ImportPicture, AFailureOutsideTheReadersComesBackOnce) {
  // A shell whose views cannot be made. It lets the file be read normally and then fails at the
  // point where the picture is put on show, which no damaged input could bring about.
  struct FailingShell : HeadlessShell {
    // rethrow_exception does not return, so the function needs no view to hand back. It requires a
    // non-null pointer, which is why the loop sets failure before it starts the import.
    PictureView& EnsureView(ViewKind) override { std::rethrow_exception(failure); }
    std::exception_ptr failure;
  };
  struct Case {
    const char* name;
    std::exception_ptr failure;
    // The texts expected in the shell, in order. bad_alloc is turned into a fixed sentence, while
    // the other two exceptions come through with their own text.
    std::vector<std::string> messages;
  } cases[] = {
      {"memory runs out",
       std::make_exception_ptr(std::bad_alloc()),
       {"Not enough memory to open the picture"}},
      {"a library failure of its own",
       std::make_exception_ptr(std::runtime_error("no view")),
       {"no view"}},
      {"an abort with its own caption",
       std::make_exception_ptr(ImportAbort("refused", "Error Opening File - /pictures/a.bmp")),
       {"refused"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingShell shell;
    shell.failure = c.failure;
    PictureState state;
    // A complete 3 x 2 picture, so that the reader succeeds and the only failure left is the one
    // from EnsureView.
    state.InputStream = std::make_unique<MemoryStream>(
        test::MakeBmp24(3, 2, [](int x, int y) { return std::uint32_t(x * 40 + y); }));
    const ImportResult result = test::ImportAndShow(state, shell, ImageFileType::AutoDetect,
                                                    "/pictures/a.bmp", "/pictures/a.bmp");
    EXPECT_FALSE(result.opened);
    EXPECT_TRUE(result.replaced) << "the views failed as the new picture went in";
    // The texts are gathered and compared as one list, so a message shown twice fails the test
    // just as a missing one does.
    std::vector<std::string> shown;
    for (const ShownMessage& m : shell.messages) {
      EXPECT_EQ(m.caption, "Error Opening File - /pictures/a.bmp");
      shown.push_back(m.text);
    }
    EXPECT_EQ(shown, c.messages);
    EXPECT_FALSE(state.InputStream);
    EXPECT_FALSE(state.WorkStream);
  }
}

using Bytes = std::vector<std::uint8_t>;

// An 8-bit grayscale TIFF in one strip; an unknown tag makes libtiff warn.
Bytes GrayTiff(std::uint32_t width, std::uint32_t height, const Bytes& data,
               bool unknown_tag = false) {
  // One directory entry, without its count: the count is written as 1 for each entry below, so a
  // tag with several values would not fit this helper.
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  // TIFF's field type codes for 16-bit and 32-bit unsigned values.
  const std::uint16_t kShort = 3, kLong = 4;
  const std::uint32_t entries = unknown_tag ? 10 : 9;
  // The pixels follow the directory directly: 8 bytes of header, 2 for the entry count, 12 per
  // entry and 4 for the next directory's offset. Nine entries give 122 and ten give 134. The entry
  // count must match the list built below, or the strip offset points at the wrong byte.
  const std::uint32_t data_offset = 8 + 2 + 12 * entries + 4;
  // Tags stand in ascending order, as TIFF requires. The strip's byte count is the size of the
  // data actually passed, not width times height, so a caller can declare a picture much larger
  // than its pixels, as the 4000 x 4000 refusal case does with 35 bytes.
  std::vector<Entry> list = {{256, kLong, width},
                             {257, kLong, height},
                             {258, kShort, 8},
                             {259, kShort, 1},
                             {262, kShort, 1},
                             {273, kLong, data_offset},
                             {277, kShort, 1},
                             {278, kLong, height},
                             {279, kLong, static_cast<std::uint32_t>(data.size())}};
  // 65000 is above the other tags, so appending it keeps the order.
  if (unknown_tag) list.push_back({65000, kShort, 7});
  test::ByteBuilder b;
  // Little-endian header with the first directory at offset 8, right after the header itself.
  b.Text("II").Le16(42).Le32(8).Le16(entries);
  // A 16-bit value belongs in the first two bytes of the four-byte value field. In little-endian
  // order a 32-bit write puts it there, so both field types can share this line.
  for (const Entry& e : list) b.Le16(e.tag).Le16(e.type).Le32(1).Le32(e.value);
  // The zero ends the chain of directories; the data then starts exactly at data_offset.
  b.Le32(0).Append(data);
  return b.Bytes();
}

// Sets only the size and the component count (1 gray, 3 colour, 4 CMYK in these tests); the
// recipe's other fields keep their defaults.
test::JpegRecipe Recipe(int width, int height, int components) {
  test::JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.components = components;
  return recipe;
}

// Works on its own copy, so the caller's bytes stay whole. The size must be below the input's
// length, since resize would otherwise pad with zeros instead of cutting.
Bytes Truncated(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// One file of each kind of reader, opened as the front end opens it: the source
// caption is the file's name and the input's size, the Grayscale flag is set only
// for a one-component JPEG, and the streams are released.
TEST(ImportPicture, TheFrontEndReceivesTheOpenedPicture) {
  // The inputs are complete files. The Targa, for example, is an 18-byte header for 2 x 1 pixels
  // at 8 bits, followed by the two pixels 9 and 99; the TIFF has 7 x 5 = 35 bytes of samples.
  struct Case {
    const char* name;
    Bytes input;
    ImageFileType type;
    std::string path;
    int width, height;
    // False for the gray Targa, TIFF and PNM too: the flag tells about the JPEG's components, not
    // about whether the picture looks gray.
    bool one_component;
  } cases[] = {
      {"BMP", test::MakeBmp24(3, 2, [](int x, int) { return std::uint32_t(x * 80); }),
       ImageFileType::Bmp, "/pictures/a.bmp", 3, 2, false},
      {"Targa under AutoDetect",
       test::ByteBuilder().Raw({0, 0, 3}).Fill(9).Le16(2).Le16(1).Raw({8, 0x20, 9, 99}).Bytes(),
       ImageFileType::AutoDetect, "/pictures/b.tga", 2, 1, false},
      {"gray JPEG", test::EncodeJpeg(Recipe(7, 5, 1)), ImageFileType::Jpeg, "/pictures/g.jpg", 7, 5,
       true},
      {"gray progressive JPEG under AutoDetect",
       [] {
         // Built in a lambda because Recipe has no parameter for progressive coding.
         test::JpegRecipe recipe = Recipe(9, 9, 1);
         recipe.progressive = true;
         return test::EncodeJpeg(recipe);
       }(),
       ImageFileType::AutoDetect, "/pictures/p.jpg", 9, 9, true},
      {"colour JPEG", test::EncodeJpeg(Recipe(17, 13, 3)), ImageFileType::Jpeg, "/pictures/c.jpg",
       17, 13, false},
      {"CMYK JPEG", test::EncodeJpeg(Recipe(13, 11, 4)), ImageFileType::Jpeg, "/pictures/k.jpg", 13,
       11, false},
      // Named after no file: the reader reads the input alone.
      {"TIFF under AutoDetect", GrayTiff(7, 5, Bytes(35, 0x55)), ImageFileType::AutoDetect,
       "/pictures/t.tif", 7, 5, false},
      {"gray PNM", test::ByteBuilder().Text("P5 3 2 255 ").Fill(6, 40).Bytes(), ImageFileType::Pnm,
       "/pictures/n.pgm", 3, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.Input(c.input);
    const ImportResult result = test::ImportAndShow(f.state, f.shell, c.type, c.path, c.path);
    // On failure the reader's own message is printed, if there is one. ASSERT leaves the whole
    // test, so the cases after a failing one do not run.
    ASSERT_TRUE(result.opened) << (f.shell.messages.empty() ? "" : f.shell.messages[0].text);
    EXPECT_TRUE(result.replaced);
    EXPECT_TRUE(f.shell.messages.empty());
    // For the PNM case, 11 bytes of header text and 6 pixels give "n.pgm 17 Bytes". The size is
    // that of the input as stored, not of the decoded pixels.
    const std::string caption = std::filesystem::path(c.path).filename().string() + " " +
                                std::to_string(c.input.size()) + " Bytes";
    ASSERT_NE(f.shell.Source(), nullptr);
    EXPECT_EQ(f.shell.Source()->caption, caption);
    EXPECT_EQ(result.source_caption, caption);
    EXPECT_EQ(f.shell.Source()->bitmap.Width(), c.width);
    EXPECT_EQ(f.shell.Source()->bitmap.Height(), c.height);
    // The size is kept in three places, the view's bitmap, the state and the result, and they must
    // agree.
    EXPECT_EQ(f.state.PictureWidth, c.width);
    EXPECT_EQ(f.state.PictureHeight, c.height);
    EXPECT_EQ(result.width, c.width);
    EXPECT_EQ(result.height, c.height);
    EXPECT_EQ(f.state.GrayscaleSource, c.one_component);
    EXPECT_EQ(result.one_component, c.one_component);
    EXPECT_FALSE(f.state.InputStream);
    EXPECT_FALSE(f.state.WorkStream);
    // No screen depth was passed, so the picture went straight to the source view; the low-colour
    // test at the end covers the other route.
    EXPECT_FALSE(f.state.DisplayBitmap);
  }
}

// A refusal of each kind of reader reaches the front end as one error box, after
// the warnings the reader showed while it read; nothing is left of the input.
TEST(ImportPicture, ARefusalIsShownOnceAfterTheReadersWarnings) {
  // Except in the last case the type is named outright, so the bytes reach that reader even when
  // they are plainly something else, such as a BMP handed to the PNG reader. The TIFF declares
  // 16,000,000 bytes of rows and carries 35. It is the one case with a warning before its refusal.
  struct Case {
    const char* name;
    Bytes input;
    ImageFileType type;
    std::string path;
    std::string message;
    std::vector<std::string> warnings = {};
  } cases[] = {
      {"BMP cut short", Truncated(test::MakeBmp24(3, 2, [](int, int) { return 0u; }), 40),
       ImageFileType::Bmp, "/pictures/a.bmp", "Premature end of input file"},
      {"Targa of no whole bytes per pixel",
       test::ByteBuilder().Raw({0, 0, 2}).Fill(9).Le16(1).Le16(1).Raw({12, 0}).Bytes(),
       ImageFileType::Targa, "/pictures/b.tga", "Invalid or unsupported Targa file"},
      {"JPEG cut short", Truncated(test::EncodeJpeg(Recipe(64, 64, 3)), 200), ImageFileType::Jpeg,
       "/pictures/c.jpg", "Premature end of JPEG file"},
      {"TIFF with a warning, its rows not in the file",
       GrayTiff(4000, 4000, Bytes(35, 0x55), true),
       ImageFileType::Tiff,
       "/pictures/t.tif",
       "Premature end of input file",
       {"Unknown field with tag 65000 (0xfde8) encountered"}},
      {"PNG not a PNG", test::MakeBmp24(2, 2, [](int, int) { return 0u; }), ImageFileType::Png,
       "/pictures/d.png", "Not a PNG file"},
      {"WebP not a WebP", Bytes(40, 0x41), ImageFileType::Webp, "/pictures/e.webp",
       "Not a WebP file, or its data is damaged"},
      {"PNM without pixels", test::ByteBuilder().Text("P5 0 1 255\n").Bytes(), ImageFileType::Pnm,
       "/pictures/f.pgm", "PNM image has no pixels"},
      {"an unrecognised file under AutoDetect",
       {'G', 'I', 'F'},
       ImageFileType::AutoDetect,
       "/pictures/g.gif",
       "Unrecognized Image File Format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.Input(c.input);
    const ImportResult result = test::ImportAndShow(f.state, f.shell, c.type, c.path, c.path);
    EXPECT_FALSE(result.opened);
    EXPECT_FALSE(result.replaced);
    // The refusal adds exactly one message to the warnings. This has to be an ASSERT, because the
    // indexing and back() below rely on the count.
    ASSERT_EQ(f.shell.messages.size(), c.warnings.size() + 1);
    // Indexing from the front checks the order as well: in the TIFF case the warning is message 0
    // and the error message 1. The icon tells the two kinds apart.
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
      EXPECT_EQ(f.shell.messages[i].text, c.warnings[i]);
      EXPECT_EQ(f.shell.messages[i].icon, MessageIcon::Information);
    }
    EXPECT_EQ(f.shell.messages.back().text, c.message);
    EXPECT_EQ(f.shell.messages.back().caption, "Error Opening File - " + c.path);
    EXPECT_EQ(f.shell.messages.back().icon, MessageIcon::Exclamation);
    // Nothing had been opened on this Fixture before, so a refusal must neither create a source
    // view nor leave the size read from the refused header in the state.
    EXPECT_EQ(f.shell.Source(), nullptr);
    EXPECT_EQ(f.state.PictureWidth, 0);
    EXPECT_EQ(f.state.PictureHeight, 0);
    EXPECT_FALSE(f.state.InputStream);
    EXPECT_FALSE(f.state.WorkStream);
  }
}

// The picture on show stays as it was, view, caption, size and Grayscale flag,
// whichever reader refuses the next file; the next good file opens.
TEST(ImportPicture, AFailedImportKeepsThePictureOnShow) {
  // One Fixture serves the whole test, so its message list keeps growing and the counts below are
  // running totals.
  Fixture f;
  // The first import fails with no picture on show yet, which must not stop the next file from
  // opening on the same state.
  f.Input(Truncated(test::EncodeJpeg(Recipe(32, 32, 3)), 300));
  EXPECT_FALSE(test::ImportAndShow(f.state, f.shell, ImageFileType::Jpeg, "/p/x.jpg", "/p/x.jpg"));
  const Bytes gray = test::EncodeJpeg(Recipe(6, 4, 1));
  f.Input(gray);
  ASSERT_TRUE(test::ImportAndShow(f.state, f.shell, ImageFileType::Jpeg, "/p/g.jpg", "/p/g.jpg"));
  EXPECT_EQ(f.shell.messages.size(), 1u);
  EXPECT_TRUE(f.state.GrayscaleSource);
  // A copy, taken before the failing imports; a reference would compare the picture with itself.
  const std::vector<std::uint8_t> shown = f.shell.Source()->bitmap.Pixels();
  const std::string caption = "g.jpg " + std::to_string(gray.size()) + " Bytes";
  ASSERT_EQ(f.shell.Source()->caption, caption);

  // The refused JPEG has three components while the picture on show has one, so the Grayscale
  // check in the loop would catch a flag changed before the reader gave up.
  const Bytes failing[] = {Truncated(test::MakeBmp24(3, 2, [](int, int) { return 0u; }), 40),
                           Truncated(test::EncodeJpeg(Recipe(64, 64, 3)), 200),
                           Bytes{'G', 'I', 'F'}};
  for (const Bytes& input : failing) {
    f.Input(input);
    const ImportResult result =
        test::ImportAndShow(f.state, f.shell, ImageFileType::AutoDetect, "/p/y", "/p/y");
    EXPECT_FALSE(result.opened);
    EXPECT_FALSE(result.replaced);
    EXPECT_EQ(f.shell.Source()->bitmap.Pixels(), shown);
    EXPECT_EQ(f.shell.Source()->caption, caption);
    EXPECT_EQ(f.state.PictureWidth, 6);
    EXPECT_EQ(f.state.PictureHeight, 4);
    EXPECT_TRUE(f.state.GrayscaleSource);
    EXPECT_FALSE(f.state.InputStream);
    EXPECT_FALSE(f.state.WorkStream);
  }
  // One message from the first cut JPEG and one from each of the three failing inputs; the gray
  // JPEG that opened added none.
  EXPECT_EQ(f.shell.messages.size(), 4u);

  f.Input(test::MakeBmp24(5, 3, [](int, int) { return 0x102030u; }));
  ASSERT_TRUE(test::ImportAndShow(f.state, f.shell, ImageFileType::Bmp, "/p/z.bmp", "/p/z.bmp"));
  // The flag follows the picture that opened: the gray JPEG's true value must not carry over to
  // the colour BMP.
  EXPECT_FALSE(f.state.GrayscaleSource);
  EXPECT_EQ(f.shell.Source()->bitmap.Width(), 5);
}

// A reader's warning reaches the front end's list while the import goes on.
TEST(ImportPicture, AReadersWarningIsShownAndThePictureOpens) {
  Fixture f;
  f.Input(GrayTiff(7, 5, Bytes(35, 0x55), true));
  EXPECT_TRUE(test::ImportAndShow(f.state, f.shell, ImageFileType::Tiff, "/pictures/t.tif",
                                  "/pictures/t.tif")
                  .opened);
  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_EQ(f.shell.messages[0].caption, "TIFFReadDirectory Warning");
  EXPECT_EQ(f.shell.messages[0].text, "Unknown field with tag 65000 (0xfde8) encountered");
  EXPECT_EQ(f.shell.messages[0].icon, MessageIcon::Information);
  ASSERT_NE(f.shell.Source(), nullptr);
  // Pixel (6, 4) is the last of 7 x 5, at index 4 * 7 + 6 = 34 of 35 bytes, so the rows were read
  // to their end. The gray sample 0x55 is 85 and appears in each of the three channels.
  EXPECT_EQ(f.shell.Source()->bitmap.PixelRgb(6, 4), (std::array<std::uint8_t, 3>{85, 85, 85}));
}

TEST(ImportPicture, PixelLimitFollowsTheState) {
  Fixture f;
  f.state.MaxMegapixels = 1;
  // Only the frame size in the header is altered; the coded data is still that of 16 x 16 pixels.
  // 1001 x 1000 is 1,001,000 pixels, just over the limit, which shows that a megapixel counts as
  // 1,000,000: with 1,048,576 the size would pass.
  f.Input(test::WithFrameSize(test::EncodeJpeg(Recipe(16, 16, 3)), 1001, 1000));
  EXPECT_FALSE(test::ImportAndShow(f.state, f.shell, ImageFileType::Jpeg, "/p/x.jpg", "/p/x.jpg"));
  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_EQ(f.shell.messages[0].text, "Picture too large: 1001 x 1000 pixels (limit 1 megapixels)");
}

// On a display of 256 colours or fewer the picture goes to DisplayBitmap, not to
// the source view, which gets its size and caption only.
TEST(ImportPicture, LowColourDisplayKeepsThePictureForTheFirstPass) {
  Fixture f;
  const Bytes bmp = test::MakeBmp24(3, 2, [](int x, int y) { return std::uint32_t(x * 60 + y); });
  f.Input(bmp);
  // The last argument is the screen depth in bits per pixel. 8 means 256 colours, the upper end of
  // the low-colour range.
  ASSERT_TRUE(test::ImportAndShow(f.state, f.shell, ImageFileType::Bmp, "/p/a.bmp", "/p/a.bmp", 8));
  ASSERT_TRUE(f.state.DisplayBitmap);
  EXPECT_EQ(f.state.DisplayBitmap->Width(), 3);
  EXPECT_EQ(f.state.DisplayBitmap->Height(), 2);
  // MakeBmp24's callback returns 0xRRGGBB, so 2 * 60 + 1 = 121 lands in blue, the last of the
  // three values. Checking a pixel in the second row also shows that the rows are the right way
  // up.
  EXPECT_EQ(f.state.DisplayBitmap->PixelRgb(2, 1), (std::array<std::uint8_t, 3>{0, 0, 121}));
  EXPECT_TRUE(f.state.LowColorFirstPass);
  EXPECT_EQ(f.state.ScreenBits, 8);
  ASSERT_NE(f.shell.Source(), nullptr);
  // The view exists and knows the width to prepare for, but holds no pixels; those wait in
  // DisplayBitmap, with LowColorFirstPass set.
  EXPECT_TRUE(f.shell.Source()->bitmap.Empty());
  EXPECT_EQ(f.shell.Source()->prepared_width, 3);
  EXPECT_EQ(f.shell.Source()->caption, "a.bmp " + std::to_string(bmp.size()) + " Bytes");
  EXPECT_FALSE(f.state.InputStream);
  EXPECT_FALSE(f.state.WorkStream);
}

}  // namespace
}  // namespace zentrik
