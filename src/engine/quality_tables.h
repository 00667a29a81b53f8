// QualityTables: the quantization tables libjpeg's jpeg_set_quality(quality, TRUE)
// gives in the master's colour space, held in the TableHolder (a compression object
// for an 8 x 8 picture that is never written) between passes. One set serves the
// requantizer, the preview and the output file, so the three always agree.
//
// Requires: the PreviewDecoder is open (its component count and colour space set
// the holder's). The TableHolder belongs to the Master and is destroyed with the
// decoder by ClosePreviewDecoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "base/jpeg_error.h"

namespace zentrik {

class Master;

using QuantTable = std::array<std::uint16_t, DCTSIZE2>;

// The compression object that holds the tables, with its error bridge.
struct TableHolderObject {
  JpegErrorManager error;
  jpeg_compress_struct cinfo{};
  jpeg_destination_mgr dest{};
  JOCTET sink[16] = {};
  bool created = false;
  TableHolderObject() = default;
  TableHolderObject(const TableHolderObject&) = delete;
  TableHolderObject& operator=(const TableHolderObject&) = delete;
  ~TableHolderObject() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

// Replaces the master's TableHolder with one holding the tables of the quality
// (1..100); its library messages are reported as reporting says.
// With tuned set, the tables are the tuned set scaled to the quality the same way
// (the same base for luminance and chrominance, limited to baseline's 1..255).
void ComputeQualityTables(Master& master, const JpegReporting& reporting, int quality,
                          bool tuned = false);

// Slot 0 (luma) or 1 (chroma) of the current QualityTables; all ones when no holder exists.
QuantTable QualityTable(const Master& master, int slot);

// The table slot the holder assigns to component ci (0 for Y, 1 for Cb and Cr).
int QualityTableOfComponent(const Master& master, int ci);

// The holder's table slot, or nullptr when empty: what the output file receives.
const JQUANT_TBL* QualityTableSlot(const Master& master, int slot);

}  // namespace zentrik
