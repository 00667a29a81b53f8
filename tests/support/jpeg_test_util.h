// JPEG files made in the test with libjpeg itself (through its own memory
// destination and source, not ours), so the reader and the stream managers are
// checked against the library rather than against our own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

// libjpeg needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "base/errors.h"
#include "base/jpeg_error.h"

namespace zentrik::test {

struct JpegRecipe {
  int width = 16;
  int height = 16;
  // 1 gray, 2 (two unknown components), 3 RGB, 4 CMYK.
  int components = 3;
  // The file's colour space; JCS_UNKNOWN keeps libjpeg's default for the input.
  J_COLOR_SPACE file_space = JCS_UNKNOWN;
  // Per-component (h, v); empty keeps the defaults.
  std::vector<std::pair<int, int>> sampling;
  bool progressive = false;
  // A one-component progressive file with exactly this many scans (66..128).
  int scans = 0;
  // A sequential file with one scan per component (not interleaved).
  bool scan_per_component = false;
  // CMYK only: false leaves out the Adobe marker, so the inks are stored plainly.
  bool adobe_marker = true;
  int quality = 90;
  int restart_interval = 0;
  bool arithmetic = false;
  // Every sample mid-gray instead of the pattern.
  bool flat = false;
  // A comment segment of this many bytes right after the headers.
  std::size_t comment_bytes = 0;
  // An ICC profile, written as libjpeg writes one.
  std::vector<std::uint8_t> icc_profile;
};

// The test picture in RGB: smooth enough to survive compression, varied enough to
// show a swapped or shifted channel.
inline std::uint8_t PatternSample(int x, int y, int channel) {
  switch (channel) {
    case 0:
      return static_cast<std::uint8_t>((x * 9 + y * 3) & 0xFF);
    case 1:
      return static_cast<std::uint8_t>((255 - x * 4 - y * 7) & 0xFF);
    default:
      return static_cast<std::uint8_t>((60 + (x + y) * 5) & 0xFF);
  }
}

// The ink left out (as inverted K) in the CMYK test picture.
inline std::uint8_t PatternInvertedBlack(int x, int y) {
  return static_cast<std::uint8_t>(255 - ((x + 2 * y) % 64));
}

// The sample libjpeg is given for (x, y, c) of a picture with `components` samples.
inline std::uint8_t InputSample(const JpegRecipe& recipe, int x, int y, int c) {
  if (recipe.flat) return 128;
  switch (recipe.components) {
    case 1:
      return PatternSample(x, y, 0);
    case 2:
      return PatternSample(x, y, c);
    case 3:
      return PatternSample(x, y, c);
    default: {
      // Inverted inks: C' = R, ... and K' = 255 - black; plain files store 255 - those.
      const std::uint8_t v = c < 3 ? PatternSample(x, y, c) : PatternInvertedBlack(x, y);
      return recipe.adobe_marker ? v : static_cast<std::uint8_t>(255 - v);
    }
  }
}

// Scan script with `count` scans for one component: DC in two steps, each AC
// coefficient on its own, then refinements of single coefficients and a last band.
inline std::vector<jpeg_scan_info> ManyScans(int count) {
  std::vector<jpeg_scan_info> scans;
  auto add = [&scans](int ss, int se, int ah, int al) {
    jpeg_scan_info s{};
    s.comps_in_scan = 1;
    s.component_index[0] = 0;
    s.Ss = ss;
    s.Se = se;
    s.Ah = ah;
    s.Al = al;
    scans.push_back(s);
  };
  add(0, 0, 0, 1);
  add(0, 0, 1, 0);
  for (int k = 1; k <= 63; ++k) add(k, k, 0, 1);
  const int singles = count - 66;
  for (int k = 1; k <= singles; ++k) add(k, k, 1, 0);
  add(singles + 1, 63, 1, 0);
  return scans;
}

struct EncodeContext {
  jpeg_compress_struct cinfo{};
  JpegErrorManager error;
  const JpegRecipe* recipe = nullptr;
  const std::vector<jpeg_scan_info>* scans = nullptr;
  const std::vector<std::uint8_t>* comment = nullptr;
  std::vector<std::uint8_t>* row = nullptr;
  // When set, installs the destination instead of libjpeg's memory destination.
  void (*attach_destination)(j_compress_ptr, void*) = nullptr;
  void* attach_argument = nullptr;
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
};

inline void EncodeBody(EncodeContext* e) {
  const JpegRecipe& recipe = *e->recipe;
  jpeg_create_compress(&e->cinfo);
  if (e->attach_destination) {
    e->attach_destination(&e->cinfo, e->attach_argument);
  } else {
    jpeg_mem_dest(&e->cinfo, &e->out, &e->out_size);
  }
  e->cinfo.image_width = static_cast<JDIMENSION>(recipe.width);
  e->cinfo.image_height = static_cast<JDIMENSION>(recipe.height);
  e->cinfo.input_components = recipe.components;
  e->cinfo.in_color_space = recipe.components == 1   ? JCS_GRAYSCALE
                            : recipe.components == 3 ? JCS_RGB
                            : recipe.components == 4 ? JCS_CMYK
                                                     : JCS_UNKNOWN;
  jpeg_set_defaults(&e->cinfo);
  if (recipe.file_space != JCS_UNKNOWN) jpeg_set_colorspace(&e->cinfo, recipe.file_space);
  if (recipe.components == 4 && !recipe.adobe_marker) e->cinfo.write_Adobe_marker = FALSE;
  jpeg_set_quality(&e->cinfo, recipe.quality, TRUE);
  for (std::size_t i = 0; i < recipe.sampling.size(); ++i) {
    e->cinfo.comp_info[i].h_samp_factor = recipe.sampling[i].first;
    e->cinfo.comp_info[i].v_samp_factor = recipe.sampling[i].second;
  }
  if (recipe.progressive) jpeg_simple_progression(&e->cinfo);
  if (!e->scans->empty()) {
    e->cinfo.scan_info = e->scans->data();
    e->cinfo.num_scans = static_cast<int>(e->scans->size());
  }
  e->cinfo.restart_interval = static_cast<unsigned>(recipe.restart_interval);
  e->cinfo.arith_code = recipe.arithmetic;
  jpeg_start_compress(&e->cinfo, TRUE);
  if (!e->comment->empty()) {
    jpeg_write_marker(&e->cinfo, JPEG_COM, e->comment->data(),
                      static_cast<unsigned>(e->comment->size()));
  }
  if (!recipe.icc_profile.empty()) {
    jpeg_write_icc_profile(&e->cinfo, recipe.icc_profile.data(),
                           static_cast<unsigned>(recipe.icc_profile.size()));
  }
  for (int y = 0; y < recipe.height; ++y) {
    for (int x = 0; x < recipe.width; ++x) {
      for (int c = 0; c < recipe.components; ++c) {
        (*e->row)[static_cast<std::size_t>(x * recipe.components + c)] =
            InputSample(recipe, x, y, c);
      }
    }
    JSAMPROW rows[1] = {e->row->data()};
    jpeg_write_scanlines(&e->cinfo, rows, 1);
  }
  jpeg_finish_compress(&e->cinfo);
}

// Encodes `recipe`; with `attach` set the output goes wherever it points the
// destination, else it is returned. The error manager reports as `reporting` says
// when given, else it shows nothing (messages are only kept in the manager).
inline std::vector<std::uint8_t> EncodeJpegTo(const JpegRecipe& recipe,
                                              void (*attach)(j_compress_ptr, void*), void* argument,
                                              const JpegReporting* reporting, bool* succeeded,
                                              CoreError* failure = nullptr) {
  auto e = std::make_unique<EncodeContext>();
  e->attach_destination = attach;
  e->attach_argument = argument;
  std::vector<jpeg_scan_info> scans;
  if (recipe.scans > 0) scans = ManyScans(recipe.scans);
  for (int c = 0; recipe.scan_per_component && c < recipe.components; ++c) {
    jpeg_scan_info scan{};
    scan.comps_in_scan = 1;
    scan.component_index[0] = c;
    scan.Se = 63;
    scans.push_back(scan);
  }
  const std::vector<std::uint8_t> comment(recipe.comment_bytes, 'c');
  std::vector<std::uint8_t> row(static_cast<std::size_t>(recipe.width * recipe.components));
  e->recipe = &recipe;
  e->scans = &scans;
  e->comment = &comment;
  e->row = &row;
  e->cinfo.err = InitJpegErrorManager(e->error, reporting ? *reporting : JpegReporting{});
  EncodeContext* raw = e.get();
  const bool ok = CallGuarded(e->error, [raw] { EncodeBody(raw); });
  std::vector<std::uint8_t> bytes;
  if (ok && e->out) bytes.assign(e->out, e->out + e->out_size);
  jpeg_destroy_compress(&e->cinfo);
  std::free(e->out);
  if (succeeded) *succeeded = ok;
  if (failure && !ok) *failure = CoreError(e->error.reporting.caption, LastJpegMessage(e->error));
  return bytes;
}

// The file for `recipe`; empty if libjpeg refused it.
inline std::vector<std::uint8_t> EncodeJpeg(const JpegRecipe& recipe) {
  return EncodeJpegTo(recipe, nullptr, nullptr, nullptr, nullptr);
}

struct DecodedJpeg {
  bool ok = false;
  int width = 0;
  int height = 0;
  int components = 0;  // of the output
  bool adobe = false;
  std::vector<std::uint8_t> samples;
};

struct DecodeContext {
  jpeg_decompress_struct cinfo{};
  JpegErrorManager error;
  const std::vector<std::uint8_t>* bytes = nullptr;
  DecodedJpeg* result = nullptr;
};

inline void DecodeBody(DecodeContext* d) {
  jpeg_create_decompress(&d->cinfo);
  jpeg_mem_src(&d->cinfo, d->bytes->data(), static_cast<unsigned long>(d->bytes->size()));
  jpeg_read_header(&d->cinfo, TRUE);
  jpeg_start_decompress(&d->cinfo);
  DecodedJpeg& r = *d->result;
  r.width = static_cast<int>(d->cinfo.output_width);
  r.height = static_cast<int>(d->cinfo.output_height);
  r.components = d->cinfo.output_components;
  r.adobe = d->cinfo.saw_Adobe_marker;
  const std::size_t stride = static_cast<std::size_t>(r.width) * r.components;
  r.samples.resize(stride * static_cast<std::size_t>(r.height));
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    JSAMPROW rows[1] = {r.samples.data() + stride * d->cinfo.output_scanline};
    jpeg_read_scanlines(&d->cinfo, rows, 1);
  }
  jpeg_finish_decompress(&d->cinfo);
}

