// WindowViews: the PictureViews port of the core over the main window's picture
// windows, with the core's messages that are not failures shown in its boxes.
#pragma once

#include "base/ports.h"

namespace zentrik {

class MainWindow;

class WindowViews : public PictureViews {
 public:
  explicit WindowViews(MainWindow& window) : window_(window) {}

  void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override;

  PictureView* FindView(ViewKind kind) override;
  PictureView& EnsureView(ViewKind kind) override;

 private:
  MainWindow& window_;
};

}  // namespace zentrik
