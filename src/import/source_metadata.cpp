/*
 * Recognises metadata packets by their leading bytes, joins ICC chunks and reads or rewrites EXIF.
 * IccChunks takes payloads one by one through Add and remembers any inconsistency, so Profile
 * yields either the complete profile or nothing. Both EXIF functions load the packet into an
 * ExifHandle, which frees it on every return path, and treat a null data pointer as no EXIF.
 */
#include "import/source_metadata.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zentrik {
namespace {

bool StartsWith(std::span<const std::uint8_t> payload, const char* header, std::size_t size) {
  return payload.size() >= size && std::memcmp(payload.data(), header, size) == 0;
}

// Owns an ExifData loaded without libexif's repairs: no tag is added or changed
// beyond what we change ourselves. libexif logs nowhere unless given a log.
struct ExifHandle {
  explicit ExifHandle(std::span<const std::uint8_t> payload) {
    // A JPEG segment's length is a 16-bit number, so a larger payload cannot have come from one;
    // data stays null.
    if (payload.size() > 0xFFFF) return;
    data = exif_data_new();
    if (!data) return;
    // This has to precede the load, which ends by applying the repairs if the option is still set.
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data, payload.data(), static_cast<unsigned int>(payload.size()));
  }
  ~ExifHandle() {
    if (data) exif_data_unref(data);
  }
  ExifHandle(const ExifHandle&) = delete;
  ExifHandle& operator=(const ExifHandle&) = delete;
  ExifData* data = nullptr;
};

}  // namespace

bool IsExifPayload(std::span<const std::uint8_t> payload) {
  return StartsWith(payload, kExifHeader, kExifHeaderSize);
}

bool IsXmpPayload(std::span<const std::uint8_t> payload) {
  return StartsWith(payload, kXmpHeader, kXmpHeaderSize);
}

void IccChunks::Add(std::span<const std::uint8_t> payload) {
  // Other payloads are skipped without marking the profile broken, so a caller may pass in
  // unrelated segments.
  if (!StartsWith(payload, kIccChunkHeader, kIccChunkHeaderSize)) return;
  if (payload.size() < kIccChunkHeaderSize + 2) {
    broken_ = true;
    return;
  }
  const int sequence = payload[kIccChunkHeaderSize];
  const int count = payload[kIccChunkHeaderSize + 1];
  // The first valid chunk fixes the count. After chunk 1 of 3, a chunk numbered 2 of 4 breaks the
  // set, as would 4 of 3.
  if (count == 0 || sequence == 0 || sequence > count || (count_ != 0 && count != count_)) {
    broken_ = true;
    return;
  }
  if (count_ == 0) {
    count_ = count;
    chunks_.resize(static_cast<std::size_t>(count));
  }
  std::vector<std::uint8_t>& chunk = chunks_[static_cast<std::size_t>(sequence - 1)];
  // An empty slot means "not seen yet", so a filled one reveals a repeated number. That is also
  // why a chunk without data counts as broken below.
  if (!chunk.empty()) {
    broken_ = true;
    return;
  }
  chunk.assign(payload.begin() + kIccChunkHeaderSize + 2, payload.end());
  if (chunk.empty()) broken_ = true;
}

std::vector<std::uint8_t> IccChunks::Profile() const {
  std::vector<std::uint8_t> profile;
  if (broken_ || count_ == 0) return profile;
  for (const auto& chunk : chunks_) {
    // A slot still empty is a chunk that never arrived; the part joined so far is dropped.
    if (chunk.empty()) return {};
    profile.insert(profile.end(), chunk.begin(), chunk.end());
  }
  return profile;
}

int ExifOrientation(std::span<const std::uint8_t> exif_payload) {
  ExifHandle exif(exif_payload);
  if (!exif.data) return 1;
  ExifEntry* entry = exif_content_get_entry(exif.data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  // The format and size are checked before two bytes are read as a short.
  if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data ||
      entry->size < 2) {
    return 1;
  }
  const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif.data));
  return value >= 1 && value <= 8 ? value : 1;
}

std::vector<std::uint8_t> ExifForOutput(std::span<const std::uint8_t> exif_payload,
                                        bool keep_gps) {
  ExifHandle exif(exif_payload);
  if (!exif.data) return {};
  if (ExifEntry* entry =
          exif_content_get_entry(exif.data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
      entry && entry->format == EXIF_FORMAT_SHORT && entry->data && entry->size >= 2) {
    // Written in the packet's own byte order, over the existing value; a packet without an
    // orientation gains none.
    exif_set_short(entry->data, exif_data_get_byte_order(exif.data), 1);
  }
  if (!keep_gps) {
    // Entries are removed from the end until the count reaches zero, so none has to be moved.
    ExifContent* gps = exif.data->ifd[EXIF_IFD_GPS];
    while (gps && gps->count > 0) exif_content_remove_entry(gps, gps->entries[gps->count - 1]);
  }
  unsigned char* saved = nullptr;
  unsigned int size = 0;
  exif_data_save_data(exif.data, &saved, &size);
  std::vector<std::uint8_t> out;
  // The segment's length field counts its own two bytes, which leaves at most 65533 for the
  // payload. A result of only the header is dropped too.
  if (saved && size > kExifHeaderSize && size <= 0xFFFF - 2) out.assign(saved, saved + size);
  // libexif allocated this buffer, and freeing null is harmless if saving failed.
  std::free(saved);
  if (!IsExifPayload(out)) out.clear();
  return out;
}

}  // namespace zentrik
