// The file commands of the main window: Open, Close and the filters of the open
// dialog. Open fills InputStream with the file, runs the import and, on success,
// sets up the new picture; a failed open closes the picture.
#pragma once

#include <QStringList>

namespace zentrik {

// The open dialog's filters; the 1-based index is the import type.
QStringList OpenDialogFilters();

}  // namespace zentrik
