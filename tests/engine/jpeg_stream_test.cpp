// StreamSource and StreamDestination against libjpeg: the block sizes they move,
// the end of a stream, and stream failures turned into library errors.
#include "import/jpeg_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/jpeg_reporting.h"
#include "engine/picture_state.h"
#include "jpeg_test_util.h"

namespace zentrik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::JpegRecipe;

// Records every buffer the source hands the library.
struct FillLog {
  // The source's own fill routine, taken from the library struct before LoggedFill replaces it
  // there. It must be set before the first read, because LoggedFill calls it without a null check.
  boolean (*fill)(j_decompress_ptr) = nullptr;
  std::vector<std::size_t> sizes;
  // Holds a copy of the latest buffer alone; each fill overwrites it. That is enough to show the
  // bytes supplied once the stream has run dry.
  Bytes last;
};

// Takes the place of fill_input_buffer. The real routine runs first, since bytes_in_buffer and
// next_input_byte describe the new block only after it returns. A fill that raises a library error
// does not come back here, so it leaves no entry.
boolean LoggedFill(j_decompress_ptr cinfo) {
  auto* log = static_cast<FillLog*>(cinfo->client_data);
  const boolean ok = log->fill(cinfo);
  log->sizes.push_back(cinfo->src->bytes_in_buffer);
  log->last.assign(cinfo->src->next_input_byte,
                   cinfo->src->next_input_byte + cinfo->src->bytes_in_buffer);
  return ok;
}

struct SourceRun {
  jpeg_decompress_struct cinfo{};
  JpegErrorManager error;
  FillLog log;
  PictureState* state = nullptr;
  SourceBinding binding = SourceBinding::Input;
  // Saved comments are read through the fill routine; skipped ones are not.
  bool save_comments = false;
  // Not owned: points at the pixels of the SourceResult that Decode returns, so the samples
  // outlive the run.
  Bytes* pixels = nullptr;
};

// Order matters here. Creating the decompressor clears the struct, so the source is attached
// afterwards; the fill routine can be wrapped only once it is attached, and the wrapper must be in
// place before jpeg_read_header asks for the first bytes.
void DecodeThroughSource(SourceRun* r) {
  jpeg_create_decompress(&r->cinfo);
  AttachStreamSource(&r->cinfo, *r->state, r->binding);
  r->log.fill = r->cinfo.src->fill_input_buffer;
  r->cinfo.src->fill_input_buffer = LoggedFill;
  r->cinfo.client_data = &r->log;
  // Has to precede jpeg_read_header, which is the call that meets the comment. The limit 0xFFFF is
  // above any marker's payload, so a comment is kept whole.
  if (r->save_comments) jpeg_save_markers(&r->cinfo, JPEG_COM, 0xFFFF);
  jpeg_read_header(&r->cinfo, TRUE);
  jpeg_start_decompress(&r->cinfo);
  // The output dimensions are valid only after jpeg_start_decompress. With three components, a
  // width of 48 gives rows of 144 bytes, without padding.
  const std::size_t stride = std::size_t{r->cinfo.output_width} * r->cinfo.output_components;
  r->pixels->resize(stride * r->cinfo.output_height);
  // jpeg_read_scanlines advances output_scanline itself, so the counter serves both as loop
  // condition and as the index of the row to write.
  while (r->cinfo.output_scanline < r->cinfo.output_height) {
    JSAMPROW rows[1] = {r->pixels->data() + stride * r->cinfo.output_scanline};
    jpeg_read_scanlines(&r->cinfo, rows, 1);
  }
  // Reads on to the end-of-image marker, so the trailing bytes of the file go through the source
  // too.
  jpeg_finish_decompress(&r->cinfo);
}

struct SourceResult {
  bool ok = false;
  std::vector<std::size_t> fills;
  Bytes last_fill;
  Bytes pixels;
  long warnings = 0;
  std::string message;
};

// Decodes the whole bound stream outside an import, so warnings do not stop it.
SourceResult Decode(PictureState& state, SourceBinding binding, bool save_comments) {
  auto run = std::make_unique<SourceRun>();
  SourceResult result;
  run->state = &state;
  run->binding = binding;
  run->save_comments = save_comments;
  run->pixels = &result.pixels;
  // Set before the guarded call because jpeg_create_decompress can already raise an error through
  // it.
  run->cinfo.err = InitJpegErrorManager(run->error, state);
  SourceRun* raw = run.get();
  // A library error ends the lambda early and gives false. The log and the error manager live in
  // the run, outside the lambda, so the lines below can read them after a failure as well.
  result.ok = CallGuarded(run->error, [raw] { DecodeThroughSource(raw); });
  result.fills = run->log.sizes;
  result.last_fill = run->log.last;
  result.warnings = run->error.pub.num_warnings;
  result.message = LastJpegMessage(run->error);
  // Reached after success and failure alike, and frees what the library allocated for either.
  jpeg_destroy_decompress(&run->cinfo);
  return result;
}

