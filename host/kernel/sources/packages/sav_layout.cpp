// The record layout of an SPSS system file (package_layout.hpp): the header, then the dictionary's
// records walked up to the one that ends it (type 999), where the data begin.
#include "sources/packages/package_layout.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace hostk::data {

// pread may give fewer bytes than asked, so the rest is asked for again from where it stopped. End
// of file before n bytes gives false, with to perhaps partly filled.
bool ReadExactly(int fd, uint64_t offset, void* to, std::size_t n) {
    auto* out = static_cast<unsigned char*>(to);
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        out += got;
        offset += static_cast<uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

namespace {

constexpr std::size_t kHeaderBytes = 176;
constexpr std::size_t kLayoutCodeAt = 64;
constexpr std::size_t kCompressionAt = 72;
constexpr std::size_t kCasesAt = 80;
// The unit of a case: a number takes one segment, a string as many as its width needs.
constexpr std::size_t kSegment = 8;
constexpr std::size_t kDocumentLine = 80;
constexpr std::size_t kVariableRecord = 28; // after the record type: type, label flag, missing count,
                                            // print and write formats, the 8-byte name
constexpr int32_t kVariable = 2;
constexpr int32_t kValueLabels = 3;
constexpr int32_t kLabelIndices = 4;
constexpr int32_t kDocument = 6;
constexpr int32_t kExtension = 7;
constexpr int32_t kDictionaryEnd = 999;
constexpr int32_t kFloatInfo = 4;        // extension subtype: system-missing, highest, lowest
constexpr int32_t kVeryLongStrings = 14; // extension subtype
constexpr int32_t kLongestString = 255;
constexpr uint32_t kZlibHeader = 24;      // offsets of the zlib header and trailer, the trailer's length
constexpr uint32_t kZlibTrailerHead = 24; // bias, zero, block size, block count
constexpr uint32_t kZlibBlockEntry = 24;
// The most bytes a dictionary record may ask to pass over (a damaged count would otherwise run far).
constexpr uint64_t kRecordLimit = uint64_t{1} << 31;

//! Reads the file's bytes one after the other, through a buffer.
class Cursor {
  public:
    // The position is the cursor's own, so two cursors can walk different parts of one file, as
    // ReadZlibBlocks does.
    Cursor(int fd, uint64_t size, uint64_t at, bool big_endian)
        : fd_(fd), size_(size), at_(at), big_endian_(big_endian) {}
    bool Bytes(void* to, std::size_t n) {
        // at_ is compared with size_ first, as the unsigned difference would wrap otherwise. The
        // position moves only after a full read, so a failed one leaves it where it was.
        if (at_ > size_ || size_ - at_ < n || !ReadExactly(fd_, at_, to, n)) {
            return false;
        }
        at_ += n;
        return true;
    }
    bool Int(int32_t& v) {
        uint32_t u = 0;
        if (!Bytes(&u, 4)) {
            return false;
        }
        // The swap is done on the unsigned value; v keeps its old value when the read fails.
        v = static_cast<int32_t>(big_endian_ ? __builtin_bswap32(u) : u);
        return true;
    }
    bool Int64(int64_t& v) {
        uint64_t u = 0;
        if (!Bytes(&u, 8)) {
            return false;
        }
        v = static_cast<int64_t>(big_endian_ ? __builtin_bswap64(u) : u);
        return true;
    }
    // Goes through Int64 so that the bytes are swapped as an integer before they are taken as a
    // double.
    bool Double(double& v) {
        int64_t i = 0;
        if (!Int64(i)) {
            return false;
        }
        v = std::bit_cast<double>(i);
        return true;
    }
    // Moves on without reading. Ending exactly at the file's end is allowed, passing it is not.
    bool Skip(uint64_t n) {
        if (n > kRecordLimit || at_ > size_ || size_ - at_ < n) {
            return false;
        }
        at_ += n;
        return true;
    }
    uint64_t At() const { return at_; }

  private:
    int fd_;
    uint64_t size_;
    uint64_t at_;
    bool big_endian_;
};

//! The zlib header and trailer that follow the dictionary of a .zsav file: the blocks, which must lie one
//! after the other from the data's start to the trailer.
bool ReadZlibBlocks(Cursor& c, int fd, uint64_t size, bool big_endian, PackageLayout& layout) {
    const uint64_t start = c.At();
    int64_t header_at = 0;
    int64_t trailer_at = 0;
    int64_t trailer_bytes = 0;
    // The header must name its own offset, and the trailer must lie within the file. trailer_at is
    // checked against size before it is subtracted from it.
    if (!c.Int64(header_at) || !c.Int64(trailer_at) || !c.Int64(trailer_bytes) ||
        static_cast<uint64_t>(header_at) != start || trailer_at < 0 || trailer_bytes < kZlibTrailerHead ||
        static_cast<uint64_t>(trailer_at) > size ||
        static_cast<uint64_t>(trailer_bytes) > size - static_cast<uint64_t>(trailer_at)) {
        return false;
    }
    // A second cursor reads the trailer at its distant offset; c stays behind the header.
    Cursor t(fd, size, static_cast<uint64_t>(trailer_at), big_endian);
    int64_t bias = 0;
    int64_t zero = 0;
    int32_t block_size = 0;
    int32_t count = 0;
    // The trailer's length must agree with its count: 3 blocks need 24 + 3 * 24 = 96 bytes. This
    // ties the loop below to a length already known to fit in the file.
    if (!t.Int64(bias) || !t.Int64(zero) || !t.Int(block_size) || !t.Int(count) || count < 0 ||
        static_cast<uint64_t>(trailer_bytes) != kZlibTrailerHead + uint64_t{kZlibBlockEntry} * count) {
        return false;
    }
    uint64_t compressed_at = start + kZlibHeader;
    for (int32_t b = 0; b < count; ++b) {
        int64_t uncompressed_offset = 0;
        int64_t compressed_offset = 0;
        int32_t uncompressed = 0;
        int32_t compressed = 0;
        // compressed_at is where the block before ended, so a gap, an overlap or a changed order
        // is refused.
        if (!t.Int64(uncompressed_offset) || !t.Int64(compressed_offset) || !t.Int(uncompressed) ||
            !t.Int(compressed) || uncompressed < 0 || compressed < 0 ||
            static_cast<uint64_t>(compressed_offset) != compressed_at) {
            return false;
        }
        layout.blocks.push_back(
            {compressed_at, static_cast<uint32_t>(compressed), static_cast<uint32_t>(uncompressed)});
        compressed_at += static_cast<uint32_t>(compressed);
    }
    // The last block must reach the trailer exactly; with no blocks, the trailer follows the
    // header at once.
    return compressed_at == static_cast<uint64_t>(trailer_at);
}

} // namespace

// Gives the layout only when the whole dictionary was understood; a record or value outside the
// forms handled here gives nullopt instead of a partial layout.
std::optional<PackageLayout> SavLayout(int fd, uint64_t size) {
    unsigned char header[kHeaderBytes];
    if (!ReadExactly(fd, 0, header, sizeof header) ||
        (std::memcmp(header, "$FL2", 4) != 0 && std::memcmp(header, "$FL3", 4) != 0)) {
        return std::nullopt;
    }
    uint32_t layout_code = 0;
    std::memcpy(&layout_code, header + kLayoutCodeAt, 4);
    PackageLayout layout;
    // The code is read in the host's order: a 2 stored big-endian comes out as 0x02000000 on a
    // little-endian host. Anything but 2 or 3 is taken as big-endian for now, and the test after
    // the header's fields refuses it if swapping does not give 2 or 3 either.
    layout.big_endian = layout_code != 2 && layout_code != 3;
    Cursor head(fd, size, kLayoutCodeAt, layout.big_endian);
    int32_t code = 0;
    int32_t compression = 0;
    int32_t cases = 0;
    head.Int(code);
    // The skips lead from 68 to 72 and from 76 to 80; the bias follows the count of cases
    // directly, at 84.
    head.Skip(kCompressionAt - kLayoutCodeAt - 4);
    head.Int(compression);
    head.Skip(kCasesAt - kCompressionAt - 4);
    head.Int(cases);
    head.Double(layout.bias);
    // A negative count of cases, which writers use for an unknown one, is refused, as rows needs a
    // real number.
    if ((code != 2 && code != 3) || cases < 0 || compression < 0 || compression > 2) {
        return std::nullopt;
    }
    layout.rows = static_cast<std::size_t>(cases);
    layout.coding = compression == 0   ? CaseCoding::Fixed
                    : compression == 1 ? CaseCoding::Bytecode
                                       : CaseCoding::Zlib;
    // The default, kept unless an extension record of subtype kFloatInfo brings another value.
    layout.system_missing = -std::numeric_limits<double>::max();

    Cursor c(fd, size, kHeaderBytes, layout.big_endian);
    std::size_t segments = 0;
    std::size_t continuation = 0; // segments still to come of the string variable before
    for (;;) {
        int32_t type = 0;
        if (!c.Int(type)) {
            return std::nullopt;
        }
        if (type == kDictionaryEnd) {
            // Four more bytes belong to the end record; they must be read for c.At() to be the
            // start of the data.
            int32_t filler = 0;
            if (!c.Int(filler)) {
                return std::nullopt;
            }
            break;
        }
        if (type == kVariable) {
            int32_t width = 0;
            int32_t has_label = 0;
            int32_t missing = 0;
            if (!c.Int(width) || !c.Int(has_label) || !c.Int(missing) || !c.Skip(kVariableRecord - 3 * 4)) {
                return std::nullopt;
            }
            // A string wider than 8 bytes has one further record of width -1 for each further
            // segment; one that no string is waiting for is refused.
            if (width == -1) {
                if (continuation == 0) {
                    return std::nullopt;
                }
                --continuation;
            } else {
                if (continuation != 0 || width < 0 || width > kLongestString) {
                    return std::nullopt;
                }
                CellLayout cell;
                cell.offset = segments * kSegment;
                cell.width = width == 0 ? kSegment : static_cast<std::size_t>(width);
                cell.type = width == 0 ? CellType::SavNumber : CellType::Text;
                layout.cells.push_back(cell);
                // Width 20 needs (20 + 7) / 8 = 3 segments, so 2 continuation records must follow;
                // width 8 needs none.
                continuation =
                    width == 0 ? 0 : (static_cast<std::size_t>(width) + kSegment - 1) / kSegment - 1;
            }
            // Continuation records count too, as they take up room in a case and move the offsets
            // of later cells.
            ++segments;
            if (has_label == 1) {
                int32_t n = 0;
                // The label is padded to a multiple of 4: a length of 5 takes 8 bytes.
                if (!c.Int(n) || n < 0 || !c.Skip((static_cast<uint64_t>(n) + 3) / 4 * 4)) {
                    return std::nullopt;
                }
            }
            // A negative count marks a range, but its size is still the number of values: -3 is
            // followed by 3 of them. Widening first keeps the negation of the smallest int32 from
            // overflowing.
            const uint64_t missing_values = static_cast<uint64_t>(missing < 0 ? -int64_t{missing} : missing);
            if (!c.Skip(missing_values * kSegment)) {
                return std::nullopt;
            }
        } else if (type == kValueLabels) {
            int32_t n = 0;
            if (!c.Int(n) || n < 0) {
                return std::nullopt;
            }
            for (int32_t i = 0; i < n; ++i) {
                unsigned char length = 0;
                // The length byte and the text together fill a multiple of 8: length 5 leaves 7
                // bytes to skip, length 8 leaves 15.
                if (!c.Skip(kSegment) || !c.Bytes(&length, 1) ||
                    !c.Skip((uint64_t{length} + 1 + kSegment - 1) / kSegment * kSegment - 1)) {
                    return std::nullopt;
                }
            }
            int32_t indices = 0;
            int32_t count = 0;
            // The record of variable indices must follow its labels directly and is consumed here,
            // so one standing alone ends in the last else and is refused.
            if (!c.Int(indices) || indices != kLabelIndices || !c.Int(count) || count < 0 ||
                !c.Skip(uint64_t{4} * static_cast<uint32_t>(count))) {
                return std::nullopt;
            }
        } else if (type == kDocument) {
            int32_t lines = 0;
            if (!c.Int(lines) || lines < 0 ||
                !c.Skip(uint64_t{kDocumentLine} * static_cast<uint32_t>(lines))) {
                return std::nullopt;
            }
        } else if (type == kExtension) {
            int32_t subtype = 0;
            int32_t item = 0;
            int32_t count = 0;
            if (!c.Int(subtype) || !c.Int(item) || !c.Int(count) || item < 0 || count < 0) {
                return std::nullopt;
            }
            // Two 32-bit factors cannot overflow 64 bits; Skip then holds the product against
            // kRecordLimit.
            const uint64_t bytes = uint64_t{static_cast<uint32_t>(item)} * static_cast<uint32_t>(count);
            if (subtype == kVeryLongStrings && bytes > 0) {
                return std::nullopt; // variables made of several: ReadStat joins them
            }
            // Only the first of the values is taken; the rest are skipped, and bytes is at least 8
            // here.
            if (subtype == kFloatInfo && item == static_cast<int32_t>(kSegment) && count >= 1) {
                if (!c.Double(layout.system_missing) || !c.Skip(bytes - kSegment)) {
                    return std::nullopt;
                }
            } else if (!c.Skip(bytes)) {
                return std::nullopt;
            }
        } else {
            // The length of an unknown record is not known, so the walk cannot go on past it.
            return std::nullopt;
        }
    }
    // The dictionary ended before a string had all its continuation records.
    if (continuation != 0) {
        return std::nullopt;
    }
    layout.data_offset = c.At();
    layout.record_bytes = segments * kSegment;
    if (layout.coding == CaseCoding::Fixed) {
        // An empty record is refused before it can divide by zero. Dividing the bytes left, rather
        // than multiplying rows, avoids an overflow with a damaged count; the cursor never passes
        // size, so the difference does not wrap.
        if (layout.record_bytes == 0 ||
            (size - layout.data_offset) / layout.record_bytes < static_cast<uint64_t>(layout.rows)) {
            return std::nullopt; // cut short: ReadStat says so
        }
    } else if (layout.coding == CaseCoding::Zlib && !ReadZlibBlocks(c, fd, size, layout.big_endian, layout)) {
        return std::nullopt;
    }
    return layout;
}

} // namespace hostk::data
