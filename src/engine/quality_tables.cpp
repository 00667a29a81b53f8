#include "engine/quality_tables.h"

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

void ComputeQualityTables(Master& master, const JpegReporting& reporting, int quality,
                          bool tuned) {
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
    if (tuned) {
      const int scale = jpeg_quality_scaling(quality);
      jpeg_add_quant_table(&h.cinfo, 0, kTunedTable, scale, TRUE);
      jpeg_add_quant_table(&h.cinfo, 1, kTunedTable, scale, TRUE);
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
