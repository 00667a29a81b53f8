#include "engine/save_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "engine/output_encoder.h"
#include "engine/output_markers.h"
#include "engine/picture_state.h"

namespace zentrik {
namespace {

[[noreturn]] void ThrowCreateError(const std::string& file_name, int error) {
  throw StreamError("Cannot create file \"" + file_name + "\". " + std::strerror(error));
}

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
// An empty path (with error set) when the links cannot be read.
std::filesystem::path FollowLinks(const std::string& file_name, int& error) {
  std::filesystem::path path(file_name);
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    const std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    if (ec) {
      error = ec.value();
      return {};
    }
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  error = ELOOP;
  return {};
}

std::filesystem::path FollowLinks(const std::string& file_name) {
  int error = 0;
  std::filesystem::path path = FollowLinks(file_name, error);
  if (error != 0) ThrowCreateError(file_name, error);
  return path;
}

const char* KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// A save only ever replaces a regular file: a device, pipe, socket or folder of
// that name is left as it is.
void RefuseSpecialFile(const std::string& file_name, const std::filesystem::path& target) {
  struct stat existing;
  if (::stat(target.c_str(), &existing) != 0 || S_ISREG(existing.st_mode)) return;
  throw StreamError("Cannot create file \"" + file_name + "\". It is not a regular file but " +
                    KindOfFile(existing.st_mode));
}

// The temporary files of the saves in flight, for the signal handlers: fixed
// buffers and flags are all a handler may read, one slot per save, so that saves
// running at once on several threads are all covered. A name is recorded before
// its file is created and dropped after it is renamed, so there is no moment at
// which the file exists unrecorded (unless every slot is taken).
constexpr int kTempSlots = 256;
constexpr int kSlotFree = 0, kSlotFilling = 1, kSlotRecorded = 2;
char g_temp_names[kTempSlots][4096];
std::atomic<int> g_temp_slots[kTempSlots];
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RemoveTempFileAndRaise(int signal_number) {
  for (int slot = 0; slot < kTempSlots; ++slot) {
    if (g_temp_slots[slot].load() == kSlotRecorded) ::unlink(g_temp_names[slot]);
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal_number, &standard, nullptr);
  ::raise(signal_number);
}

// The slot now holding name, or -1 when it is too long or every slot is taken.
int RecordTempName(const std::string& name) {
  if (name.size() >= sizeof g_temp_names[0]) return -1;
  for (int slot = 0; slot < kTempSlots; ++slot) {
    int expected = kSlotFree;
    if (!g_temp_slots[slot].compare_exchange_strong(expected, kSlotFilling)) continue;
    std::memcpy(g_temp_names[slot], name.c_str(), name.size() + 1);
    g_temp_slots[slot].store(kSlotRecorded);
    return slot;
  }
  return -1;
}

void DropTempName(int& slot) {
  if (slot >= 0) g_temp_slots[slot].store(kSlotFree);
  slot = -1;
}

std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator(std::random_device{}() ^
                                         (std::uint64_t(::getpid()) << 32));
  std::string suffix(6, 'X');
  for (char& c : suffix) c = kLetters[generator() % (sizeof kLetters - 1)];
  return suffix;
}

// A new file "<prefix>XXXXXX" (the X random), removed again however the save
// ends unless it was renamed onto the target.
class TempFile {
 public:
  explicit TempFile(const std::string& prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      name_ = prefix + RandomSuffix();
      slot_ = RecordTempName(name_);
      fd_ = ::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        owned_ = true;
        return;
      }
      error_ = errno;
      DropTempName(slot_);
      if (error_ != EEXIST) return;
    }
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (owned_ && !renamed_) ::unlink(name_.c_str());
    DropTempName(slot_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  int error() const { return error_; }  // why the file could not be created
  // Closes the file; 0 or the error.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }
  // 0 or the error; after success the file is the target's.
  int RenameTo(const std::filesystem::path& target) {
    if (std::rename(name_.c_str(), target.c_str()) != 0) return errno;
    renamed_ = true;
    DropTempName(slot_);
    return 0;
  }

 private:
  std::string name_;
  int fd_ = -1;
  int error_ = 0;
  bool owned_ = false;  // this save created the file
  bool renamed_ = false;
  int slot_ = -1;  // where the signal handlers find the name
};

// Transcodes WorkStream into its progressive form in SaveStream and hands it to use.
template <typename Use>
void WithProgressiveOutput(PictureState& state, Use&& use) {
  ProgressiveScope scope(state);
  state.InputStream = std::make_unique<MemoryStream>(state.WorkStream->Bytes());
  state.InputStream->Seek(0);
  ReplaceStream(state.SaveStream);
  state.NoRequantize = true;
  EncodeProgressive(state);
  // The transcode copies no markers: the output's own go in again.
  InsertMarkerSegments(*state.SaveStream, OutputMarkerSegments(state, *state.SaveStream));
  state.NoRequantize = false;
  state.InputStream.reset();
  state.SaveStream->Seek(0);
  use(*state.SaveStream);
}

}  // namespace

