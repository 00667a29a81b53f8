// Headless implementations of the ports, for the command-line tool, the benchmark,
// the fuzzers and the tests. HeadlessView keeps its bitmap and caption;
// HeadlessShell keeps the two views and every message shown, and can echo
// messages to a stream.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/ports.h"
#include "base/bitmap.h"

namespace zentrik {

class HeadlessView : public PictureView {
 public:
  void Prepare(int width, int height) override;
  void LoadBitmap(MemoryStream& stream) override;
  Bitmap& BeginBitmapUpdate(int width, int height, int bits) override;
  void EndBitmapUpdate() override { updating = false; }
  void SaveBitmap(MemoryStream& stream) override;
  void CopyPictureFrom(PictureView& other) override;
  void Repaint() override { ++repaints; }
  void SetCaption(const std::string& text) override {
    caption = text;
    captioned_while_updating = updating;
  }
  std::string Caption() const override { return caption; }
  const Bitmap& ViewBitmap() const override { return bitmap; }

  Bitmap bitmap;
  std::string caption;
  int prepared_width = 0;
  int prepared_height = 0;
  int repaints = 0;
  // Between BeginBitmapUpdate and EndBitmapUpdate, and
  // whether the last caption came in that time.
  bool updating = false;
  bool captioned_while_updating = false;
};

struct ShownMessage {
  std::string caption;
  std::string text;
  MessageIcon icon;
};

class HeadlessShell : public PictureViews {
 public:
  void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override;

  PictureView* FindView(ViewKind kind) override;
  PictureView& EnsureView(ViewKind kind) override;
  HeadlessView* Source() { return source_.get(); }
  HeadlessView* Compressed() { return compressed_.get(); }

  std::vector<ShownMessage> messages;
  // When set, every message is also printed as "caption: text".
  std::FILE* echo = nullptr;

 private:
  std::unique_ptr<HeadlessView> source_;
  std::unique_ptr<HeadlessView> compressed_;
};

}  // namespace zentrik
