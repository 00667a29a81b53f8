// The file commands of the main window: Open (a batch when several files are
// selected), Paste, dropped files, Save and Save As, and Close. They are
// MainWindow members, defined in file_commands.cpp; this header holds what they
// share with the batch host and the tests.
// Open fills InputStream with the file, runs the import and, on success,
// sets up the new picture; a failed open closes the picture. The sequencing of
// Open, Save and the batch runs is batch_mode's; these are the window's ends.
#pragma once

#include <QStringList>

#include "base/memory_stream.h"

class QImage;

namespace zentrik {

// The open dialog's filters: All Pictures, one per format, All files (see
// kAllPicturesFilter and kAllFilesFilter for their 1-based indices).
QStringList OpenDialogFilters();
// The save dialog's filters.
QStringList SaveDialogFilters();

// A picture as a 24-bit bottom-up BMP file image, whatever its depth.
StreamPtr BitmapImageOf(const QImage& picture);

}  // namespace zentrik
