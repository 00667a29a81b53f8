/*
 * Writes quantized DCT coefficients out as JPEG files without decoding them to pixels. For a pass,
 * BeginOutput prepares a compressor from the preview decoder's parameters, and FinishOutput later
 * codes the pass's arrays with it, so the two must run in that order. The re-coding entry points
 * instead read a finished file's coefficients from InputStream through a decompressor and
 * compressor pair and write to SaveStream, either directly or after trying several scan scripts
 * and keeping the smallest file.
 */
#include "engine/output_encoder.h"

#include <jerror.h>

#include <algorithm>
#include <vector>

#include "engine/compressor_owner.h"
#include "engine/huffman_statistics.h"
#include "engine/jpeg_reporting.h"
#include "engine/master.h"
#include "engine/pass_faults.h"
#include "engine/picture_state.h"
#include "engine/preview_decoder.h"
#include "engine/quality_tables.h"
#include "engine/scan_search.h"
#include "import/jpeg_stream.h"

namespace zentrik {

// A distinct struct lets the header forward-declare it and hold it by pointer without including
// compressor_owner.h.
struct OutputCompressor : CompressorOwner {};

namespace {

// The unchanged copy takes the source's table slots; the file gets the quality
// tables instead, so every filled holder slot overwrites the destination's.
void InstallQualityTables(const Master& master, j_compress_ptr cinfo) {
  for (int slot = 0; slot < NUM_QUANT_TBLS; ++slot) {
    const JQUANT_TBL* source = QualityTableSlot(master, slot);
    // An empty holder slot leaves whatever table the parameter copy put there.
    if (!source) continue;
    JQUANT_TBL*& target = cinfo->quant_tbl_ptrs[slot];
    if (!target) target = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(cinfo));
    for (int k = 0; k < DCTSIZE2; ++k) target->quantval[k] = source->quantval[k];
    // The library writes a table's DQT only while this flag is FALSE, so new values must count as
    // unsent.
    target->sent_table = FALSE;
  }
}

// Each flag is set right after its create call returns, so the destructor destroys only what was
// created, even when a failure falls between the two. The coefficient arrays live in dinfo's
// memory and go with it.
struct ProgressiveObjects {
  JpegErrorManager error;  // shared: one bridge covers both objects
  jpeg_decompress_struct dinfo{};
  jpeg_compress_struct cinfo{};
  bool decoder_created = false;
  bool compressor_created = false;
  ~ProgressiveObjects() {
    if (compressor_created) jpeg_destroy_compress(&cinfo);
    if (decoder_created) jpeg_destroy_decompress(&dinfo);
  }
};

}  // namespace

// Defined here because the unique_ptr needs the complete OutputCompressor to delete it.
OutputEncoder::OutputEncoder() = default;
OutputEncoder::~OutputEncoder() = default;

void BeginOutput(Master& master, const JpegReporting& reporting, MemoryStream* output,
                 OutputEncoder& encoder, OutputCounting& counting) {
  encoder.compressor = std::make_unique<OutputCompressor>();
  OutputCompressor& c = *encoder.compressor;
  // The error manager must be in place before jpeg_create_compress, which can already report an
  // error.
  c.cinfo.err = InitJpegErrorManager(c.error, reporting);
  j_decompress_ptr decoder = PreviewDecompressor(*master.PreviewDecoder);
  const Master* m = &master;
  RunGuarded(c.error, [&] {
    jpeg_create_compress(&c.cinfo);
    c.created = true;
    jpeg_copy_critical_parameters(decoder, &c.cinfo);
    // Must follow the parameter copy, which would otherwise overwrite these tables with the
    // decoder's.
    InstallQualityTables(*m, &c.cinfo);
    AttachStreamDestination(&c.cinfo, output);
  });
  // The parameter copy has assigned the slots by now. With the library's defaults for YCbCr, Y
  // uses slot 0 and both Cb and Cr use slot 1.
  for (int ci = 0; ci < c.cinfo.num_components && ci < 4; ++ci) {
    counting.dc_table[ci] = c.cinfo.comp_info[ci].dc_tbl_no;
    counting.ac_table[ci] = c.cinfo.comp_info[ci].ac_tbl_no;
  }
}

