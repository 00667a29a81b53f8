// Dialogs: every modal conversation of the window with the user (open, save, the
// batch question, message boxes) goes through this port, so that the window tests
// script the answers instead of clicking modal boxes. StandardDialogs is the real
// implementation over QFileDialog and QMessageBox.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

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
};

}  // namespace zentrik
