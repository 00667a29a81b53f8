// Dialogs: every modal conversation of the window with the user (open, save, the
// batch question, message boxes) goes through this port, so that the window tests
// script the answers instead of clicking modal boxes. StandardDialogs is the real
// implementation over QFileDialog and QMessageBox.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "app/batch_mode.h"
#include "base/ports.h"

class QWidget;

namespace zentrik {

struct OpenRequest {
  QString caption;
  QString folder;        // initial folder; empty for the current one
  QStringList filters;   // "Name (*.ext *.ext)" entries, in order
  int filter_index = 1;  // 1-based, as the open dialog keeps it
  bool multiple = false;
};

struct OpenAnswer {
  QStringList files;  // full paths, in the order the dialog gave them
  int filter_index = 1;
};

struct SaveRequest {
  QString caption;
  QString proposed;  // full path proposed to the user
  QStringList filters;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // nullopt when the user cancels.
  virtual std::optional<OpenAnswer> Open(QWidget* parent, const OpenRequest& request) = 0;
  // The chosen path (an existing file has been confirmed for overwriting), or nullopt.
  virtual std::optional<QString> Save(QWidget* parent, const SaveRequest& request) = 0;
  virtual BatchAnswer AskBatch(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A message box with an OK button.
  virtual void Message(QWidget* parent, const QString& caption, const QString& text,
                       MessageIcon icon) = 0;
  // A message box whose details (a list, one entry a line) are shown on demand;
  // without details it is Message. By default the details follow the text.
  virtual void MessageWithDetails(QWidget* parent, const QString& caption, const QString& text,
                                  const QString& details, MessageIcon icon);
};

// A message box kept instead of shown.
struct HeldMessage {
  QString caption;
  QString text;
};

// The window's port: hands every conversation on to the dialogs it was made
// with, except that while messages are held (an automatic batch asks nothing
// until it ends) message boxes are kept for the run's summary instead.
class WindowDialogs : public Dialogs {
 public:
  explicit WindowDialogs(Dialogs& shown) : shown_(shown) {}

  std::optional<OpenAnswer> Open(QWidget* parent, const OpenRequest& request) override;
  std::optional<QString> Save(QWidget* parent, const SaveRequest& request) override;
  BatchAnswer AskBatch(QWidget* parent, const QString& caption, const QString& text) override;
  void Message(QWidget* parent, const QString& caption, const QString& text,
               MessageIcon icon) override;
  void MessageWithDetails(QWidget* parent, const QString& caption, const QString& text,
                          const QString& details, MessageIcon icon) override;

  // From HoldMessages to TakeHeldMessages no message box is shown. Release ends
  // the holding and drops what is still kept.
  void HoldMessages() { holding_ = true; }
  std::vector<HeldMessage> TakeHeldMessages() { return std::exchange(held_, {}); }
  void ReleaseMessages() {
    holding_ = false;
    held_.clear();
  }
  bool Holding() const { return holding_; }

 private:
  Dialogs& shown_;
  bool holding_ = false;
  std::vector<HeldMessage> held_;
};

// The text a message box shows: an import failure's box names the file's full
// path in its text as well as in its title, which a window manager may cut.
QString MessageBoxText(const QString& caption, const QString& text);
// The open dialog's size on a screen with the given free area.
QSize OpenDialogSize(QSize available);

class StandardDialogs : public Dialogs {
 public:
  std::optional<OpenAnswer> Open(QWidget* parent, const OpenRequest& request) override;
  std::optional<QString> Save(QWidget* parent, const SaveRequest& request) override;
  BatchAnswer AskBatch(QWidget* parent, const QString& caption, const QString& text) override;
  void Message(QWidget* parent, const QString& caption, const QString& text,
               MessageIcon icon) override;
  void MessageWithDetails(QWidget* parent, const QString& caption, const QString& text,
                          const QString& details, MessageIcon icon) override;
};

}  // namespace zentrik
