/*
 * Stands in for real windows by recording in plain members what callers ask of a view or shell.
 * Callers fill a view's pixels through the reference BeginBitmapUpdate returns. FindView gives
 * null until EnsureView has created that view.
 */
#include "engine/headless.h"

namespace zentrik {

void HeadlessView::Prepare(int width, int height) {
  prepared_width = width;
  prepared_height = height;
}

void HeadlessView::LoadBitmap(MemoryStream& stream) { bitmap.LoadFromStream(stream); }

Bitmap& HeadlessView::BeginBitmapUpdate(int width, int height, int bits) {
  updating = true;
  bitmap.Reset(width, height, bits);
  return bitmap;
}

void HeadlessView::SaveBitmap(MemoryStream& stream) { bitmap.SaveToStream(stream); }

void HeadlessView::CopyPictureFrom(PictureView& other) { bitmap = other.ViewBitmap(); }

void HeadlessShell::ShowMessage(const std::string& caption, const std::string& text,
                                MessageIcon icon) {
  messages.push_back({caption, text, icon});
  if (echo) std::fprintf(echo, "%s: %s\n", caption.c_str(), text.c_str());
}

PictureView* HeadlessShell::FindView(ViewKind kind) {
  return kind == ViewKind::Source ? source_.get() : compressed_.get();
}

PictureView& HeadlessShell::EnsureView(ViewKind kind) {
  // A reference to the owning pointer itself, so a new view is stored in the member and later
  // calls return the same one.
  auto& view = kind == ViewKind::Source ? source_ : compressed_;
  if (!view) view = std::make_unique<HeadlessView>();
  return *view;
}

}  // namespace zentrik
