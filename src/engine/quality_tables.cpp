#include "engine/quality_tables.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/master.h"
#include "engine/preview_decoder.h"

namespace zentrik {
namespace {

// The holder never receives rows, so its destination only has to exist.
void NullInit(j_compress_ptr) noexcept {}
boolean NullEmpty(j_compress_ptr cinfo) noexcept {
  cinfo->dest->free_in_buffer = sizeof(JOCTET);
  return TRUE;
}
void NullTerm(j_compress_ptr) noexcept {}

// The tuned base table, for luminance and chrominance alike: smaller steps than
// the standard chrominance table, larger ones at the highest frequencies.
constexpr unsigned int kTunedTable[DCTSIZE2] = {
    16, 16, 16,  18,  25,  37,  56,  85,  16, 17, 20,  27,  34,  40,  53,  75,
    16, 20, 24,  31,  43,  62,  91,  135, 18, 27, 31,  40,  53,  74,  106, 156,
    25, 34, 43,  53,  69,  94,  131, 189, 37, 40, 62,  74,  94,  124, 169, 238,
    56, 53, 91,  106, 131, 169, 226, 311, 85, 75, 135, 156, 189, 238, 311, 418};

}  // namespace

PerceptualTableFamily DefaultPerceptualTables() {
  // Found by a coordinate search (bench/tune_tables.py) over eight of the Kodak
  // photographs at qualities 30-95, on the mean BD-rate of SSIMULACRA2 and
  // Butteraugli against the standard tables' plain encode; see the README.
  PerceptualTableFamily f{};
  // The family's own steps at s = 1 are coarser than the standard tables': this
  // scale gives at each quality about the SSIMULACRA2 the rounding pass with the
  // standard tables gives there (0.59 to 0.68 on the Kodak set over qualities
  // 30-90), so that switching Optimise for Size on keeps the look and makes the
  // file smaller.
  f.look = 0.62;
  f.base = 18;
  f.luma = {8.625, 1.75, 0.35, 0.85};
  f.chroma_ratio = 1.0;
  f.chroma = {9.0, 1.5, 0.5, 0.85};
  f.tilt = -0.075;
  f.chroma_tilt = -0.075;
  return f;
}

QuantTable PerceptualQuantTable(const PerceptualTableFamily& family, int quality, int slot) {
  const double s = family.look * jpeg_quality_scaling(std::clamp(quality, 1, 100)) / 100.0;
  // At quality 100 (s = 0) every step is 1; the tilts are taken at s = 1/100 there.
  const double tilted = std::max(s, 0.01);
  const PerceptualTableShape& shape = slot == 0 ? family.luma : family.chroma;
  const double ratio = slot == 0 ? 1.0 : family.chroma_ratio * std::pow(tilted, family.chroma_tilt);
  const double scale = family.base * s * ratio;
  const double slope = shape.slope * std::pow(tilted, -family.tilt);
  QuantTable table;
  for (int v = 0; v < DCTSIZE; ++v) {
    for (int u = 0; u < DCTSIZE; ++u) {
      double step;
      if (u == 0 && v == 0) {
        step = scale * shape.dc;
      } else {
        const double r2 = static_cast<double>(u * u + v * v);
        const double r = std::sqrt(r2) / (7.0 * std::sqrt(2.0));
        const double diagonal = 2.0 * u * v / r2;
        step =
            scale * (1.0 + slope * std::pow(r, shape.gamma)) * (1.0 + shape.oblique * diagonal * r);
      }
      const long rounded = std::lround(step);
      table[static_cast<std::size_t>(v * DCTSIZE + u)] =
          static_cast<std::uint16_t>(std::clamp<long>(rounded, 1, 255));
    }
  }
  return table;
}

void ComputeQualityTables(Master& master, const JpegReporting& reporting, int quality,
                          QuantTableSet set) {
  master.TableHolder.reset();
  auto holder = std::make_unique<TableHolderObject>();
  TableHolderObject& h = *holder;
  h.cinfo.err = InitJpegErrorManager(h.error, reporting);
  const PreviewGeometry geometry = PreviewDecoderGeometry(master);
  RunGuarded(h.error, [&] {
    jpeg_create_compress(&h.cinfo);
    h.created = true;
    h.dest.init_destination = NullInit;
    h.dest.empty_output_buffer = NullEmpty;
    h.dest.term_destination = NullTerm;
    h.dest.next_output_byte = h.sink;
    h.dest.free_in_buffer = sizeof(h.sink);
    h.cinfo.dest = &h.dest;
    h.cinfo.image_width = 8;
    h.cinfo.image_height = 8;
    h.cinfo.input_components = geometry.components;
    h.cinfo.in_color_space = geometry.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
    jpeg_set_defaults(&h.cinfo);
    jpeg_set_quality(&h.cinfo, quality, TRUE);
    if (set == QuantTableSet::Tuned) {
      const int scale = jpeg_quality_scaling(quality);
      jpeg_add_quant_table(&h.cinfo, 0, kTunedTable, scale, TRUE);
      jpeg_add_quant_table(&h.cinfo, 1, kTunedTable, scale, TRUE);
    } else if (set == QuantTableSet::Perceptual) {
      const PerceptualTableFamily family = DefaultPerceptualTables();
      for (int slot = 0; slot < 2; ++slot) {
        const QuantTable table = PerceptualQuantTable(family, quality, slot);
        unsigned int values[DCTSIZE2];
        for (int k = 0; k < DCTSIZE2; ++k) values[k] = table[k];
        // At a scale of 100 the values go in as they are.
        jpeg_add_quant_table(&h.cinfo, slot, values, 100, TRUE);
      }
    }
  });
  // Starting the holder changes none of the table values, and leaving it unstarted
  // keeps it from allocating the coding modules of a compressor it never uses.
  master.TableHolder = std::move(holder);
}

QuantTable QualityTable(const Master& master, int slot) {
  QuantTable table;
  table.fill(1);
  const JQUANT_TBL* source = QualityTableSlot(master, slot);
  if (source)
    for (int k = 0; k < DCTSIZE2; ++k) table[k] = source->quantval[k];
  return table;
}

int QualityTableOfComponent(const Master& master, int ci) {
  const TableHolderObject* h = master.TableHolder.get();
  if (!h || ci < 0 || ci >= h->cinfo.num_components) return ci == 0 ? 0 : 1;
  return h->cinfo.comp_info[ci].quant_tbl_no;
}

const JQUANT_TBL* QualityTableSlot(const Master& master, int slot) {
  const TableHolderObject* h = master.TableHolder.get();
  if (!h || slot < 0 || slot >= NUM_QUANT_TBLS) return nullptr;
  return h->cinfo.quant_tbl_ptrs[slot];
}

}  // namespace zentrik
