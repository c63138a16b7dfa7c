/*
 * Replaces a file inside an open directory by writing a fresh hidden temporary file, syncing it
 * and renaming it over the target, so readers see either the old content or the whole new content.
 * Errors come back as text, and an empty string means success. TempFile closes and removes the
 * temporary file on every early return.
 */
#include "core/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/secret_token.hpp"

namespace vellam {
namespace {

// Closes and removes the temporary file unless it was handed over.
struct TempFile {
  int dirFd;
  std::string name;
  int fd = -1;
  // Set only after the rename, once the temporary name has become the target.
  bool keep = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !name.empty()) ::unlinkat(dirFd, name.c_str(), 0);
  }
};

std::string writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  // Loops because write may accept fewer bytes than asked; EINTR just retries.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemErrorText(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

std::string systemErrorText(int code) { return std::generic_category().message(code); }

std::string writeFileAtomically(int dirFd, const std::string& name, std::string_view bytes) {
  TempFile temp{dirFd, {}};
  // Up to eight random names are tried. EEXIST moves on to the next name; any other error stops at
  // once.
  for (int attempt = 0; attempt < 8 && temp.fd < 0; ++attempt) {
    temp.name = ".vellam-" + makeSecretToken().substr(0, 12) + ".part";
    // O_EXCL makes sure the file is new and O_NOFOLLOW refuses a link at that name; mode 0666 is
    // narrowed by the umask.
    temp.fd = ::openat(dirFd, temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (temp.fd < 0 && errno != EEXIST) {
      const int code = errno;
      // The name is cleared so the destructor does not unlink a file this call did not create.
      temp.name.clear();
      return systemErrorText(code);
    }
  }
  if (temp.fd < 0) {
    temp.name.clear();
    return "无法创建临时文件";
  }
  if (std::string error = writeAll(temp.fd, bytes); !error.empty()) return error;
  struct stat existing {};
  // An existing regular target passes its permission bits to the replacement. A link or a missing
  // target leaves the new file with its default mode.
  if (::fstatat(dirFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode)) {
    ::fchmod(temp.fd, existing.st_mode & 07777);
  }
  if (::fsync(temp.fd) != 0) return systemErrorText(errno);
  const int fd = temp.fd;
  // The descriptor is taken from the guard before closing, so a failed close is not followed by a
  // second close in the destructor.
  temp.fd = -1;
  if (::close(fd) != 0) return systemErrorText(errno);
  // renameat replaces the target in one step. If it fails, keep stays false and the guard removes
  // the temporary file.
  if (::renameat(dirFd, temp.name.c_str(), dirFd, name.c_str()) != 0) return systemErrorText(errno);
  temp.keep = true;
  return {};
}

}  // namespace vellam
