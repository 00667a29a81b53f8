/*
 * Runs an event handler's body and turns whatever it throws into a message box and a false result.
 * Library failures are shown with their own caption inside their catch blocks; other exceptions
 * only set a text for the shared box at the end. A fatal failure then calls the exit function kept
 * in a local static, which SetFatalExit replaces.
 */
#include "app/handler_guard.h"

#include <QCoreApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "app/dialogs.h"
#include "engine/pipeline.h"
#include "import/report_error.h"

namespace zentrik {
namespace {

FatalExit& FatalExitFunction() {
  // As the library's own error exit: the process ends here, without unwinding
  // through the window objects that are still on the stack.
  static FatalExit exit_function = [](int status) {
    // _Exit flushes no stdio buffers, so pending output is written out first.
    std::fflush(nullptr);
    std::_Exit(status);
  };
  return exit_function;
}

void ShowLibraryFailure(Dialogs& dialogs, QWidget* parent, const CoreError& failure) {
  dialogs.Message(parent, QString::fromStdString(failure.caption),
                  QString::fromStdString(failure.what()), MessageIcon::Exclamation);
}

}  // namespace

int StrToInt(const QString& text) {
  const QString trimmed = text.trimmed();
  bool ok = false;
  const qlonglong value = trimmed.toLongLong(&ok, 10);
  // The wide parse lets the range be checked before the cast: 2147483648 parses but throws. A
  // leading '+' is refused as well.
  if (!ok || trimmed.startsWith('+') || value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max()) {
    throw ConvertError(("'" + text + "' is not a valid integer value").toStdString());
  }
  return static_cast<int>(value);
}

void SetFatalExit(FatalExit exit_function) { FatalExitFunction() = std::move(exit_function); }

bool RunHandler(Dialogs& dialogs, QWidget* parent, const std::function<void()>& body) {
  QString text;
  try {
    body();
    return true;
  } catch (const PassFailed& failure) {
    // The picture is ready for the next pass.
    ShowLibraryFailure(dialogs, parent, failure);
    return false;
  } catch (const FatalLibraryError& failure) {
    ShowLibraryFailure(dialogs, parent, failure);
    FatalExitFunction()(1);
    // Reached only when a replaced exit function returns.
    return false;
  } catch (const std::bad_alloc&) {
    // This clause must precede std::exception, the base of bad_alloc, to give its own text.
    text = QCoreApplication::translate("zentrik::Messages", "Out of memory");
  } catch (const std::exception& e) {
    text = QString::fromStdString(e.what());
  } catch (...) {
    text = QCoreApplication::translate("zentrik::Messages", "Unknown error");
  }
  dialogs.Message(parent, kApplicationTitle, text, MessageIcon::Error);
  return false;
}

}  // namespace zentrik
