// The window program's command line: `zentrik [FILE...]`. The files open once the
// window is shown, as the open dialog's selection of them would (several start a
// batch). A desktop's "Open with" passes paths or file: URLs; both are taken.
#pragma once

#include <QStringList>

namespace zentrik {

class MainWindow;

// The files named in arguments (the program's name first, as QApplication gives
// them); everything after "--" is a file, options before it are passed over.
QStringList CommandLineFiles(const QStringList& arguments);

// Shows the window, then opens the files the arguments name.
void StartWindow(MainWindow& window, const QStringList& arguments);

}  // namespace zentrik
