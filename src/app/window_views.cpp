/*
 * Hands messages and view requests straight to the main window, with UTF-8 text turned into
 * QString; FindView gives null for a view that is not open, while EnsureView opens it.
 */
#include "app/window_views.h"

#include "app/dialogs.h"
#include "app/main_window.h"

namespace zentrik {

void WindowViews::ShowMessage(const std::string& caption, const std::string& text,
                              MessageIcon icon) {
  window_.dialogs().Message(&window_, QString::fromStdString(caption), QString::fromStdString(text),
                            icon);
}

PictureView* WindowViews::FindView(ViewKind kind) { return window_.findView(kind); }
PictureView& WindowViews::EnsureView(ViewKind kind) { return window_.ensureView(kind); }

}  // namespace zentrik
