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

}  // namespace

void ComputeQualityTables(Master& master, const JpegReporting& reporting, int quality) {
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
