// JpegReader: decodes the JPEG file in the input stream with libjpeg's default
// decompression parameters, one row of red, green, blue triplets at a time.
//
// What a file may make us do is bounded before the decoder allocates for it: the
// pixel limit is checked right after the header, only one-, three- and
// four-component files are decoded (two-component and other layouts are refused),
// a Huffman-coded file too short to code every block is refused at once, and a
// multi-scan file stops being read at its 101st scan. Four-component files
// (CMYK, YCCK) arrive from libjpeg as CMYK and are converted to RGB here, since
// the library offers no such conversion: through the file's CMYK profile to sRGB
// when it has a usable one, else by the plain ink formula; either way the rows
// are sRGB and the picture hands on the CMYK profile only for a copy of the
// file's own samples. The rows handed on never hold more than 3 x width samples.
//
// Every libjpeg call runs under the error bridge; the decoder lives in an owner
// whose destructor destroys it, so EndRead and any failure release it the same way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

// libjpeg needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "base/jpeg_error.h"
#include "import/colour_profile.h"
#include "import/jpeg_stream.h"
#include "import/picture_reader.h"
#include "import/report_error.h"
#include "import/source_metadata.h"

namespace zentrik {
namespace {

// A scan flood (thousands of tiny scans, each one a full pass over the
// coefficients) would otherwise cost time far beyond the file's size.
constexpr int kMaxScans = 100;
constexpr const char* kTooManyProgressiveScans = "Progressive JPEG image has more than 100 scans";
constexpr const char* kTooManySequentialScans = "JPEG image has more than 100 scans";

// The decompressor with everything its callbacks reach. It stays at one address
// (held by unique_ptr) because libjpeg keeps pointers into it.
struct Decoder {
  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }

  jpeg_decompress_struct cinfo{};
  JpegErrorManager error;
  jpeg_progress_mgr progress{};
  void (*library_format)(j_common_ptr, char*) = nullptr;
  // Our own text for the failure being raised, shown in place of the library's.
  const char* own_message = nullptr;
  bool created = false;

  int output_components = 0;
  bool inverted_cmyk = false;
  // Four-component files with a usable CMYK profile.
  std::unique_ptr<CmykToSrgb> through_profile;
  JSAMPROW row = nullptr;       // 3 x width samples, image pool
  JSAMPROW scanline = nullptr;  // output_components x width samples when that exceeds 3
};

Decoder& DecoderOf(j_common_ptr cinfo) { return *static_cast<Decoder*>(cinfo->client_data); }

void FormatMessage(j_common_ptr cinfo, char* buffer) noexcept {
  Decoder& decoder = DecoderOf(cinfo);
  if (decoder.own_message) {
    std::snprintf(buffer, JMSG_LENGTH_MAX, "%s", decoder.own_message);
    return;
  }
  decoder.library_format(cinfo, buffer);
}

// Called by the library before each step of absorbing a multi-scan file; each SOS
// marker read has advanced input_scan_number by then.
void MonitorScans(j_common_ptr cinfo) noexcept {
  if (!cinfo->is_decompressor) return;
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number <= kMaxScans) return;
  Decoder& decoder = DecoderOf(cinfo);
  decoder.own_message =
      dinfo->progressive_mode ? kTooManyProgressiveScans : kTooManySequentialScans;
  ERREXIT(cinfo, JERR_NOTIMPL);
}

// The library's default output for each file layout we decode; anything else is refused.
int ExpectedOutputComponents(const jpeg_decompress_struct& cinfo) {
  switch (cinfo.num_components) {
    case 1:
      return cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 0;
    case 3:
      return cinfo.out_color_space == JCS_RGB ? 3 : 0;
    case 4:
      return cinfo.out_color_space == JCS_CMYK ? 4 : 0;
    default:
      return 0;
  }
}

std::uint8_t Scale(unsigned a, unsigned b) {
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// CMYK samples to RGB. Files with an Adobe marker (as written by Adobe's programs,
// and by libjpeg for CMYK and YCCK) store inverted inks: 255 means no ink.
void CmykToRgb(const JSAMPLE* cmyk, JSAMPLE* rgb, std::size_t width, bool inverted) {
  for (std::size_t i = 0; i < width; ++i, cmyk += 4, rgb += 3) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    rgb[0] = Scale(c, k);
    rgb[1] = Scale(m, k);
    rgb[2] = Scale(y, k);
  }
}

// Working from the right never overwrites a sample still needed.
void WidenGrayRow(JSAMPLE* row, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) {
    const JSAMPLE v = row[i];
    row[3 * i + 2] = v;
    row[3 * i + 1] = v;
    row[3 * i] = v;
  }
}

// Huffman-coded data spends at least one bit on every block of every component (its
// DC code), so a stream shorter than that cannot hold the picture it declares.
// Arithmetic coding can go below a bit per block and is left to the decoder.
bool DataPlainlyMissing(const jpeg_decompress_struct& cinfo, std::int64_t stream_bytes) {
  if (cinfo.arith_code) return false;
  std::int64_t blocks = 0;
  for (int ci = 0; ci < cinfo.num_components; ++ci) {
    blocks +=
        std::int64_t{cinfo.comp_info[ci].width_in_blocks} * cinfo.comp_info[ci].height_in_blocks;
  }
  return stream_bytes * 8 < blocks;
}

