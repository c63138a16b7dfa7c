/*
 * Writes an exported project atomically. The base64 data is decoded, written to a randomly named
 * hidden temporary file in the target folder, synced to disk, and renamed over the sanitised
 * target name. TempFile owns the temporary descriptor and path, so every early return closes and
 * unlinks it; only a successful rename marks it kept. Failures come back as WriteResult error
 * text.
 */
#include "export_project/export_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "lib/base64.hpp"
#include "lib/secret_token.hpp"
#include "lib/utf8_text.hpp"

namespace fs = std::filesystem;

namespace vellam::export_project {
namespace {

// Bytes that become '_' in file names: both path separators, the other listed punctuation, C0
// controls and DEL.
bool is_reserved(unsigned char c) {
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
    default: return c < 0x20 || c == 0x7F;
  }
}

std::string system_error_text(int code) { return std::generic_category().message(code); }

// Closes and removes the temporary file unless it was handed over.
struct TempFile {
  fs::path path;
  int fd = -1;
  bool keep = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

// Loops because write may store fewer bytes than asked. EINTR retries, any other error returns its
// text, and empty text means success.
std::string write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error_text(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

std::string safe_file_name(std::string_view requested) {
  std::string cleaned;
  cleaned.reserve(requested.size());
  for (std::size_t i = 0; i < requested.size(); ++i) {
    const auto c = static_cast<unsigned char>(requested[i]);
    const auto next = i + 1 < requested.size() ? static_cast<unsigned char>(requested[i + 1]) : 0;
    // C1 control characters are the two-byte UTF-8 sequences C2 80 to C2 9F; both bytes become a
    // single '_'.
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F
      cleaned += '_';
      ++i;
    } else {
      cleaned += is_reserved(c) ? '_' : static_cast<char>(c);
    }
  }
  // Trimming happens after replacement. An empty, "." or ".." result falls back to the default
  // name, so the target never names the folder itself or its parent.
  std::string name = trim_space(cleaned);
  if (name.empty() || name == "." || name == "..") return std::string(kDefaultFileName);
  return name;
}

WriteResult save_export(const fs::path& folder, std::string_view file_name, std::string_view data_base64) {
  const Base64Decoded decoded = base64_decode(data_base64);
  if (!decoded.ok()) return {{}, decoded.error};

  const fs::path target = folder / safe_file_name(file_name);
  const auto fail = [](const std::string& why) { return WriteResult{{}, "保存项目文件失败：" + why}; };

  TempFile temp;
  // O_EXCL makes an attempt fail rather than reuse an existing file. Up to 8 random names are
  // tried on EEXIST; any other error ends the loop at once.
  for (int attempt = 0; attempt < 8 && temp.fd < 0; ++attempt) {
    temp.path = folder / (".vellam-export-" + make_secret_token().substr(0, 12) + ".part");
    temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temp.fd < 0 && errno != EEXIST) {
      const int code = errno;
      // Clearing the path stops TempFile's destructor from unlinking a file this call did not
      // create.
      temp.path.clear();
      return fail(system_error_text(code));
    }
  }
  if (temp.fd < 0) {
    temp.path.clear();
    return fail("无法创建临时文件");
  }

  if (std::string error = write_all(temp.fd, decoded.bytes); !error.empty()) return fail(error);
  // Only an existing regular file's mode is copied. Otherwise the temporary file keeps the mode it
  // was opened with (0666 less the umask).
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ::fchmod(temp.fd, existing.st_mode & 07777);  // keep the permissions of the file replaced
  }
  // Syncing before the rename means the file that appears under the target name already has its
  // data on disk.
  if (::fsync(temp.fd) != 0) return fail(system_error_text(errno));
  const int fd = temp.fd;
  // The descriptor is taken from TempFile before closing, so a failed close is never followed by a
  // second close in the destructor.
  temp.fd = -1;
  if (::close(fd) != 0) return fail(system_error_text(errno));
  if (::rename(temp.path.c_str(), target.c_str()) != 0) return fail(system_error_text(errno));
  // After the rename the temporary path no longer exists, so the destructor must not unlink it.
  temp.keep = true;
  return {target, {}};
}

}  // namespace vellam::export_project
