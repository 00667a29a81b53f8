#include "base/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace zentrik {
namespace {

[[noreturn]] void ThrowCreateError(const std::string& file_name, int error) {
  throw StreamError("Cannot create file \"" + file_name + "\". " + std::strerror(error));
}

mode_t NewFileMode(const std::string& file_name) {
  struct stat existing;
  if (::stat(file_name.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The file a write really replaces: a link is followed to the file it names, so
// the rename replaces that file and the link stays a link, as writing through it
// would. An empty path (with error set) when the links cannot be read.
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

// A write only ever replaces a regular file: a device, pipe, socket or folder of
// that name is left as it is.
void RefuseSpecialFile(const std::string& file_name, const std::filesystem::path& target) {
  struct stat existing;
  if (::stat(target.c_str(), &existing) != 0 || S_ISREG(existing.st_mode)) return;
  throw StreamError("Cannot create file \"" + file_name + "\". It is not a regular file but " +
                    KindOfFile(existing.st_mode));
}

// The temporary files of the writes in flight, for the signal handlers: fixed
// buffers and flags are all a handler may read, one slot per write, so that
// writes running at once on several threads are all covered.
//
// A temporary is created in a create section: its name is recorded, then the file
// is opened, with the handled signals blocked on that thread. A handler first
// says that the program is ending, which no create section begun after that goes
// past, then waits for the sections in flight and only then removes every
// recorded name. So no temporary can appear after the handler has looked, and a
// handler never waits for its own thread.
constexpr int kTempSlots = 256;
constexpr int kSlotFree = 0, kSlotFilling = 1, kSlotRecorded = 2;
char g_temp_names[kTempSlots][4096];
std::atomic<int> g_temp_slots[kTempSlots];
std::atomic<bool> g_ending{false};
std::atomic<int> g_creating{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t HandledSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kHandledSignals) sigaddset(&set, signal_number);
  return set;
}

extern "C" void RemoveTempFileAndRaise(int signal_number) {
  g_ending.store(true);
  // A create section is one open call; a stuck file system must not keep the
  // program from ending, so the wait is bounded (two seconds).
  for (int waited = 0; g_creating.load() > 0 && waited < 2000; ++waited) {
    timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
  }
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

// Records name in slot and creates the file exclusively: the descriptor, or -1
// with errno set (and nothing recorded).
int CreateRecorded(const std::string& name, int& slot) {
  const sigset_t handled = HandledSignalSet();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &handled, &previous);
  g_creating.fetch_add(1);
  if (g_ending.load()) {
    // Another thread is ending the program by a signal: nothing more is created,
    // and this thread waits for the end with the signals still blocked.
    g_creating.fetch_sub(1);
    while (true) ::pause();
  }
  slot = RecordTempName(name);
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  const int error = errno;
  if (fd < 0) DropTempName(slot);
  g_creating.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return fd;
}

constexpr char kSuffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

std::string RandomSuffix() {
  thread_local std::mt19937_64 generator(std::random_device{}() ^
                                         (std::uint64_t(::getpid()) << 32));
  std::string suffix(kSuffixLength, 'X');
  for (char& c : suffix) c = kSuffixLetters[generator() % (sizeof kSuffixLetters - 1)];
  return suffix;
}

bool IsSuffixLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The longest name the folder takes.
std::size_t NameMax(const std::filesystem::path& folder) {
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

// "." + name + ".": what the temporaries of a target of that name start with,
// before the random letters. A name too long for that is cut short, never inside
// a UTF-8 character, so that the whole temporary's name fits the folder.
std::string TempNamePrefix(const std::string& name, std::size_t name_max) {
  const std::size_t room = name_max > kSuffixLength + 3 ? name_max - kSuffixLength - 2 : 1;
  std::size_t keep = name.size();
  if (keep > room) {
    keep = room;
    while (keep > 1 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  return "." + name.substr(0, keep) + ".";
}

// The stale temporaries: what an earlier run that was killed (SIGKILL, a power
// cut) left behind. The run's start is read once from the clock file times come
// from, so that a file made by this run is never older than the start.
timespec ReadRunStart() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}
const timespec g_run_start = ReadRunStart();

bool BeforeRunStart(const timespec& time) {
  return time.tv_sec < g_run_start.tv_sec ||
         (time.tv_sec == g_run_start.tv_sec && time.tv_nsec < g_run_start.tv_nsec);
}

// A regular file of the user's, modified before this run started.
bool IsStaleFile(int folder_fd, const char* name) {
  struct stat file;
  return ::fstatat(folder_fd, name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode) &&
         file.st_uid == ::geteuid() && BeforeRunStart(file.st_mtim);
}

// Shaped like a temporary of some target: "." + at least one byte + "." + the
// random letters.
bool HasTempShape(const std::string& name) {
  if (name.size() < kSuffixLength + 3 || name[0] != '.' ||
      name[name.size() - kSuffixLength - 1] != '.')
    return false;
  for (std::size_t i = name.size() - kSuffixLength; i < name.size(); ++i)
    if (!IsSuffixLetter(name[i])) return false;
  return true;
}

// Each folder is read once per run: a temporary made after the run started is
// never stale, so the stale ones of a folder are all there at the first write
// into it. Later writes only remove those of their own target.
class StaleTemporaries {
 public:
  void RemoveFor(const std::filesystem::path& folder, const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = folders_.find(folder.string());
    if (found == folders_.end()) found = folders_.emplace(folder.string(), Read(folder)).first;
    std::vector<std::string>& names = found->second;
    if (names.empty()) return;
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return;
    for (auto name = names.begin(); name != names.end();) {
      if (name->size() != prefix.size() + kSuffixLength || !name->starts_with(prefix)) {
        ++name;
        continue;
      }
      // Looked at again: the name may have been taken by something else since.
      if (IsStaleFile(folder_fd, name->c_str())) ::unlinkat(folder_fd, name->c_str(), 0);
      name = names.erase(name);
    }
    ::close(folder_fd);
  }

 private:
  static std::vector<std::string> Read(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (HasTempShape(name) && IsStaleFile(::dirfd(listing), entry->d_name))
        names.push_back(name);
    }
    ::closedir(listing);
    return names;
  }

  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> folders_;
};

StaleTemporaries& Stale() {
  static StaleTemporaries stale;
  return stale;
}

// A new file "<prefix>XXXXXX" (the X random), removed again however the write
// ends unless it was renamed onto the target.
class TempFile {
 public:
  explicit TempFile(const std::string& prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      name_ = prefix + RandomSuffix();
      fd_ = CreateRecorded(name_, slot_);
      if (fd_ >= 0) {
        owned_ = true;
        return;
      }
      error_ = errno;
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
  bool owned_ = false;  // this write created the file
  bool renamed_ = false;
  int slot_ = -1;  // where the signal handlers find the name
};

}  // namespace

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
  const sigset_t handled = HandledSignalSet();
  for (const int signal_number : kHandledSignals) {
    // An ignored signal stays ignored (nohup), and a handler of someone else's
    // stays in place.
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTempFileAndRaise;
    action.sa_mask = handled;
    ::sigaction(signal_number, &action, nullptr);
  }
  struct sigaction pipe {};
  if (::sigaction(SIGPIPE, nullptr, &pipe) == 0 && (pipe.sa_flags & SA_SIGINFO) == 0 &&
      pipe.sa_handler == SIG_DFL) {
    pipe.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &pipe, nullptr);
  }
}

void WriteFileAtomically(const std::string& file_name, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path target = FollowLinks(file_name);
  RefuseSpecialFile(file_name, target);
  // Renaming needs only the folder's permission; a file the user may not write
  // must stay as it is, as it would if it were opened for writing.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
    ThrowCreateError(file_name, errno);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string name = target.filename().string();
  const std::size_t name_max = NameMax(folder);
  if (name.size() > name_max) ThrowCreateError(file_name, ENAMETOOLONG);
  const std::string prefix = TempNamePrefix(name, name_max);
  Stale().RemoveFor(folder, prefix);
  TempFile temp((folder / prefix).string());
  if (temp.fd() < 0) ThrowCreateError(file_name, temp.error());
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  int error = 0;
  while (left > 0 && error == 0) {
    const ssize_t written = ::write(temp.fd(), data, left);
    if (written < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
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

void WriteFileAtomically(const std::string& file_name, const MemoryStream& stream) {
  WriteFileAtomically(file_name, std::span<const std::uint8_t>(
                                     stream.Data(), static_cast<std::size_t>(stream.Size())));
}

}  // namespace zentrik