std::int64_t ProgressiveOutputSize(PictureState& state) {
  if (!state.WorkStream || state.WorkStream->Size() == 0) return 0;
  std::int64_t size = 0;
  WithProgressiveOutput(state, [&](const MemoryStream& output) { size = output.Size(); });
  return size;
}

void SaveLosslessCopy(PictureState& state, const MemoryStream& source, const std::string& file_name,
                      bool progressive) {
  ProgressiveScope scope(state);
  state.InputStream = std::make_unique<MemoryStream>(source.Bytes());
  state.InputStream->Seek(0);
  ReplaceStream(state.SaveStream);
  EncodeLosslessCopy(state, progressive);
  InsertMarkerSegments(*state.SaveStream, OutputMarkerSegments(state, *state.SaveStream));
  state.InputStream.reset();
  state.SaveStream->Seek(0);
  WriteFileAtomically(file_name, *state.SaveStream);
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  if (exists != other.exists) return false;
  return exists ? device == other.device && inode == other.inode : path == other.path;
}

FileIdentity IdentityOf(const std::string& file_name) {
  FileIdentity identity;
  int error = 0;
  std::filesystem::path path = FollowLinks(file_name, error);
  if (error != 0) path = file_name;
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0) {
    identity.exists = true;
    identity.device = existing.st_dev;
    identity.inode = existing.st_ino;
  }
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(full, ec);
  identity.path = (ec ? full.lexically_normal() : resolved).string();
  return identity;
}

void RemoveSaveTempFileOnSignals() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // An ignored signal stays ignored (nohup), and a handler of someone else's
    // stays in place.
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTempFileAndRaise;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

void WriteFileAtomically(const std::string& file_name, const MemoryStream& stream) {
  const std::filesystem::path target = FollowLinks(file_name);
  RefuseSpecialFile(file_name, target);
  // Renaming needs only the folder's permission; a file the user may not write
  // must stay as it is, as it would if it were opened for writing.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
    ThrowCreateError(file_name, errno);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  TempFile temp((folder / ("." + target.filename().string() + ".")).string());
  if (temp.fd() < 0) ThrowCreateError(file_name, temp.error());
  const std::uint8_t* data = stream.Data();
  std::int64_t left = stream.Size();
  int error = 0;
  while (left > 0 && error == 0) {
    const ssize_t written = ::write(temp.fd(), data, static_cast<std::size_t>(left));
    if (written < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    data += written;
    left -= written;
  }
  if (error == 0 && ::fchmod(temp.fd(), NewFileMode(target)) != 0) error = errno;
  if (error == 0 && ::fsync(temp.fd()) != 0) error = errno;
  const int close_error = temp.Close();
  if (error == 0) error = close_error;
  if (error != 0) ThrowCreateError(file_name, error);
  // Something other than a file may have taken the name while the bytes went out.
  RefuseSpecialFile(file_name, target);
  error = temp.RenameTo(target);
  if (error != 0) ThrowCreateError(file_name, error);
}

void EmitOutput(PictureState& state, bool progressive,
                const std::function<void(const MemoryStream&)>& write) {
  // Only a finished pass leaves an output; an empty stream is never one.
  if (!state.WorkStream || state.WorkStream->Size() == 0)
    throw StreamError("No compressed picture to save");
  if (progressive) {
    WithProgressiveOutput(state, write);
    return;
  }
  state.WorkStream->Seek(0);
  write(*state.WorkStream);
}

void SaveOutput(PictureState& state, const std::string& file_name, bool progressive) {
  EmitOutput(state, progressive,
             [&](const MemoryStream& stream) { WriteFileAtomically(file_name, stream); });
}

}  // namespace zentrik