void FinishOutput(OutputEncoder& encoder, jvirt_barray_ptr* arrays,
                  const HuffmanStatistics* statistics) {
  OutputCompressor& c = *encoder.compressor;
  // Nothing may reach the window from this thread: the caller shows the failure.
  MessageSink* owner = c.error.reporting.sink;
  c.error.reporting.sink = nullptr;
  const bool fail = PassFaultIn(&PassFaults::library_error_in_half, 1);
  const bool ok = CallGuarded(c.error, [&] {
    if (statistics) {
      InstallOptimalTables(&c.cinfo, *statistics);
    } else {
      c.cinfo.optimize_coding = TRUE;
    }
    // This only starts the file and notes the arrays. The coefficients are coded inside
    // jpeg_finish_compress, so the arrays must stay valid and unchanged until that returns.
    jpeg_write_coefficients(&c.cinfo, arrays);
    if (fail) ERREXIT1(&c.cinfo, JERR_OUT_OF_MEMORY, 99);
    jpeg_finish_compress(&c.cinfo);
  });
  // CallGuarded reports a library failure as false, so the sink is put back before the throw as
  // well as on success.
  c.error.reporting.sink = owner;
  if (!ok) throw FatalLibraryError(LastJpegMessage(c.error));
}

// Valid only after BeginOutput; a second BeginOutput on the same encoder replaces the object
// behind the reference.
jpeg_compress_struct& OutputCompressorOf(OutputEncoder& encoder) {
  return encoder.compressor->cinfo;
}

JpegErrorManager& OutputErrorsOf(OutputEncoder& encoder) { return encoder.compressor->error; }

