// Drives one picture reader the way the import does, with a stream and an import
// context and no picture record: every row is taken, a failure is kept with its
// caption and text, and what the reader shows goes to a recording sink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/memory_stream.h"
#include "base/ports.h"
#include "engine/headless.h"
#include "import/import_context.h"
#include "import/picture_reader.h"

namespace zentrik::test {

struct RecordingSink : MessageSink {
  void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override {
    messages.push_back({caption, text, icon});
  }
  std::vector<ShownMessage> messages;
};

struct ReaderRun {
  bool read = false;
  ReadStart start;
  // Red, green, blue triplets, top row first.
  std::vector<std::vector<std::uint8_t>> rows;
  std::string failure_caption;
  std::string failure_text;
  // Shown through the context's sink while reading.
  std::vector<ShownMessage> messages;
};

inline ReaderRun RunReader(PictureReader& reader, const std::vector<std::uint8_t>& bytes,
                           ImportContext context) {
  RecordingSink sink;
  context.sink = &sink;
  MemoryStream input(bytes);
  ReaderRun run;
  try {
    run.start = reader.BeginRead(input, context);
    for (int y = 0; y < run.start.height; ++y) {
      const std::uint8_t* row = reader.NextRow();
      run.rows.emplace_back(row, row + 3 * static_cast<std::size_t>(run.start.width));
    }
    run.read = true;
  } catch (const CoreError& failure) {
    run.failure_caption = failure.caption;
    run.failure_text = failure.what();
  }
  reader.EndRead();
  run.messages = sink.messages;
  return run;
}

}  // namespace zentrik::test
