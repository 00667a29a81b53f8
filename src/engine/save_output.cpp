#include "engine/save_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/output_encoder.h"
#include "engine/picture_state.h"

namespace zentrik {
namespace {

[[noreturn]] void ThrowCreateError(const std::string& file_name, int error) {
  throw StreamError("Cannot create file \"" + file_name + "\". " + std::strerror(error));
}

struct BusyCursor {
  explicit BusyCursor(Shell* shell) : shell(shell) {
    if (shell) shell->ShowBusyCursor();
  }
  ~BusyCursor() {
    if (shell) shell->RestoreCursor();
  }
  Shell* shell;
};

// Clears NoRequantize and drops the transcode's streams however the save ends.
struct ProgressiveScope {
  explicit ProgressiveScope(PictureState& state) : state(state) {}
  ~ProgressiveScope() {
    state.NoRequantize = false;
    state.InputStream.reset();
    state.SaveStream.reset();
  }
  PictureState& state;
};

mode_t NewFileMode(const std::string& file_name) {
  struct stat existing;
  if (::stat(file_name.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The file a save really writes: a link is followed to the file it names, so the
// rename replaces that file and the link stays a link, as writing through it would.
std::filesystem::path FollowLinks(const std::string& file_name) {
  std::filesystem::path path(file_name);
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    const std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    if (ec) ThrowCreateError(file_name, ec.value());
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  ThrowCreateError(file_name, ELOOP);
}

}  // namespace

void WriteFileAtomically(const std::string& file_name, const MemoryStream& stream) {
  const std::filesystem::path target = FollowLinks(file_name);
  // Renaming needs only the folder's permission; a file the user may not write
  // must stay as it is, as it would if it were opened for writing.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
    ThrowCreateError(file_name, errno);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) ThrowCreateError(file_name, errno);
  const std::uint8_t* data = stream.Data();
  std::int64_t left = stream.Size();
  int error = 0;
  while (left > 0 && error == 0) {
    const ssize_t written = ::write(fd, data, static_cast<std::size_t>(left));
    if (written < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    data += written;
    left -= written;
  }
  if (error == 0 && ::fchmod(fd, NewFileMode(target)) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp.data(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.data());
    ThrowCreateError(file_name, error);
  }
}

void SaveOutput(PictureState& state, const std::string& file_name, bool progressive) {
  BusyCursor cursor(state.shell);
  // Only a finished pass leaves an output; an empty stream is never one.
  if (!state.WorkStream || state.WorkStream->Size() == 0)
    throw StreamError("No compressed picture to save");
  if (progressive) {
    ProgressiveScope scope(state);
    state.InputStream = std::make_unique<MemoryStream>(state.WorkStream->Bytes());
    state.InputStream->Seek(0);
    ReplaceStream(state.SaveStream);
    state.NoRequantize = true;
    EncodeProgressive(state);
    state.NoRequantize = false;
    state.InputStream.reset();
    state.SaveStream->Seek(0);
    WriteFileAtomically(file_name, *state.SaveStream);
    return;
  }
  state.WorkStream->Seek(0);
  WriteFileAtomically(file_name, *state.WorkStream);
}

}  // namespace zentrik
