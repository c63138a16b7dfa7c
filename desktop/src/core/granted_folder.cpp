/*
 * Performs stat, read, write and remove on a path relative to a granted root. Every call starts
 * with openParent, which splits and checks the path, opens the root, and steps through each folder
 * segment with openat and O_NOFOLLOW, optionally creating missing folders. This leaves a
 * descriptor for the last folder and the final name. The operations then act on that name relative
 * to the descriptor, using flags that never follow a link. Fd owns each descriptor and closes it
 * on reassignment or scope exit, so every early return releases what was opened.
 */
#include "core/granted_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/atomic_write.hpp"
#include "core/name_segments.hpp"

namespace fs = std::filesystem;

namespace vellam::granted_folder {
namespace {

// Move-only owner of one descriptor; -1 means none.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    // The self-check keeps a self-move from closing the descriptor it would then keep.
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

std::string openError(int code) {
  // O_NOFOLLOW on a link gives ELOOP, and a file where a folder is expected gives ENOTDIR; both
  // map to one refusal text.
  if (code == ELOOP || code == ENOTDIR) return "路径中包含链接或不是文件夹";
  return systemErrorText(code);
}

// The folder holding the path's last segment, opened without following links; `missing` is set
// when a folder on the way does not exist (and `create` is false).
struct Parent {
  Fd fd;
  std::string name;
  bool missing = false;
  std::string error;
};

Parent openParent(const fs::path& root, std::string_view relative, bool create) {
  Parent out;
  SegmentSplit split = splitRelativePath(relative);
  if (!split.ok()) {
    out.error = split.error;
    return out;
  }
  Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) {
    out.error = "无法打开存储文件夹：" + systemErrorText(errno);
    return out;
  }
  // Only the segments before the last one are folders. For "a/b/c.txt" this opens "a" then "b" and
  // leaves the name "c.txt"; a single-segment path uses the root itself.
  for (std::size_t i = 0; i + 1 < split.segments.size(); ++i) {
    const std::string& seg = split.segments[i];
    Fd next(::openat(dir.get(), seg.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok() && errno == ENOENT && create) {
      // EEXIST is tolerated because the folder may appear between the failed open and mkdirat; the
      // reopen below decides either way.
      if (::mkdirat(dir.get(), seg.c_str(), 0777) != 0 && errno != EEXIST) {
        out.error = systemErrorText(errno);
        return out;
      }
      // The reopen also uses O_NOFOLLOW, so a link created under that name in the meantime is
      // still refused.
      next = Fd(::openat(dir.get(), seg.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!next.ok()) {
      // Without `create`, a missing folder is not an error: callers treat it as a missing file.
      if (errno == ENOENT) out.missing = true;
      else out.error = openError(errno);
      return out;
    }
    // Move-assigning closes the folder just passed through, so at most two descriptors are open at
    // once.
    dir = std::move(next);
  }
  out.fd = std::move(dir);
  out.name = split.segments.back();
  return out;
}

Stat statAt(int dirFd, const std::string& name) {
  Stat st;
  struct stat info {};
  if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // A missing file gives exists false with no error.
    if (errno != ENOENT) st.error = systemErrorText(errno);
    return st;
  }
  if (!S_ISREG(info.st_mode)) {
    st.error = "不是普通文件";
    return st;
  }
  st.exists = true;
  st.size = static_cast<std::uint64_t>(info.st_size);
  // Seconds and nanoseconds are combined into milliseconds: 1 s and 250000000 ns give 1250.
  st.mtimeMs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  return st;
}

}  // namespace

bool usable(const fs::path& root) {
  Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Opening the root checks that it still exists as a folder; faccessat on "." then checks write
  // access to it.
  return dir.ok() && ::faccessat(dir.get(), ".", W_OK, 0) == 0;
}

Stat statFile(const fs::path& root, std::string_view relative) {
  Parent parent = openParent(root, relative, false);
  if (!parent.error.empty()) return {false, 0, 0, parent.error};
  if (parent.missing) return {};
  return statAt(parent.fd.get(), parent.name);
}

Read readFile(const fs::path& root, std::string_view relative) {
  Parent parent = openParent(root, relative, false);
  if (!parent.error.empty()) return {std::nullopt, parent.error};
  if (parent.missing) return {};
  // O_NONBLOCK keeps the open from hanging on a FIFO under that name; fstat then refuses it as not
  // a regular file.
  Fd file(::openat(parent.fd.get(), parent.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file.ok()) {
    if (errno == ENOENT) return {};
    return {std::nullopt, openError(errno)};
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return {std::nullopt, systemErrorText(errno)};
  if (!S_ISREG(info.st_mode)) return {std::nullopt, "不是普通文件"};
  // The size is checked before reading, and the loop checks again because the file can grow while
  // it is read.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxReadBytes) return {std::nullopt, "文件过大"};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(file.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {std::nullopt, systemErrorText(errno)};
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxReadBytes) return {std::nullopt, "文件过大"};
  }
  return {std::move(bytes), {}};
}

Stat writeFile(const fs::path& root, std::string_view relative, std::string_view bytes) {
  Parent parent = openParent(root, relative, true);
  if (!parent.error.empty()) return {false, 0, 0, parent.error};
  if (parent.missing) return {false, 0, 0, "无法创建文件夹"};
  struct stat info {};
  // If fstatat fails, for example because the name is new, the write goes ahead; only an existing
  // non-regular entry is refused.
  if (::fstatat(parent.fd.get(), parent.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
    return {false, 0, 0, "目标不是普通文件（链接或文件夹）"};
  }
  if (std::string error = writeFileAtomically(parent.fd.get(), parent.name, bytes); !error.empty()) {
    return {false, 0, 0, error};
  }
  // The result is a fresh stat of the written file, so `size` and `mtimeMs` describe what is now
  // on disk.
  return statAt(parent.fd.get(), parent.name);
}

std::string removeFile(const fs::path& root, std::string_view relative) {
  Parent parent = openParent(root, relative, false);
  if (!parent.error.empty()) return parent.error;
  if (parent.missing) return {};
  struct stat info {};
  // A name that has already gone counts as removed.
  if (::fstatat(parent.fd.get(), parent.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  if (S_ISDIR(info.st_mode)) return "不能删除文件夹";
  // unlinkat does not follow links, so a link under the name is removed itself, never its target.
  if (::unlinkat(parent.fd.get(), parent.name.c_str(), 0) != 0 && errno != ENOENT) return systemErrorText(errno);
  return {};
}

}  // namespace vellam::granted_folder