// The state keeps a pointer to the shell, so the shell is declared first and is destroyed last. A
// copy would still point at the shell of the object it was copied from.
struct Streams {
  Streams() { state.views = &shell; }
  // Replaces whatever stream the slot held. The returned reference is good only until the slot is
  // bound again.
  MemoryStream& Bind(SourceBinding binding, const Bytes& bytes) {
    StreamPtr& stream =
        binding == SourceBinding::Input ? state.InputStream : state.Master.MasterStream;
    stream = std::make_unique<MemoryStream>(bytes);
    return *stream;
  }
  HeadlessShell shell;
  PictureState state;
};

// A file of exactly `total` bytes: the picture plus a comment that fills it up.
Bytes FileOfSize(JpegRecipe recipe, std::size_t total) {
  const std::size_t bare = test::EncodeJpeg(recipe).size();
  // The 4 is the comment's own overhead: two marker bytes and two length bytes. If the bare
  // picture took 1200 bytes, a total of 10000 would need 8796 comment bytes. The total must be at
  // least the bare size plus 4, or the unsigned subtraction wraps.
  recipe.comment_bytes = total - bare - 4;
  return test::EncodeJpeg(recipe);
}

JpegRecipe Picture(int width, int height) {
  JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  return recipe;
}

// 10000 bytes split into 4096 + 4096 + 1808, so the last block is a short one that must not be
// taken for a premature end.
TEST(StreamSource, ReadsInBlocksOf4096UpToTheEndOfImage) {
  const Bytes file = FileOfSize(Picture(48, 40), 10000);
  ASSERT_EQ(file.size(), 10000u);
  const test::DecodedJpeg reference = test::DecodeJpeg(file);
  ASSERT_TRUE(reference.ok);
  for (SourceBinding binding : {SourceBinding::Input, SourceBinding::Master}) {
    for (bool save_comments : {true, false}) {
      SCOPED_TRACE(std::string(binding == SourceBinding::Input ? "input" : "master") +
                   (save_comments ? ", comment read" : ", comment skipped"));
      Streams s;
      MemoryStream& stream = s.Bind(binding, file);
      const SourceResult r = Decode(s.state, binding, save_comments);
      ASSERT_TRUE(r.ok) << r.message;
      // Skipping the comment fills the buffer inside the skip routine, unseen here.
      if (save_comments) EXPECT_EQ(r.fills, (std::vector<std::size_t>{4096, 4096, 1808}));
      EXPECT_EQ(stream.Position(), 10000);
      EXPECT_EQ(r.warnings, 0);
      EXPECT_TRUE(s.shell.messages.empty());
      EXPECT_EQ(r.pixels, reference.samples);
    }
  }
}

