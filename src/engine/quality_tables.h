// QualityTables: the quantization tables of a pass in the master's colour space
// (by default those libjpeg's jpeg_set_quality(quality, TRUE) gives), held in the
// TableHolder (a compression object for an 8 x 8 picture that is never written)
// between passes. One set serves the requantizer, the preview and the output
// file, so the three always agree.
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

// The table sets a pass can quantize with. Standard: libjpeg's tables scaled by
// quality. Tuned: one base table for luminance and chrominance, scaled the same
// way. Perceptual: the parametric family below, made for the rate-distortion
// search (what Optimise for Size uses unless another set is asked for).
enum class QuantTableSet { Standard, Tuned, Perceptual };

// The perceptual family. At quality Q with s = look x jpeg_quality_scaling(Q) / 100
// the step of frequency (u, v) of a component is
//
//   base x s x ratio(Q) x (1 + slope(Q) x r^gamma) x (1 + oblique x d x r)
//
// with r = sqrt(u^2 + v^2) / (7 sqrt 2) the radial frequency (0..1), d = 2uv / (u^2 + v^2)
// how diagonal it is (0 on the axes, 1 on the diagonal), slope(Q) = slope x s^-tilt
// (the high frequencies coarser, relative to the low ones, as the quality rises for
// tilt > 0) and ratio(Q) = 1 for luma, chroma_ratio x s^chroma_tilt for chroma. The
// DC step is base x s x ratio(Q) x dc. Steps are rounded and kept to baseline's 1..255.
struct PerceptualTableShape {
  double slope;
  double gamma;
  double oblique;
  double dc;
};
struct PerceptualTableFamily {
  // Makes a quality look about as the standard tables' rounding pass does at it.
  double look;
  double base;
  PerceptualTableShape luma;
  double chroma_ratio;
  PerceptualTableShape chroma;
  double tilt;
  double chroma_tilt;
};

// The family's tuned members (against SSIMULACRA2 and Butteraugli, see the README).
PerceptualTableFamily DefaultPerceptualTables();

// Slot 0 (luma) or 1 (chroma) of the family at the quality (1..100), natural order.
QuantTable PerceptualQuantTable(const PerceptualTableFamily& family, int quality, int slot);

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
// The set says which tables (see QuantTableSet; all limited to baseline's 1..255).
void ComputeQualityTables(Master& master, const JpegReporting& reporting, int quality,
                          QuantTableSet set = QuantTableSet::Standard);

// Slot 0 (luma) or 1 (chroma) of the current QualityTables; all ones when no holder exists.
QuantTable QualityTable(const Master& master, int slot);

// The table slot the holder assigns to component ci (0 for Y, 1 for Cb and Cr).
int QualityTableOfComponent(const Master& master, int ci);

// The holder's table slot, or nullptr when empty: what the output file receives.
const JQUANT_TBL* QualityTableSlot(const Master& master, int slot);

}  // namespace zentrik
