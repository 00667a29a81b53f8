// Files carrying a colour profile, an orientation and metadata, made in the test
// with libjpeg, libtiff and libexif, and the segments an output carries, read back
// by scanning its markers and with libjpeg's own profile reader.
#pragma once

#include <libexif/exif-data.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "jpeg_test_util.h"
#include "tiff_fixture.h"

namespace zentrik::test {

// A profile-sized blob of no profile's form, which nothing can use; this one
// needs two APP2 chunks.
inline std::vector<std::uint8_t> FakeProfile(std::size_t size = 70000) {
  std::vector<std::uint8_t> profile(size);
  for (std::size_t i = 0; i < size; ++i) profile[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  return profile;
}

struct ExifRecipe {
  int orientation = 0;  // 0: no orientation tag
  const char* make = "Zentrik Test Camera";
  bool gps = false;  // a GPS latitude reference tag
};

inline void AddAscii(ExifData* data, ExifIfd ifd, ExifTag tag, const char* text) {
  ExifEntry* e = exif_entry_new();
  const std::size_t size = std::strlen(text) + 1;
  e->tag = tag;
  e->format = EXIF_FORMAT_ASCII;
  e->components = size;
  e->size = static_cast<unsigned int>(size);
  e->data = static_cast<unsigned char*>(std::malloc(size));
  std::memcpy(e->data, text, size);
  exif_content_add_entry(data->ifd[ifd], e);
  exif_entry_unref(e);
}

// An EXIF APP1 payload ("Exif\0\0" and the TIFF structure) made by libexif.
inline std::vector<std::uint8_t> MakeExif(const ExifRecipe& recipe) {
  ExifData* data = exif_data_new();
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  if (recipe.orientation) {
    ExifEntry* e = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_0], e);
    exif_entry_initialize(e, EXIF_TAG_ORIENTATION);
    exif_set_short(e->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(recipe.orientation));
    exif_entry_unref(e);
  }
  if (recipe.make) AddAscii(data, EXIF_IFD_0, EXIF_TAG_MAKE, recipe.make);
  if (recipe.gps) AddAscii(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), "N");
  unsigned char* bytes = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data, &bytes, &size);
  std::vector<std::uint8_t> payload(bytes, bytes + size);
  std::free(bytes);
  exif_data_unref(data);
  return payload;
}

// What an EXIF payload holds, read with libexif.
struct ExifFacts {
  bool readable = false;
  int orientation = 0;  // 0: no tag
  std::string make;
  bool gps = false;
};
inline ExifFacts ReadExif(const std::vector<std::uint8_t>& payload) {
  ExifFacts facts;
  ExifData* data = exif_data_new_from_data(payload.data(), static_cast<unsigned>(payload.size()));
  if (!data) return facts;
  facts.readable = true;
  if (ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION))
    facts.orientation = exif_get_short(e->data, exif_data_get_byte_order(data));
  if (ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_MAKE))
    facts.make.assign(reinterpret_cast<const char*>(e->data), strnlen(reinterpret_cast<const char*>(e->data), e->size));
  facts.gps = data->ifd[EXIF_IFD_GPS]->count > 0;
  exif_data_unref(data);
  return facts;
}

// A camera's XMP with its position, as attributes and as elements, and the same
// packet as it reads without it.
inline std::string XmpWithGpsText(bool with_gps) {
  const std::string gps_attributes =
      with_gps ? " exif:GPSLatitude=\"47,30.1234N\" exif:GPSLongitude=\"8,32.5E\"" : "";
  const std::string gps_elements =
      with_gps ? "<exif:GPSAltitude>412/1</exif:GPSAltitude><exif:GPSVersionID><rdf:Seq>"
                 "<rdf:li>2</rdf:li></rdf:Seq></exif:GPSVersionID>"
               : "";
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
         "rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"" +
         gps_attributes + " exif:DateTimeOriginal=\"2024-05-01T10:00:00\">" + gps_elements +
         "<exif:ExposureTime>1/250</exif:ExposureTime></rdf:Description></rdf:RDF></x:xmpmeta>";
}
inline std::vector<std::uint8_t> XmpPacketWithGps(bool with_gps = true) {
  const std::string text = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + XmpWithGpsText(with_gps);
  return {text.begin(), text.end()};
}

struct Segment {
  int code;  // 0xE1 APP1 ...
  std::vector<std::uint8_t> payload;
};

