// The file commands of the main window: Open (a batch when several files are
// selected), Paste, dropped files, Save and Save As, and Close.
// Open fills InputStream with the file, runs the import and, on success,
// sets up the new picture; a failed open closes the picture. The sequencing of
// Open, Save and the batch runs is batch_mode's; these are the window's ends.
#pragma once

#include <QStringList>

#include "import/memory_stream.h"

class QImage;

namespace zentrik {

// The open dialog's filters; the 1-based index is the import type.
QStringList OpenDialogFilters();
// The save dialog's filters.
QStringList SaveDialogFilters();

class TMainForm;

// Connects Paste, Save and Save As, accepts dropped files, and adds the
// batch progress to the status bar.
void ConnectFileCommands(TMainForm& form);

void PasteBtnClick(TMainForm& form);
// Save and Save As.
void FileSaveItemClick(TMainForm& form);
void HandleDroppedFiles(TMainForm& form, const QStringList& files);

// A picture as a 24-bit bottom-up BMP file image, whatever its depth.
StreamPtr BitmapImageOf(const QImage& picture);

}  // namespace zentrik
