// Small 8-bit TIFF files written with libtiff for the tests.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zentrik::test {

struct TiffLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 3;
  std::uint16_t photometric = PHOTOMETRIC_RGB;  // SEPARATED is written as CMYK inks
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint32_t rows_per_strip = 0;   // 0: the whole picture in one strip
  std::vector<std::uint8_t> profile;  // written as the ICC profile when not empty
};

// Writes a TIFF of interleaved 8-bit samples whose row y is filled by
// fill(y, row); false when libtiff refuses.
template <typename FillRow>
bool WriteTiff(const std::string& path, const TiffLayout& layout, FillRow fill) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
  if (layout.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
               layout.rows_per_strip != 0 ? layout.rows_per_strip : layout.height);
  if (!layout.profile.empty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(layout.profile.size()),
                 layout.profile.data());
  }
  std::vector<std::uint8_t> row(std::size_t{layout.width} * layout.samples);
  bool written = true;
  for (std::uint32_t y = 0; y < layout.height && written; ++y) {
    fill(y, row);
    written = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
  }
  TIFFClose(tiff);
  return written;
}

}  // namespace zentrik::test