namespace {

// Sets up the pair of a transcode of the JPEG file in InputStream and reads its
// coefficients.
jvirt_barray_ptr* ReadSourceCoefficients(ProgressiveObjects& o, PictureState& state) {
  jpeg_error_mgr* err = InitJpegErrorManager(o.error, state);
  o.dinfo.err = err;
  o.cinfo.err = err;
  PictureState* s = &state;
  jvirt_barray_ptr* arrays = nullptr;
  RunGuarded(o.error, [&] {
    jpeg_create_decompress(&o.dinfo);
    o.decoder_created = true;
    jpeg_create_compress(&o.cinfo);
    o.compressor_created = true;
    AttachStreamSource(&o.dinfo, *s, SourceBinding::Input);
    // TRUE makes a stream that holds only tables an error.
    jpeg_read_header(&o.dinfo, TRUE);
    arrays = jpeg_read_coefficients(&o.dinfo);
  });
  return arrays;
}

// Codes the coefficients with script (the standard one when null) into stream.
void CodeWithScript(ProgressiveObjects& o, const Master& master, jvirt_barray_ptr* arrays,
                    const ScanScript* script, MemoryStream& stream) {
  // The search reuses its streams and compares their sizes, so no bytes of an earlier trial may
  // remain.
  stream.Clear();
  stream.Seek(0);
  const Master* m = &master;
  RunGuarded(o.error, [&] {
    // One compressor serves all trials. This copy resets its parameters to defaults, including the
    // scan script and optimize_coding, so everything below must be set again after it.
    jpeg_copy_critical_parameters(&o.dinfo, &o.cinfo);
    InstallQualityTables(*m, &o.cinfo);
    o.cinfo.optimize_coding = TRUE;
    if (script) {
      // The library keeps only this pointer, so the script must outlive the call.
      o.cinfo.scan_info = script->scans.data();
      o.cinfo.num_scans = static_cast<int>(script->scans.size());
    } else {
      jpeg_simple_progression(&o.cinfo);
    }
    AttachStreamDestination(&o.cinfo, &stream);
    jpeg_write_coefficients(&o.cinfo, arrays);
    jpeg_finish_compress(&o.cinfo);
  });
}

// The progressive file of the size-optimising mode: the cheapest variant of each
// group of scans (see scan_search.h), never larger than the standard script's file.
void EncodeSmallestProgressive(PictureState& state) {
  ProgressiveObjects o;
  jvirt_barray_ptr* arrays = ReadSourceCoefficients(o, state);
  MemoryStream best;
  MemoryStream trial;
  const int components = o.dinfo.num_components;
  if (!ScanSearchApplies(components, o.dinfo.jpeg_color_space)) {
    CodeWithScript(o, state.Master, arrays, nullptr, best);
  } else {
    const int groups = ScanGroupCount(components);
    // cost[g][v]: the bytes of group g's scans in variant v, -1 while unmeasured.
    std::vector<std::vector<std::int64_t>> cost(groups,
                                                std::vector<std::int64_t>(ScanTrialCount(), -1));
    std::vector<std::vector<int>> tried;
    auto code = [&](const std::vector<int>& variant) {
      const ScanScript script = BuildScanScript(components, variant);
      CodeWithScript(o, state.Master, arrays, &script, trial);
      tried.push_back(variant);
      const std::vector<std::int64_t> scans = ScanCosts(trial.Data(), trial.Bytes().size());
      // Costs count only when there is one for each scan of the script; otherwise the trial
      // competes by file size alone. Two scans of group 0 with 500 and 300 bytes give 800 for its
      // variant.
      if (scans.size() == script.scans.size()) {
        std::vector<std::int64_t> sum(groups, 0);
        for (std::size_t i = 0; i < scans.size(); ++i) sum[script.group_of_scan[i]] += scans[i];
        for (int g = 0; g < groups; ++g) cost[g][variant[g]] = sum[g];
      }
      // An empty best takes the first file, and a tie keeps the earlier one. After the swap, trial
      // holds the loser, which the next run clears.
      if (best.Size() == 0 || trial.Size() < best.Size()) std::swap(best, trial);
    };
    for (int t = 0; t < ScanTrialCount(); ++t) {
      std::vector<int> variant(groups);
      // Trial t uses variant t in every group, held at the group's last one. With groups of 3 and
      // 2 variants, trial 2 codes variants 2 and 1, so the variants are measured side by side
      // instead of in every combination.
      for (int g = 0; g < groups; ++g)
        variant[g] = std::min(t, ScanVariantCount(components, g) - 1);
      code(variant);
    }
    std::vector<int> cheapest(groups, 0);
    // Costs of 900, 850 and 870 pick variant 1. Unmeasured variants (-1) are passed over, and a
    // tie keeps the lower index.
    for (int g = 0; g < groups; ++g)
      for (int v = 1; v < ScanVariantCount(components, g); ++v)
        if (cost[g][v] >= 0 && (cost[g][cheapest[g]] < 0 || cost[g][v] < cost[g][cheapest[g]]))
          cheapest[g] = v;
    // The mix of winners may be a combination no trial has coded. It still has to beat best on
    // whole file size.
    if (std::find(tried.begin(), tried.end(), cheapest) == tried.end()) code(cheapest);
  }
  // Every trial reads the arrays again, so the decompressor that holds them is finished only after
  // the last one.
  RunGuarded(o.error, [&] { jpeg_finish_decompress(&o.dinfo); });
  // SaveStream is first touched here, so a failed trial writes nothing to it.
  state.SaveStream->Write(best.Data(), best.Bytes().size());
}

// Re-codes the JPEG file in InputStream into SaveStream from its coefficients,
// with optimised Huffman tables: with the pass's quality tables installed or the
// source's own kept, progressive with the standard script or baseline.
void Transcode(PictureState& state, bool pass_tables, bool progressive) {
  ProgressiveObjects o;
  jvirt_barray_ptr* arrays = ReadSourceCoefficients(o, state);
  PictureState* s = &state;
  RunGuarded(o.error, [&] {
    AttachStreamDestination(&o.cinfo, *s, DestinationBinding::Save);
    jpeg_copy_critical_parameters(&o.dinfo, &o.cinfo);
    // Without this the source's own tables stay, as the parameter copy took them over.
    if (pass_tables) InstallQualityTables(s->Master, &o.cinfo);
    o.cinfo.optimize_coding = TRUE;
    // The script is built from the component count and colour space, so it needs the copied
    // parameters.
    if (progressive) jpeg_simple_progression(&o.cinfo);
    jpeg_write_coefficients(&o.cinfo, arrays);
    jpeg_finish_compress(&o.cinfo);
    jpeg_finish_decompress(&o.dinfo);
  });
}

}  // namespace

void EncodeProgressive(PictureState& state) {
  if (state.OptimizeSize) {
    EncodeSmallestProgressive(state);
    return;
  }
  Transcode(state, true, true);
}

void EncodeLosslessCopy(PictureState& state, bool progressive) {
  // The coefficients were quantized with the source's tables, so installing others would change
  // the picture.
  Transcode(state, false, progressive);
}

}  // namespace zentrik
