// Drives the import layer the way the engine's import does, with no open picture:
// RunReader takes one picture reader through a stream and an import context,
// ReadWhole runs ReadPicture and loads the working bitmap it gives. Either way a
// failure is kept with its caption and text, and what is shown while reading goes
// to a recording sink.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/bitmap.h"
#include "base/errors.h"
#include "base/memory_stream.h"
#include "base/ports.h"
#include "import/import_context.h"
#include "import/import_picture.h"
#include "import/picture_reader.h"

namespace zentrik::test {

// A message shown through the context's sink.
struct SinkMessage {
  std::string caption;
  std::string text;
  MessageIcon icon;
};

struct RecordingSink : MessageSink {
  void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override {
    messages.push_back({caption, text, icon});
  }
  std::vector<SinkMessage> messages;
};

struct ReaderRun {
  bool read = false;
  ReadStart start;
  // Red, green, blue triplets, top row first.
  std::vector<std::vector<std::uint8_t>> rows;
  std::string failure_caption;
  std::string failure_text;
  // Shown through the context's sink while reading.
  std::vector<SinkMessage> messages;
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

// A picture read whole through ReadPicture.
struct PictureRead {
  bool read = false;
  int width = 0;
  int height = 0;
  bool one_component = false;
  std::vector<std::uint8_t> icc_profile;
  // The working bitmap as loaded from the stream ReadPicture gave.
  Bitmap bitmap;
  std::string failure_caption;
  std::string failure_text;
  // Shown through the context's sink while reading.
  std::vector<SinkMessage> messages;
};

// Reads bytes as type; name is the file's name (a TIFF reader opens it), and the
// failures' caption is made of it, as the engine's import makes it, unless the
// context has one of its own.
inline PictureRead ReadWhole(const std::vector<std::uint8_t>& bytes, ImageFileType type,
                             const std::string& name, ImportContext context = {}) {
  RecordingSink sink;
  context.sink = &sink;
  if (context.caption == kImportErrorCaption) context.caption = kImportErrorCaption + name;
  MemoryStream input(bytes);
  PictureRead result;
  try {
    ImportedPicture picture = ReadPicture(input, context, type, name);
    result.width = picture.width;
    result.height = picture.height;
    result.one_component = picture.one_component;
    result.icc_profile = picture.icc_profile;
    EXPECT_EQ(picture.bitmap->Position(), 0);
    result.bitmap.LoadFromStream(*picture.bitmap);
    EXPECT_EQ(result.bitmap.Width(), picture.width);
    EXPECT_EQ(result.bitmap.Height(), picture.height);
    result.read = true;
  } catch (const ImportAbort& failure) {
    result.failure_caption = failure.caption;
    result.failure_text = failure.what();
  }
  result.messages = sink.messages;
  return result;
}

inline PictureRead ReadWhole(const std::vector<std::uint8_t>& bytes, ImageFileType type,
                             const std::string& name, std::int64_t max_megapixels) {
  ImportContext context;
  context.max_megapixels = max_megapixels;
  return ReadWhole(bytes, type, name, context);
}

}  // namespace zentrik::test