// No bytes at the very first fill is an error, whereas a stream that runs dry later only warns.
TEST(StreamSource, EmptyStreamIsAnError) {
  for (SourceBinding binding : {SourceBinding::Input, SourceBinding::Master}) {
    Streams s;
    s.Bind(binding, {});
    const SourceResult r = Decode(s.state, binding, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Empty input file");
    // The failure is raised with the fatal caption and shown by the front end.
    EXPECT_EQ(EngineJpegReporting(s.state).caption, "Fatal Error, Aborting ...");
    EXPECT_TRUE(s.shell.messages.empty());
  }
}

TEST(StreamSource, PartialStreamWarnsOnceAndEndsTheImage) {
  JpegRecipe recipe = Picture(64, 64);
  Bytes file = test::EncodeJpeg(recipe);
  // Makes sure the resize below cuts the file; on a shorter one it would append zeros.
  ASSERT_GT(file.size(), 2000u);
  file.resize(2000);
  Streams s;
  s.Bind(SourceBinding::Input, file);
  const SourceResult r = Decode(s.state, SourceBinding::Input, false);
  // Outside an import the decoder goes on as if the marker had been there.
  ASSERT_TRUE(r.ok) << r.message;
  // All 2000 bytes fit in the first block. The second fill finds nothing left and supplies two
  // bytes of its own, the end-of-image marker FF D9.
  EXPECT_EQ(r.fills, (std::vector<std::size_t>{2000, 2}));
  EXPECT_EQ(r.last_fill, (Bytes{0xFF, 0xD9}));
  ASSERT_EQ(s.shell.messages.size(), 1u);
  EXPECT_EQ(s.shell.messages[0].text, "Premature end of JPEG file");
  EXPECT_EQ(s.shell.messages[0].caption, "Fatal Error, Aborting ...");
}

// Records every write the destination makes to its stream.
struct WriteLog {
  PictureState* state = nullptr;
  DestinationBinding binding = DestinationBinding::Work;
  boolean (*empty)(j_compress_ptr) = nullptr;
  void (*term)(j_compress_ptr) = nullptr;
  std::vector<std::int64_t> writes;
};

// Null when the slot has no stream, which the callers count as size 0. The slot is looked up anew
// on each call.
MemoryStream* BoundStream(WriteLog& log) {
  switch (log.binding) {
    case DestinationBinding::Work:
      return log.state->WorkStream.get();
    case DestinationBinding::Save:
      return log.state->SaveStream.get();
    default:
      return log.state->Master.MasterStream.get();
  }
}

// A write is measured by how much the stream grew, and no growth leaves no entry. This is why 4096
// bytes are expected as {4096} and not {4096, 0}: termination has nothing left to write.
void NoteWrite(WriteLog& log, std::int64_t before) {
  MemoryStream* stream = BoundStream(log);
  const std::int64_t after = stream ? stream->Size() : 0;
  if (after != before) log.writes.push_back(after - before);
}

boolean LoggedEmpty(j_compress_ptr cinfo) {
  auto* log = static_cast<WriteLog*>(cinfo->client_data);
  MemoryStream* stream = BoundStream(*log);
  const std::int64_t before = stream ? stream->Size() : 0;
  const boolean ok = log->empty(cinfo);
  NoteWrite(*log, before);
  return ok;
}

void LoggedTerm(j_compress_ptr cinfo) {
  auto* log = static_cast<WriteLog*>(cinfo->client_data);
  MemoryStream* stream = BoundStream(*log);
  const std::int64_t before = stream ? stream->Size() : 0;
  log->term(cinfo);
  NoteWrite(*log, before);
}

// Has the callback form that EncodeJpegTo takes, with the WriteLog passed as the untyped argument.
// The real routines are saved before the wrappers replace them; the other way round, the wrappers
// would call themselves.
void AttachLogged(j_compress_ptr cinfo, void* argument) {
  auto* log = static_cast<WriteLog*>(argument);
  AttachStreamDestination(cinfo, *log->state, log->binding);
  log->empty = cinfo->dest->empty_output_buffer;
  log->term = cinfo->dest->term_destination;
  cinfo->dest->empty_output_buffer = LoggedEmpty;
  cinfo->dest->term_destination = LoggedTerm;
  cinfo->client_data = log;
}

// The totals surround the block size: 3000 never fills a block, 4096 fills exactly one, 5000
// leaves 904 and 8193 leaves a single byte for termination.
TEST(StreamDestination, WritesFullBlocksThenTheRestAtTermination) {
  struct Case {
    std::size_t total;
    std::vector<std::int64_t> writes;
  } cases[] = {{5000, {4096, 904}}, {3000, {3000}}, {4096, {4096}}, {8193, {4096, 4096, 1}}};
  JpegRecipe recipe = Picture(8, 8);
  // One component and 8 x 8 pixels keep the bare file small, as it has to leave room for the
  // comment even in the 3000-byte case.
  recipe.components = 1;
  for (const Case& c : cases) {
    for (DestinationBinding binding :
         {DestinationBinding::Work, DestinationBinding::Save, DestinationBinding::Master}) {
      SCOPED_TRACE(std::to_string(c.total) + " bytes, binding " +
                   std::to_string(static_cast<int>(binding)));
      const Bytes expected = FileOfSize(recipe, c.total);
      ASSERT_EQ(expected.size(), c.total);
      JpegRecipe with_comment = recipe;
      // Same sum as in FileOfSize, so this encode should match the expected file byte for byte.
      with_comment.comment_bytes = c.total - test::EncodeJpeg(recipe).size() - 4;

      Streams s;
      ReplaceStream(s.state.WorkStream);
      ReplaceStream(s.state.SaveStream);
      ReplaceStream(s.state.Master.MasterStream);
      WriteLog log;
      log.state = &s.state;
      log.binding = binding;
      bool ok = false;
      const JpegReporting reporting = EngineJpegReporting(s.state);
      test::EncodeJpegTo(with_comment, AttachLogged, &log, &reporting, &ok);
      ASSERT_TRUE(ok);
      EXPECT_EQ(log.writes, c.writes);
      EXPECT_EQ(BoundStream(log)->Bytes(), expected);
      EXPECT_TRUE(s.shell.messages.empty());
    }
  }
}

// A stream that refuses the write becomes the library's write error, not an
// exception thrown through the library.
TEST(StreamDestination, FailedWriteIsALibraryError) {
  Streams s;
  WriteLog log;
  log.state = &s.state;
  log.binding = DestinationBinding::Save;  // no SaveStream exists
  // Starts as true so that the check below proves the encoder reported the failure.
  bool ok = true;
  CoreError failure("", "");
  const JpegReporting reporting = EngineJpegReporting(s.state);
  test::EncodeJpegTo(Picture(8, 8), AttachLogged, &log, &reporting, &ok, &failure);
  EXPECT_FALSE(ok);
  // Raised with the fatal caption; the front end shows it.
  EXPECT_EQ(std::string(failure.what()), "Output file write error --- out of disk space?");
  EXPECT_EQ(failure.caption, "Fatal Error, Aborting ...");
  EXPECT_TRUE(s.shell.messages.empty());
}

}  // namespace
}  // namespace zentrik
