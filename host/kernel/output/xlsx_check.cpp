// The check of a written workbook (see xlsx_check.hpp).
#include "output/xlsx_check.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace hostk::out::xlsx {

namespace {

// Finds out whether the XML parts of a zip archive held in memory are whole. IncompletePart
// locates the end record, walks the central directory from there and follows each XML entry to its
// local header and data. HeadAndTail reduces that data to its first and last bytes, and
// ClosesItsRoot compares the root's opening name with the closing tag. The walk stops at the first
// problem and returns it as a message.
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kHeadBytes = 512; // enough for the XML declaration and the root element's name
constexpr std::size_t kTailBytes = 256;

uint32_t Read16(const std::string& data, std::size_t at) {
    // Zip numbers are stored low byte first: the bytes 0x16 0x01 give 0x0116. The casts keep bytes
    // from 0x80 up from being sign-extended into the higher bits. The caller makes sure that both
    // bytes lie inside data.
    return static_cast<uint32_t>(static_cast<unsigned char>(data[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8U;
}

uint32_t Read32(const std::string& data, std::size_t at) {
    return Read16(data, at) | Read16(data, at + 2) << 16U;
}

//! The first and last bytes of an entry's data, inflated when compressed; false when it cannot be read.
bool HeadAndTail(std::string_view stored, uint32_t method, std::string& head, std::string& tail) {
    const auto keep = [&](const char* data, std::size_t size) {
        if (head.size() < kHeadBytes) {
            head.append(data, std::min(size, kHeadBytes - head.size()));
        }
        // The tail may grow to twice kTailBytes before it is cut back, so small pieces do not each
        // move the string. It holds at least the last kTailBytes bytes, or everything when there
        // are fewer.
        tail.append(data, size);
        if (tail.size() > 2 * kTailBytes) {
            tail.erase(0, tail.size() - kTailBytes);
        }
    };
    if (method == 0) {
        keep(stored.data(), stored.size());
        return true;
    }
    if (method != Z_DEFLATED) {
        return false;
    }
    z_stream z{};
    // The negative window size selects raw deflate, since zip entries carry no zlib header; with a
    // positive one inflate would reject the data.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        return false;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
    z.avail_in = static_cast<uInt>(stored.size());
    std::array<char, 1 << 16> out{};
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        keep(out.data(), out.size() - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) {
            break; // the data ended before the stream did
        }
    }
    inflateEnd(&z);
    // Any result but Z_OK ends the loop, and only Z_STREAM_END means that the compressed data
    // reached its own end.
    return rc == Z_STREAM_END;
}

//! True when the XML text whose first and last bytes these are closes the element it opens first.
bool ClosesItsRoot(const std::string& head, const std::string& tail) {
    std::size_t at = 0;
    while (at < head.size()) {
        at = head.find('<', at);
        if (at == std::string::npos || at + 1 >= head.size()) {
            return false;
        }
        // Passes over the XML declaration and other "<?" or "<!" markup: in "<?xml ...?><worksheet
        // ...>" the name taken is "worksheet", and the tail must then end in "</worksheet>". An
        // empty part has no name and counts as not closed.
        if (head[at + 1] != '?' && head[at + 1] != '!') {
            break;
        }
        ++at;
    }
    const std::size_t name_end = head.find_first_of(" \t\r\n/>", at + 1);
    if (name_end == std::string::npos) {
        return false;
    }
    const std::string name = head.substr(at + 1, name_end - at - 1);
    std::string_view end(tail);
    while (!end.empty() && (end.back() == '\n' || end.back() == '\r' || end.back() == ' ')) {
        end.remove_suffix(1);
    }
    return end.ends_with("</" + name + ">");
}

} // namespace

std::string IncompletePart(const std::string& data) {
    if (data.size() < kEndRecordSize) {
        return "the workbook's archive is cut short";
    }
    // The end record may be followed by an archive comment, so the search runs backwards from the
    // last place where it fits. The size test above keeps this subtraction from wrapping around.
    std::size_t end = data.size() - kEndRecordSize;
    while (end > 0 && Read32(data, end) != kEndOfDirectory) {
        --end;
    }
    if (Read32(data, end) != kEndOfDirectory) {
        return "the workbook's archive has no directory";
    }
    const uint32_t entries = Read16(data, end + 10);
    std::size_t at = Read32(data, end + 16);
    for (uint32_t e = 0; e < entries; ++e) {
        if (at + kDirectoryEntrySize > data.size() || Read32(data, at) != kDirectoryEntry) {
            return "the workbook's archive directory is cut short";
        }
        const uint32_t method = Read16(data, at + 10);
        const std::size_t packed = Read32(data, at + 20);
        const std::size_t name_size = Read16(data, at + 28);
        const std::size_t skip = name_size + Read16(data, at + 30) + Read16(data, at + 32);
        const std::size_t local = Read32(data, at + 42);
        const std::string name = data.substr(at + kDirectoryEntrySize, name_size);
        // Moves on before the name is tested, so that a skipped entry still leads to the next one.
        at += kDirectoryEntrySize + skip;
        if (!name.ends_with(".xml") && !name.ends_with(".rels")) {
            continue;
        }
        if (local + kLocalHeaderSize > data.size() || Read32(data, local) != kLocalHeader) {
            return "the part " + name + " is missing";
        }
        // The name and extra field lengths are read again from the local header, because its extra
        // field may differ in length from the directory's.
        const std::size_t start =
            local + kLocalHeaderSize + Read16(data, local + 26) + Read16(data, local + 28);
        std::string head;
        std::string tail;
        // The order matters: the range is checked before substr uses it, and HeadAndTail fills
        // head and tail before ClosesItsRoot reads them.
        if (start + packed > data.size() ||
            !HeadAndTail(std::string_view(data).substr(start, packed), method, head, tail) ||
            !ClosesItsRoot(head, tail)) {
            return "the part " + name + " is cut short";
        }
    }
    return std::string();
}

} // namespace hostk::out::xlsx
