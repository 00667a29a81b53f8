// PictureInput: the bytes of a picture file brought into memory within bounds. A
// file larger than the file-size limit is refused before anything is read; the
// first bytes are read and probed (ProbePictureSize), and a picture whose header
// declares more pixels than the pixel limit is refused before the rest is read.
// Standard input (or any stream without a size) is read in chunks and refused as
// soon as it passes the file-size limit; redirected from a regular file, it is
// refused by that file's size before it is read.
//
// A refusal is thrown as ImportAbort with the context's caption, the words the
// readers use for the pixel limit; a file that cannot be opened or read throws
// StreamError ("Cannot open file \"<path>\"", as MemoryStream::LoadFromFile;
// CannotOpenFile for one that cannot be opened).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/memory_stream.h"
#include "import/import_context.h"
#include "import/picture_probe.h"

namespace zentrik {

// A file that could not be opened as a picture file: what() is the window's
// text ("Cannot open file \"<path>\""), reason says why ("No such file or
// directory", "Permission denied", "Is a directory").
class CannotOpenFile : public StreamError {
 public:
  CannotOpenFile(const std::string& path, std::string reason)
      : StreamError("Cannot open file \"" + path + "\""), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

inline constexpr std::int64_t kBytesPerMegabyte = std::int64_t{1} << 20;

// "File too large: 5000000000 bytes (limit 4096 megabytes)"; a stream of unknown
// size says "more than <limit> bytes".
std::string FileSizeRefusal(std::int64_t max_file_megabytes, std::int64_t bytes, bool at_least);

class PictureInput {
 public:
  // Opens a regular file and reads its first bytes (a folder, a device or a named
  // pipe is not opened).
  static PictureInput OpenFile(const std::string& path, ImageFileType type,
                               const ImportContext& context, std::int64_t max_file_megabytes);
  // Reads the first bytes of an open descriptor (standard input: 0), which stays
  // open and is read to its end by ReadAll; name is what messages call it.
  static PictureInput OpenDescriptor(int descriptor, const std::string& name, ImageFileType type,
                                     const ImportContext& context,
                                     std::int64_t max_file_megabytes);

  PictureInput(PictureInput&& other) noexcept;
  PictureInput& operator=(PictureInput&&) = delete;
  ~PictureInput();

  // The picture's size as its header declares it, when the first bytes tell.
  const std::optional<ProbedSize>& Size() const { return size_; }

  // Reads the rest: the whole file as a stream at position 0. Once only.
  StreamPtr ReadAll();

 private:
  PictureInput(int descriptor, bool owned, std::string name, const ImportContext& context,
               std::int64_t max_file_megabytes, std::int64_t file_size);
  void ReadHead(ImageFileType type);
  // Appends up to n bytes; fewer at the end of the file.
  std::size_t ReadSome(std::size_t n);

  int descriptor_ = -1;
  bool owned_ = false;
  std::string name_;
  ImportContext context_;
  std::int64_t max_file_megabytes_ = kDefaultMaxFileMegabytes;
  std::int64_t file_size_ = -1;  // -1: not known (a pipe)
  bool at_end_ = false;
  std::vector<std::uint8_t> bytes_;
  std::optional<ProbedSize> size_;
};

// Loads a picture file as PictureInput does, in one step.
StreamPtr LoadPictureFile(const std::string& path, ImageFileType type, const ImportContext& context,
                          std::int64_t max_file_megabytes);

}  // namespace zentrik
