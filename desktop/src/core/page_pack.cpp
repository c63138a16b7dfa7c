/*
 * Writes and reads a little-endian pack. A pack holds "VLPK", version 1, a file count, and an
 * index of entries: path length, path, original size, compressed size and offset. The
 * zlib-compressed file data follows, end to end. writePack compresses each file at the best level
 * and refuses duplicate paths. PagePack::open parses the index and checks each entry against the
 * data area, which it keeps as a span of the caller's buffer, so that buffer must outlive the
 * pack. read inflates one entry on request.
 */
#include "core/page_pack.hpp"

#include <zlib.h>

#include <set>
#include <stdexcept>

namespace vellam {
namespace {

constexpr std::string_view kMagic = "VLPK";
constexpr std::uint32_t kVersion = 1;

template <typename T>
void put(std::string& out, T value) {
  // The lowest byte goes first: a uint32 of 1 is written as 01 00 00 00.
  for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Reads little-endian integers and byte runs from a span; a read that needs more bytes than remain
// fails without moving the cursor.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> data) : data_(data) {}

  template <typename T>
  bool get(T& value) {
    // `pos_` never passes the span's size, so the subtraction cannot wrap.
    if (data_.size() - pos_ < sizeof(T)) return false;
    value = 0;
    // Each byte is widened to T before shifting, so shifts up to 56 bits for a uint64 are done in
    // T's width.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(data_[pos_ + i]) << (8 * i));
    pos_ += sizeof(T);
    return true;
  }
  bool bytes(std::size_t n, std::string& out) {
    if (data_.size() - pos_ < n) return false;
    out.assign(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return true;
  }
  std::size_t pos() const { return pos_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string writePack(const std::vector<PackInput>& files) {
  std::string index;
  std::string data;
  std::set<std::string> seen;
  for (const PackInput& f : files) {
    if (!seen.insert(f.path).second) throw std::invalid_argument("duplicate pack path: " + f.path);
    // compressBound gives the worst-case compressed size; the buffer is cut down to the actual
    // size after compress2.
    uLongf stored = compressBound(static_cast<uLong>(f.bytes.size()));
    std::string compressed(stored, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &stored,
                  reinterpret_cast<const Bytef*>(f.bytes.data()), static_cast<uLong>(f.bytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
      throw std::runtime_error("compression failed: " + f.path);
    }
    compressed.resize(stored);
    put<std::uint32_t>(index, static_cast<std::uint32_t>(f.path.size()));
    index += f.path;
    put<std::uint32_t>(index, static_cast<std::uint32_t>(f.bytes.size()));
    put<std::uint32_t>(index, static_cast<std::uint32_t>(compressed.size()));
    // Offsets count from the start of the data area, not from the start of the pack.
    put<std::uint64_t>(index, data.size());
    data += compressed;
  }
  std::string out(kMagic);
  put<std::uint32_t>(out, kVersion);
  put<std::uint32_t>(out, static_cast<std::uint32_t>(files.size()));
  // The header is built last because it needs the final count, and the index must come before the
  // data.
  return out + index + data;
}

std::optional<PagePack> PagePack::open(std::span<const std::uint8_t> data) {
  Cursor cursor(data);
  std::string magic;
  std::uint32_t version = 0;
  std::uint32_t count = 0;
  if (!cursor.bytes(kMagic.size(), magic) || magic != kMagic || !cursor.get(version) ||
      version != kVersion || !cursor.get(count)) {
    return std::nullopt;
  }
  PagePack pack;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t pathLen = 0;
    std::string path;
    Entry e;
    if (!cursor.get(pathLen) || !cursor.bytes(pathLen, path) || !cursor.get(e.size) || !cursor.get(e.storedSize) ||
        !cursor.get(e.offset)) {
      return std::nullopt;
    }
    pack.entries_.emplace(std::move(path), e);
  }
  // All offsets are relative to this span, which starts right after the last index entry.
  pack.dataArea_ = data.subspan(cursor.pos());
  for (const auto& [_, e] : pack.entries_) {
    // Written as two comparisons so that offset plus stored size is never computed and cannot
    // overflow.
    if (e.offset > pack.dataArea_.size() || pack.dataArea_.size() - e.offset < e.storedSize) {
      return std::nullopt;
    }
  }
  return pack;
}

std::optional<std::string> PagePack::read(std::string_view path) const {
  const auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  const Entry& e = it->second;
  std::string out(e.size, '\0');
  // uncompress must produce exactly the recorded size; corrupt data or a different length gives
  // nullopt.
  uLongf size = e.size;
  const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                            reinterpret_cast<const Bytef*>(dataArea_.data() + e.offset), e.storedSize);
  if (rc != Z_OK || size != e.size) return std::nullopt;
  return out;
}

std::vector<std::string> PagePack::paths() const {
  std::vector<std::string> out;
  for (const auto& [path, _] : entries_) out.push_back(path);
  return out;
}

}  // namespace vellam
