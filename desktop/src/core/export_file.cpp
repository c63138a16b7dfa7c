/*
 * Turns a requested export name into one file-name segment and checks it against the kind's
 * default and accepted endings. It then decodes the Base64 payload and writes it through
 * writeFileAtomically, relative to a descriptor of the chosen folder. The name and decoding checks
 * both finish before the folder is opened, so a refused request touches nothing on disk.
 */
#include "core/export_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "core/base64.hpp"
#include "core/atomic_write.hpp"
#include "core/utf8_text.hpp"

namespace fs = std::filesystem;

namespace vellam::export_project {
namespace {

bool isReserved(unsigned char c) {
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
    default: return c < 0x20 || c == 0x7F;
  }
}

// Works on UTF-8 bytes: reserved ASCII bytes become '_', and each two-byte U+0080..U+009F sequence
// (0xC2 then 0x80..0x9F) becomes one '_', while other characters pass through. Trimming follows,
// so " a:b " becomes "a_b".
std::string cleanName(std::string_view requested) {
  std::string cleaned;
  cleaned.reserve(requested.size());
  for (std::size_t i = 0; i < requested.size(); ++i) {
    const auto c = static_cast<unsigned char>(requested[i]);
    const auto next = i + 1 < requested.size() ? static_cast<unsigned char>(requested[i + 1]) : 0;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F
      cleaned += '_';
      ++i;
    } else {
      cleaned += isReserved(c) ? '_' : static_cast<char>(c);
    }
  }
  std::string name = trimSpace(cleaned);
  // An empty return lets each caller pick its own default.
  if (name == "." || name == "..") return {};
  return name;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const auto c = static_cast<unsigned char>(tail[i]);
    // Only the name side is lowered, so endings must be given in lower case; e.g. "Draft.TXT"
    // matches ".txt".
    if (std::tolower(c) != static_cast<unsigned char>(ending[i])) return false;
  }
  return true;
}

}  // namespace

const ExportKind& projectFileKind() {
  static const ExportKind kind{kDefaultFileName, {}, "保存项目文件失败："};
  return kind;
}

const ExportKind& chapterTextKind() {
  static const ExportKind kind{{}, {".txt", ".zip"}, "保存正文失败："};
  return kind;
}

const ExportKind& bookKind() {
  static const ExportKind kind{{}, {".docx", ".epub", ".pdf", ".txt"}, "保存整书失败："};
  return kind;
}

std::string safeFileName(std::string_view requested) {
  std::string name = cleanName(requested);
  return name.empty() ? std::string(kDefaultFileName) : name;
}

NameResult exportFileName(std::string_view requested, const ExportKind& kind) {
  std::string name = cleanName(requested);
  if (name.empty()) name = kind.defaultName;
  // With no default name, as for chapter text, an empty, blank, "." or ".." request is refused
  // here.
  if (name.empty()) return {{}, "导出文件名无效"};
  if (!kind.extensions.empty()) {
    bool accepted = false;
    for (const auto ending : kind.extensions) {
      // the ending alone ("  .txt") is no name
      accepted = accepted || (name.size() > ending.size() && endsWithIgnoringCase(name, ending));
    }
    if (!accepted) {
      // ".txt 或 .zip", ".docx、.epub、.pdf 或 .txt"
      std::string endings;
      for (std::size_t i = 0; i < kind.extensions.size(); ++i) {
        if (i > 0) endings += i + 1 == kind.extensions.size() ? " 或 " : "、";
        endings += kind.extensions[i];
      }
      return {{}, "导出文件名无效：只能保存 " + endings + " 文件"};
    }
  }
  return {std::move(name), {}};
}

WriteResult saveExport(const fs::path& folder, std::string_view fileName, std::string_view dataBase64,
                       const ExportKind& kind) {
  const NameResult name = exportFileName(fileName, kind);
  if (!name.ok()) return {{}, name.error};
  const Base64Decoded decoded = base64Decode(dataBase64);
  if (!decoded.ok()) return {{}, decoded.error};

  const fs::path target = folder / name.name;
  const auto fail = [&kind](const std::string& why) { return WriteResult{{}, std::string(kind.failurePrefix) + why}; };
  // The folder is opened as a directory descriptor so the write resolves the name relative to it;
  // O_CLOEXEC keeps it out of child processes, and it is closed whether or not the write succeeds.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return fail(systemErrorText(errno));
  const std::string error = writeFileAtomically(dirFd, name.name, std::string_view(
      reinterpret_cast<const char*>(decoded.bytes.data()), decoded.bytes.size()));
  ::close(dirFd);
  if (!error.empty()) return fail(error);
  return {target, {}};
}

}  // namespace vellam::export_project