// A width x height RGB JPEG of the test pattern with the segments right after
// the JFIF header; the profile goes in as libjpeg writes it.
inline std::vector<std::uint8_t> JpegWithSegments(int width, int height,
                                                  const std::vector<Segment>& segments,
                                                  const std::vector<std::uint8_t>& profile = {}) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&cinfo, &out, &out_size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  for (const Segment& s : segments)
    jpeg_write_marker(&cinfo, s.code, s.payload.data(), static_cast<unsigned>(s.payload.size()));
  if (!profile.empty())
    jpeg_write_icc_profile(&cinfo, profile.data(), static_cast<unsigned>(profile.size()));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(3 * width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(3 * x + c)] = PatternSample(x, y, c);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<std::uint8_t> bytes(out, out + out_size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

// The APPn and COM segments of a JPEG file before its first scan, in order.
inline std::vector<Segment> SegmentsOf(const std::vector<std::uint8_t>& jpeg) {
  std::vector<Segment> segments;
  for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
    const int code = jpeg[at + 1];
    if (code == 0xDA) break;
    const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    if ((code >= 0xE0 && code <= 0xEF) || code == 0xFE)
      segments.push_back({code, {jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                 jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length)}});
    at += 2 + length;
  }
  return segments;
}

inline std::vector<Segment> SegmentsStartingWith(const std::vector<std::uint8_t>& jpeg,
                                                 const std::string& prefix) {
  std::vector<Segment> found;
  for (Segment& s : SegmentsOf(jpeg))
    if (s.payload.size() >= prefix.size() &&
        std::memcmp(s.payload.data(), prefix.data(), prefix.size()) == 0)
      found.push_back(std::move(s));
  return found;
}

// Whether any segment before the first scan holds a GPS tag: EXIF GPS entries or
// the letters "GPS" (in any case) anywhere in a segment's payload.
inline bool CarriesGps(const std::vector<std::uint8_t>& jpeg) {
  for (const Segment& s : SegmentsOf(jpeg)) {
    if (s.payload.size() > 6 && std::memcmp(s.payload.data(), "Exif\0\0", 6) == 0 &&
        ReadExif(s.payload).gps) {
      return true;
    }
    for (std::size_t i = 0; i + 3 <= s.payload.size(); ++i) {
      if ((s.payload[i] | 0x20) == 'g' && (s.payload[i + 1] | 0x20) == 'p' &&
          (s.payload[i + 2] | 0x20) == 's') {
        return true;
      }
    }
  }
  return false;
}

// The profile libjpeg's own reader finds in a file; empty without one.
inline std::vector<std::uint8_t> ProfileOf(const std::vector<std::uint8_t>& jpeg) {
  jpeg_decompress_struct dinfo{};
  jpeg_error_mgr err{};
  dinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&dinfo);
  jpeg_mem_src(&dinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_save_markers(&dinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&dinfo, TRUE);
  JOCTET* data = nullptr;
  unsigned int size = 0;
  std::vector<std::uint8_t> profile;
  if (jpeg_read_icc_profile(&dinfo, &data, &size)) profile.assign(data, data + size);
  std::free(data);
  jpeg_destroy_decompress(&dinfo);
  return profile;
}

// The size a JPEG file's frame header gives.
inline std::pair<int, int> JpegSize(const std::vector<std::uint8_t>& jpeg) {
  jpeg_decompress_struct dinfo{};
  jpeg_error_mgr err{};
  dinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&dinfo);
  jpeg_mem_src(&dinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&dinfo, TRUE);
  const std::pair<int, int> size{static_cast<int>(dinfo.image_width),
                                 static_cast<int>(dinfo.image_height)};
  jpeg_destroy_decompress(&dinfo);
  return size;
}

// A small uncompressed RGB TIFF of the test pattern carrying the profile.
inline void WriteTiffWithProfile(const std::string& path, int width, int height,
                                 const std::vector<std::uint8_t>& profile) {
  TiffLayout layout;
  layout.width = static_cast<std::uint32_t>(width);
  layout.height = static_cast<std::uint32_t>(height);
  layout.profile = profile;
  WriteTiff(path, layout, [&](std::uint32_t y, std::vector<std::uint8_t>& row) {
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        row[static_cast<std::size_t>(3 * x + c)] = PatternSample(x, int(y), c);
  });
}

}  // namespace zentrik::test