// A standard decode with libjpeg's defaults.
inline DecodedJpeg DecodeJpeg(const std::vector<std::uint8_t>& bytes) {
  auto d = std::make_unique<DecodeContext>();
  DecodedJpeg result;
  d->bytes = &bytes;
  d->result = &result;
  d->cinfo.err = InitJpegErrorManager(d->error, JpegReporting{});
  DecodeContext* raw = d.get();
  result.ok = CallGuarded(d->error, [raw] { DecodeBody(raw); });
  jpeg_destroy_decompress(&d->cinfo);
  return result;
}

// Offset of the first start-of-frame marker's segment (at its 0xFF), or 0.
inline std::size_t FindFrameHeader(const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF &&
        (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC1 || bytes[i + 1] == 0xC2)) {
      return i;
    }
  }
  return 0;
}

// The file with its frame header claiming another size.
inline std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> bytes, int width,
                                               int height) {
  const std::size_t sof = FindFrameHeader(bytes);
  bytes[sof + 5] = static_cast<std::uint8_t>(height >> 8);
  bytes[sof + 6] = static_cast<std::uint8_t>(height);
  bytes[sof + 7] = static_cast<std::uint8_t>(width >> 8);
  bytes[sof + 8] = static_cast<std::uint8_t>(width);
  return bytes;
}

}  // namespace zentrik::test
