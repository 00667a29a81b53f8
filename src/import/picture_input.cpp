#include "import/picture_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "import/report_error.h"
#include "import/rgb_picture.h"

namespace zentrik {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

}  // namespace

std::string FileSizeRefusal(std::int64_t max_file_megabytes, std::int64_t bytes, bool at_least) {
  return "File too large: " + std::string(at_least ? "more than " : "") + std::to_string(bytes) +
         " bytes (limit " + std::to_string(max_file_megabytes) + " megabytes)";
}

PictureInput::PictureInput(int descriptor, bool owned, std::string name,
                           const ImportContext& context, std::int64_t max_file_megabytes,
                           std::int64_t file_size)
    : descriptor_(descriptor),
      owned_(owned),
      name_(std::move(name)),
      context_(context),
      max_file_megabytes_(max_file_megabytes),
      file_size_(file_size) {}

PictureInput::PictureInput(PictureInput&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      owned_(std::exchange(other.owned_, false)),
      name_(std::move(other.name_)),
      context_(std::move(other.context_)),
      max_file_megabytes_(other.max_file_megabytes_),
      file_size_(other.file_size_),
      at_end_(other.at_end_),
      bytes_(std::move(other.bytes_)),
      size_(other.size_) {}

PictureInput::~PictureInput() {
  if (owned_ && descriptor_ >= 0) ::close(descriptor_);
}

PictureInput PictureInput::OpenFile(const std::string& path, ImageFileType type,
                                    const ImportContext& context, std::int64_t max_file_megabytes) {
  // Only plain files: a folder has no bytes to give, and a pipe or device would
  // block or never end. The check is made on what was opened.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) throw CannotOpenFile(path, std::strerror(errno));
  struct stat status {};
  const bool stated = ::fstat(descriptor, &status) == 0;
  if (!stated || !S_ISREG(status.st_mode)) {
    const std::string reason = !stated                   ? std::strerror(errno)
                               : S_ISDIR(status.st_mode) ? std::strerror(EISDIR)
                                                         : "Not a regular file";
    ::close(descriptor);
    throw CannotOpenFile(path, reason);
  }
  // A regular file does not block; its reads need no flag.
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  PictureInput input(descriptor, true, path, context, max_file_megabytes, status.st_size);
  if (input.file_size_ > max_file_megabytes * kBytesPerMegabyte) {
    RaiseImportError(context, FileSizeRefusal(max_file_megabytes, input.file_size_, false));
  }
  input.ReadHead(type);
  return input;
}

PictureInput PictureInput::OpenDescriptor(int descriptor, const std::string& name,
                                          ImageFileType type, const ImportContext& context,
                                          std::int64_t max_file_megabytes) {
  // A regular file given as the stream (standard input redirected from it) tells
  // its size: what is left of it from the position it is at.
  std::int64_t file_size = -1;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    const off_t at = ::lseek(descriptor, 0, SEEK_CUR);
    if (at >= 0 && at <= status.st_size) file_size = status.st_size - at;
  }
  PictureInput input(descriptor, false, name, context, max_file_megabytes, file_size);
  if (file_size > max_file_megabytes * kBytesPerMegabyte) {
    RaiseImportError(context, FileSizeRefusal(max_file_megabytes, file_size, false));
  }
  input.ReadHead(type);
  return input;
}

std::size_t PictureInput::ReadSome(std::size_t n) {
  const std::size_t start = bytes_.size();
  bytes_.resize(start + n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(descriptor_, bytes_.data() + start + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      bytes_.resize(start + got);
      throw StreamError("Cannot read file \"" + name_ + "\"");
    }
    if (r == 0) {
      at_end_ = true;
      break;
    }
    got += static_cast<std::size_t>(r);
  }
  bytes_.resize(start + got);
  return got;
}

void PictureInput::ReadHead(ImageFileType type) {
  std::size_t head = kProbeBytes;
  if (file_size_ >= 0) head = static_cast<std::size_t>(std::min<std::int64_t>(file_size_, head));
  ReadSome(head);
  size_ = ProbePictureSize(bytes_, type);
  // The readers' own check, in their words.
  if (size_) CheckPictureSize(context_, size_->width, size_->height);
  if (file_size_ < 0 && static_cast<std::int64_t>(bytes_.size()) >
                            max_file_megabytes_ * kBytesPerMegabyte) {
    RaiseImportError(context_, FileSizeRefusal(max_file_megabytes_,
                                               max_file_megabytes_ * kBytesPerMegabyte, true));
  }
}

StreamPtr PictureInput::ReadAll() {
  const std::int64_t limit = max_file_megabytes_ * kBytesPerMegabyte;
  if (file_size_ >= 0) {
    // The size it had when opened: a file that shrinks meanwhile cannot be read.
    const auto size = static_cast<std::size_t>(file_size_);
    bytes_.reserve(size);
    if (bytes_.size() < size) ReadSome(size - bytes_.size());
    if (bytes_.size() < size) throw StreamError("Cannot read file \"" + name_ + "\"");
  } else {
    // In chunks, joined once the end is known: the stream never needs room for
    // more than its bytes and one chunk.
    std::vector<std::vector<std::uint8_t>> chunks;
    std::int64_t total = static_cast<std::int64_t>(bytes_.size());
    chunks.push_back(std::move(bytes_));
    while (!at_end_ && total <= limit) {
      bytes_ = {};
      // One byte past the limit tells a stream that passes it.
      total += static_cast<std::int64_t>(
          ReadSome(static_cast<std::size_t>(std::min<std::int64_t>(limit + 1 - total, kChunkBytes))));
      chunks.push_back(std::move(bytes_));
    }
    bytes_ = {};
    if (total > limit) {
      chunks.clear();
      RaiseImportError(context_, FileSizeRefusal(max_file_megabytes_, limit, true));
    }
    bytes_.reserve(static_cast<std::size_t>(total));
    for (std::vector<std::uint8_t>& chunk : chunks) {
      bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
      chunk = {};
    }
  }
  if (owned_) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  return std::make_unique<MemoryStream>(std::move(bytes_));
}

StreamPtr LoadPictureFile(const std::string& path, ImageFileType type, const ImportContext& context,
                          std::int64_t max_file_megabytes) {
  return PictureInput::OpenFile(path, type, context, max_file_megabytes).ReadAll();
}

}  // namespace zentrik
