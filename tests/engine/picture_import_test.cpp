// A picture coming into the open picture: refusals and failures that no reader raised.
#include <gtest/gtest.h>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_builder.h"
#include "engine/headless.h"
#include "engine/picture_import.h"
#include "engine/picture_state.h"
#include "front_end_import.h"

namespace zentrik {
namespace {

struct Fixture {
  Fixture() { state.views = &shell; }
  void Input(const std::vector<std::uint8_t>& bytes) {
    state.InputStream = std::make_unique<MemoryStream>(bytes);
  }
  HeadlessShell shell;
  PictureState state;
};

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
    EXPECT_FALSE(result.replaced);
    ASSERT_EQ(f.shell.messages.size(), 1u);
    EXPECT_EQ(f.shell.messages[0].caption, "Error Opening File - /pictures/a.bmp");
    EXPECT_EQ(f.shell.messages[0].text, "Unrecognized Image File Format");
    EXPECT_FALSE(f.state.InputStream);
    EXPECT_FALSE(f.state.WorkStream);
    EXPECT_TRUE(f.state.NoRequantize);
  }
}

// A failure outside the readers, such as memory running out while the picture is
// shown, comes back like a reader's: once, with the import's caption (or its own),
// and everything released. The import itself shows nothing.
TEST(ImportPicture, AFailureOutsideTheReadersComesBackOnce) {
  struct FailingShell : HeadlessShell {
    PictureView& EnsureView(ViewKind) override { std::rethrow_exception(failure); }
    std::exception_ptr failure;
  };
  struct Case {
    const char* name;
    std::exception_ptr failure;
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
    state.InputStream = std::make_unique<MemoryStream>(
        test::MakeBmp24(3, 2, [](int x, int y) { return std::uint32_t(x * 40 + y); }));
    const ImportResult result = test::ImportAndShow(state, shell, ImageFileType::AutoDetect,
                                                    "/pictures/a.bmp", "/pictures/a.bmp");
    EXPECT_FALSE(result.opened);
    EXPECT_TRUE(result.replaced) << "the views failed as the new picture went in";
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

}  // namespace
}  // namespace zentrik