// The profile, orientation and packets of the APP1 and APP2 segments kept by the
// header read. A packet that cannot be read is left out without a word.
void GatherMetadata(const jpeg_decompress_struct& cinfo, ReadStart& start) {
  IccChunks icc;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    const std::span<const std::uint8_t> payload(m->data, m->data_length);
    if (m->marker == JPEG_APP0 + 2) {
      icc.Add(payload);
    } else if (m->marker == JPEG_APP0 + 1) {
      if (start.exif.empty() && IsExifPayload(payload)) {
        start.exif.assign(payload.begin(), payload.end());
      } else if (start.xmp.empty() && IsXmpPayload(payload)) {
        start.xmp.assign(payload.begin(), payload.end());
      }
    }
  }
  start.icc_profile = icc.Profile();
  if (!start.exif.empty()) start.orientation = ExifOrientation(start.exif);
}

std::string UnsupportedLayoutMessage(const jpeg_decompress_struct& cinfo) {
  return "JPEG image with " + std::to_string(cinfo.num_components) +
         " color components is not supported";
}

class JpegReader : public PictureReader {
 public:
  ReadStart BeginRead(MemoryStream& input, const ImportContext& context) override {
    context_ = &context;
    decoder_ = std::make_unique<Decoder>();
    Decoder* d = decoder_.get();
    d->cinfo.err = InitJpegErrorManager(d->error, ImportJpegReporting(context));
    d->library_format = d->error.pub.format_message;
    d->error.pub.format_message = FormatMessage;
    d->cinfo.client_data = d;
    // A failed create leaves mem null, which destroy accepts.
    d->created = true;
    RunGuarded(d->error, [d] { jpeg_create_decompress(&d->cinfo); });
    AttachStreamSource(&d->cinfo, &input);
    RunGuarded(d->error, [d] {
      jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
      jpeg_save_markers(&d->cinfo, JPEG_APP0 + 2, 0xFFFF);
      jpeg_read_header(&d->cinfo, TRUE);
    });

    // Before the decoder sizes anything after the picture.
    CheckPixelLimit(context, d->cinfo.image_width, d->cinfo.image_height);
    const int components = d->cinfo.num_components;
    d->output_components = ExpectedOutputComponents(d->cinfo);
    if (d->output_components == 0) RaiseImportError(context, UnsupportedLayoutMessage(d->cinfo));
    // A few bytes must not make the decoder and the bitmap size a large picture.
    if (DataPlainlyMissing(d->cinfo, input.Size())) {
      RaiseImportError(context, "Premature end of JPEG file");
    }
    d->inverted_cmyk = d->output_components == 4 && d->cinfo.saw_Adobe_marker;
    ReadStart start;
    GatherMetadata(d->cinfo, start);
    if (d->output_components == 4) {
      start.icc_profile = UsableProfile(start.icc_profile);
      auto converter = std::make_unique<CmykToSrgb>(start.icc_profile, d->inverted_cmyk);
      if (converter->Usable()) d->through_profile = std::move(converter);
      // A profile of another colour space says nothing of these samples.
      if (ProfileSpaceOf(start.icc_profile) != ProfileSpace::Cmyk) start.icc_profile.clear();
    }

    d->progress.progress_monitor = MonitorScans;
    d->cinfo.progress = &d->progress;
    RunGuarded(d->error, [d] {
      jpeg_start_decompress(&d->cinfo);
      const std::size_t width = d->cinfo.output_width;
      auto* common = reinterpret_cast<j_common_ptr>(&d->cinfo);
      d->row = static_cast<JSAMPROW>((*d->cinfo.mem->alloc_large)(common, JPOOL_IMAGE, 3 * width));
      if (d->output_components > 3) {
        d->scanline = static_cast<JSAMPROW>((*d->cinfo.mem->alloc_large)(
            common, JPOOL_IMAGE, static_cast<std::size_t>(d->output_components) * width));
      }
    });
    if (d->cinfo.output_components != d->output_components ||
        d->cinfo.output_width != d->cinfo.image_width ||
        d->cinfo.output_height != d->cinfo.image_height) {
      RaiseImportError(context, UnsupportedLayoutMessage(d->cinfo));
    }
    start.height = static_cast<int>(d->cinfo.output_height);
    start.width = static_cast<int>(d->cinfo.output_width);
    // The file's component count, not the output's.
    start.one_component = components == 1;
    return start;
  }

  std::uint8_t* NextRow() override {
    Decoder* d = decoder_.get();
    if (!d || d->cinfo.output_scanline >= d->cinfo.output_height) return nullptr;
    JSAMPROW target = d->scanline ? d->scanline : d->row;
    JDIMENSION got = 0;
    RunGuarded(d->error, [d, &got, target] {
      JSAMPROW rows[1] = {target};
      got = jpeg_read_scanlines(&d->cinfo, rows, 1);
    });
    // The source never suspends, so a row always arrives; guard the contract anyway.
    if (got != 1) RaiseImportError(*context_, "Premature end of JPEG file");
    const std::size_t width = d->cinfo.output_width;
    if (d->output_components == 1) {
      WidenGrayRow(d->row, width);
    } else if (d->through_profile) {
      d->through_profile->Convert(d->scanline, d->row, width);
    } else if (d->output_components == 4) {
      CmykToRgb(d->scanline, d->row, width, d->inverted_cmyk);
    }
    return d->row;
  }

  void EndRead() noexcept override { decoder_.reset(); }

 private:
  std::unique_ptr<Decoder> decoder_;
  const ImportContext* context_ = nullptr;
};

}  // namespace

std::unique_ptr<PictureReader> MakeJpegReader() { return std::make_unique<JpegReader>(); }

}  // namespace zentrik
