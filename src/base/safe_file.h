// The one way the program writes a file: the picture outputs, the bitmaps, the
// level grids and the window's settings all go through WriteFileAtomically, and
// nothing else in the program creates, truncates or renames a file (a check in the
// test suite holds every other source file to that).
//
// The bytes go to a new temporary file in the target's folder (created
// exclusively, so a planted file or link of that name is never written through),
// which is flushed to disk and then renamed over the target: a failed or
// interrupted write leaves an existing file as it was and no partial file behind.
// Only a regular file is ever replaced (or written through a link to one); a
// device, pipe, socket or folder of that name is refused and left alone, and so is
// a file its user may not write.
//
// The temporary is hidden and named after the target: "." + name + "." + six
// random letters or digits. When that would be longer than the folder allows for
// a name, the target's name in it is cut short (at a character boundary) so that
// the whole fits. Before writing, a temporary of that pattern that an earlier run
// left behind (killed by SIGKILL or a power cut) is removed: only a regular file
// of the user's, modified before this run started, of exactly the target's
// pattern in the target's folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/memory_stream.h"

namespace zentrik {

// Writes bytes as the file's whole contents. Failures throw StreamError
// "Cannot create file "<file_name>". <reason>".
void WriteFileAtomically(const std::string& file_name, std::span<const std::uint8_t> bytes);
void WriteFileAtomically(const std::string& file_name, const MemoryStream& stream);

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of the writes in
// flight before they end the program as they would have; a signal that is
// ignored or already handled is left as it is. Writes running at once on several
// threads are all covered: once such a signal arrives no thread creates another
// temporary. SIGPIPE is ignored (unless someone handles it), so that a write to a
// closed pipe fails with EPIPE, which the caller sees, instead of ending the
// program in the middle of a write.
void RemoveSaveTempFileOnSignals();

// Which file a name stands for, so that two spellings of one file (a link, "./",
// a relative name) compare equal: the device and inode of the file a write would
// replace where it exists, else the normalised absolute path with links resolved.
struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string path;
  bool operator==(const FileIdentity& other) const;
};
FileIdentity IdentityOf(const std::string& file_name);

}  // namespace zentrik
