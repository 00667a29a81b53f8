// The window program's command line: `zentrik [OPTION] [FILE...]`. The files open
// once the window is shown, as the open dialog's selection of them would (several
// start a batch). A desktop's "Open with" passes paths or file: URLs; both are
// taken. --help and --version print and end the program before any window or
// display is needed.
#pragma once

#include <QString>
#include <QStringList>

namespace zentrik {

class MainWindow;

// What the command line asks for before the window comes up.
enum class EarlyRequest { Window, Help, Version };

// Looks for -h/--help/-? and -v/--version among the options (before "--"); every
// other option is passed over, the toolkit's own (-platform, -style ...) included.
EarlyRequest EarlyRequestOf(const QStringList& arguments);

// The text --help prints, and the line --version prints.
QString UsageText();
QString VersionText();

// The reason the window cannot come up, or empty: on X11/Wayland systems no
// display is named by DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM or -platform.
// environment gives the variables as NAME=value.
QString MissingDisplayReason(const QStringList& arguments, const QStringList& environment);

// The files named in arguments (the program's name first, as QApplication gives
// them); everything after "--" is a file, options before it are passed over.
QStringList CommandLineFiles(const QStringList& arguments);

// Shows the window, then opens the files the arguments name.
void StartWindow(MainWindow& window, const QStringList& arguments);

}  // namespace zentrik
