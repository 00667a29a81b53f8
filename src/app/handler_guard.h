// The one way an event handler body runs, and the one place the window shows a
// failure of the core. Nothing may leave a handler as an exception, because Qt's
// event loop cannot carry one: the guard catches it and shows the error box the
// way the application's default handler does (caption "Zentrik", the exception's
// text), and the program goes on in the state reached. A library failure
// (FatalLibraryError) is shown in its own box (its caption and text, an
// exclamation mark); the program then ends with status 1, as the library's own
// error exit would. A failed compression pass (PassFailed) is shown the same way
// but leaves the picture ready for the next pass: the program goes on.
#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

class QWidget;

namespace zentrik {

class Dialogs;

// A failed conversion of text to a number, shown as the framework shows its own.
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The integer value of a decimal text (optional sign, digits, surrounding blanks
// allowed); throws ConvertError "'text' is not a valid integer value" otherwise.
int StrToInt(const QString& text);

// What ends the program after a fatal library error; tests replace it. The
// program's own ends the process at once, without unwinding through the window
// objects or storing the settings, as the library's error exit would.
using FatalExit = std::function<void(int status)>;
void SetFatalExit(FatalExit exit_function);

inline constexpr const char* kApplicationTitle = "Zentrik";

// Runs body; returns false when it failed (the failure has been shown then).
bool RunHandler(Dialogs& dialogs, QWidget* parent, const std::function<void()>& body);

}  // namespace zentrik
