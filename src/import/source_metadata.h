// What a picture file carries beside its pixels: the colour profile, the
// orientation and the EXIF and XMP packets. The JPEG reader gathers them from its
// APP1 and APP2 segments; the EXIF is read and rewritten with libexif, the XMP
// with expat (xmp_filter.cpp). Nothing here reports anything: a packet that
// cannot be read counts as absent.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zentrik {

// The payload header of an EXIF APP1 segment ("Exif\0\0"), of an XMP APP1 segment
// (the namespace name and its zero) and of an ICC profile chunk ("ICC_PROFILE\0").
inline constexpr char kExifHeader[] = "Exif\0";  // 6 bytes with the implicit zero
inline constexpr std::size_t kExifHeaderSize = 6;
inline constexpr char kXmpHeader[] = "http://ns.adobe.com/xap/1.0/";  // 29 with its zero
inline constexpr std::size_t kXmpHeaderSize = 29;
inline constexpr char kIccChunkHeader[] = "ICC_PROFILE";  // 12 with its zero
inline constexpr std::size_t kIccChunkHeaderSize = 12;

bool IsExifPayload(std::span<const std::uint8_t> payload);
bool IsXmpPayload(std::span<const std::uint8_t> payload);

// Collects ICC profile chunks (APP2 payloads, in file order) into the profile:
// every chunk of one count, each sequence number 1..count once. Anything else
// (a missing, repeated or inconsistent chunk) gives no profile.
class IccChunks {
 public:
  void Add(std::span<const std::uint8_t> payload);
  std::vector<std::uint8_t> Profile() const;

 private:
  std::vector<std::vector<std::uint8_t>> chunks_;
  int count_ = 0;
  bool broken_ = false;
};

// The orientation an EXIF APP1 payload gives (1 to 8, as EXIF numbers them), or 1
// when it gives none or one out of range.
int ExifOrientation(std::span<const std::uint8_t> exif_payload);

// The EXIF payload to copy into an output: its orientation set to 1 and, unless
// keep_gps, without the GPS tags. Empty when the packet cannot be read or written.
std::vector<std::uint8_t> ExifForOutput(std::span<const std::uint8_t> exif_payload, bool keep_gps);

// The XMP payload to copy into an output: unless keep_gps, without its GPS
// properties (the EXIF schema's GPSLatitude, GPSLongitude ... and any other whose
// local name starts with "GPS", in any case), whether written as attributes or as
// elements; the rest of the packet stays byte for byte as it was. A packet that
// must be read for them but is not well-formed UTF-8 XML (a document type
// declaration included) gives nothing: it is left out whole.
std::vector<std::uint8_t> XmpForOutput(std::span<const std::uint8_t> xmp_payload, bool keep_gps);

}  // namespace zentrik
