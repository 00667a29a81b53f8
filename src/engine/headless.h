// Headless implementations of the ports, for the command-line tool and the tests.
// HeadlessView keeps its bitmap and caption; HeadlessShell keeps the option boxes,
// the control states and every message shown, and can echo messages to a stream.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/bitmap.h"
#include "engine/ports.h"

namespace zentrik {

class HeadlessView : public PictureView {
 public:
  void Prepare(int width, int height) override;
  void LoadBitmap(MemoryStream& stream) override;
  Bitmap& BeginBitmapUpdate(int width, int height, int bits) override;
  void EndBitmapUpdate() override {}
  void SaveBitmap(MemoryStream& stream) override;
  void CopyPictureFrom(PictureView& other) override;
  void Repaint() override { ++repaints; }
  void SetCaption(const std::string& text) override { caption = text; }
  std::string Caption() const override { return caption; }
  const Bitmap& ViewBitmap() const override { return bitmap; }

  Bitmap bitmap;
  std::string caption;
  int prepared_width = 0;
  int prepared_height = 0;
  int repaints = 0;
};

struct ShownMessage {
  std::string caption;
  std::string text;
  MessageIcon icon;
};

class HeadlessShell : public Shell {
 public:
  void DisablePictureControls() override { picture_controls_enabled = false; ++disable_calls; }
  void EnableRegionControls() override { region_controls_enabled = true; }
  void EnableQualityControls() override { quality_controls_enabled = true; }
  void UpdateUndoControls(bool can_undo_now, bool can_redo_now) override {
    can_undo = can_undo_now;
    can_redo = can_redo_now;
  }
  void ShowBusyCursor() override { busy = true; }
  void RestoreCursor() override { busy = false; }
  int MeasureScreenBits() override { return screen_bits; }

  bool GrayscaleChecked() const override { return grayscale; }
  void SetGrayscaleChecked(bool checked) override { grayscale = checked; }
  bool ExtraColorChecked() const override { return extra_color; }
  bool ProgressiveChecked() const override { return progressive; }

  std::string OpenFileName() const override { return open_file_name; }
  void SetOpenFileName(const std::string& path) override { open_file_name = path; }
  bool BatchActive() const override { return batch_active; }

  void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override;

  PictureView* FindView(ViewKind kind) override;
  PictureView& EnsureView(ViewKind kind) override;
  HeadlessView* Source() { return source_.get(); }
  HeadlessView* Compressed() { return compressed_.get(); }

  int screen_bits = 24;
  bool grayscale = false;
  bool extra_color = false;
  bool progressive = false;
  bool batch_active = false;
  std::string open_file_name;

  bool picture_controls_enabled = false;
  bool region_controls_enabled = false;
  bool quality_controls_enabled = false;
  bool can_undo = false;
  bool can_redo = false;
  bool busy = false;
  int disable_calls = 0;

  std::vector<ShownMessage> messages;
  // When set, every message is also printed as "caption: text".
  std::FILE* echo = nullptr;

 private:
  std::unique_ptr<HeadlessView> source_;
  std::unique_ptr<HeadlessView> compressed_;
};

}  // namespace zentrik
