// The record layout of a Stata file (package_layout.hpp). Formats 117 to 119 give the data's place in
// their map; in formats 113 to 115 the data follow the descriptors and the expansion fields.
#include "sources/packages/dta_old.hpp"
#include "sources/packages/package_layout.hpp"

#include <cstring>
#include <string_view>

namespace hostk::data {

namespace {

using dta_old::kExpansionHeader;
// Works out where each variable's value and each case lie in a Stata file, without reading the
// cases themselves. DtaLayout picks NewLayout or OldLayout by the file's first byte; both read the
// byte order, then the counts, then the type codes, which NewCell or OldCell turn into cells.
// PlaceCells then sums the widths into offsets and a record length, which the final check of the
// case count against the file size divides by. A step that fails gives no layout rather than a
// partial one.
constexpr unsigned char kOldLongestString = 244;
// Formats 117 to 119: the map's entry of the data, the tags around the map and the data.
constexpr std::size_t kMapEntries = 14;
// The map is an array of 8-byte file positions, so entry 2 lies at its bytes 16 to 23 and entry 9
// at bytes 72 to 79.
constexpr std::size_t kMapTypes = 2;
constexpr std::size_t kMapData = 9;
constexpr std::string_view kMapTag = "<map>";
constexpr std::string_view kTypesTag = "<variable_types>";
constexpr std::string_view kDataTag = "<data>";
constexpr std::string_view kDataEndTag = "</data>";
constexpr uint16_t kNewLongestString = 2045;
constexpr std::size_t kHeadBytes = 512; // enough for the header of formats 117 to 119

uint64_t Unsigned(const unsigned char* p, std::size_t width, bool big_endian) {
    uint64_t v = 0;
    for (std::size_t k = 0; k < width; ++k) {
        // Takes the most significant byte first in either order. The bytes 2C 01 in little-endian
        // order are read as 01, then 2C, which gives 300. A width above 8 would push the top bytes
        // out.
        v = (v << 8) | p[big_endian ? k : width - 1 - k];
    }
    return v;
}

//! The cell of a type code of formats 113 to 115; false for no valid code.
bool OldCell(unsigned char code, CellLayout& cell) {
    switch (code) {
    case 251:
        cell = {0, 1, CellType::DtaByte};
        return true;
    case 252:
        cell = {0, 2, CellType::DtaInt};
        return true;
    case 253:
        cell = {0, 4, CellType::DtaLong};
        return true;
    case 254:
        cell = {0, 4, CellType::DtaFloat};
        return true;
    case 255:
        cell = {0, 8, CellType::DtaDouble};
        return true;
    default:
        // For a text the code is its width. The cell is filled even for a code that is refused,
        // such as 0 or 245, so the caller must test the result. The offset stays 0 until
        // PlaceCells.
        cell = {0, code, CellType::Text};
        return code >= 1 && code <= kOldLongestString;
    }
}

//! The cell of a type code of formats 117 to 119; false for strL and invalid codes.
bool NewCell(uint16_t code, CellLayout& cell) {
    switch (code) {
    case 65530:
        cell = {0, 1, CellType::DtaByte};
        return true;
    case 65529:
        cell = {0, 2, CellType::DtaInt};
        return true;
    case 65528:
        cell = {0, 4, CellType::DtaLong};
        return true;
    case 65527:
        cell = {0, 4, CellType::DtaFloat};
        return true;
    case 65526:
        cell = {0, 8, CellType::DtaDouble};
        return true;
    default:
        cell = {0, code, CellType::Text};
        // Codes from 2046 up to 65525 are neither a text width nor a number type, and are refused.
        return code >= 1 && code <= kNewLongestString;
    }
}

//! Gives the cells their offsets and the record its length; false for an empty record.
bool PlaceCells(PackageLayout& layout) {
    std::size_t at = 0;
    // Cells follow each other without padding: an int, a double and a 5-byte text get offsets 0, 2
    // and 10, and a record of 15 bytes.
    for (CellLayout& cell : layout.cells) {
        cell.offset = at;
        at += cell.width;
    }
    layout.record_bytes = at;
    // The callers divide by the record length, so a length of 0 must end the layout here.
    return at > 0;
}

//! The text between tag and the next '<' at or after from in head; empty when tag is not there.
std::string_view TagText(std::string_view head, std::string_view tag, std::size_t& from) {
    const std::size_t at = head.find(tag, from);
    if (at == std::string_view::npos) {
        return {};
    }
    // Moves the search past the tag, so the tags must be asked for in file order. When the tag is
    // absent, from stays where it was. The view returned runs to the end of head, so callers test
    // a length or a prefix.
    from = at + tag.size();
    return head.substr(from);
}

std::optional<PackageLayout> NewLayout(int fd, uint64_t size) {
    std::string head(std::min<uint64_t>(kHeadBytes, size), '\0');
    if (!ReadExactly(fd, 0, head.data(), head.size())) {
        return std::nullopt;
    }
    std::size_t at = 0;
    const std::string_view release = TagText(head, "<release>", at);
    if (release.size() < 3) {
        return std::nullopt;
    }
    const int version = (release[0] - '0') * 100 + (release[1] - '0') * 10 + (release[2] - '0');
    if (version < 117 || version > 119) {
        return std::nullopt;
    }
    const std::string_view order = TagText(head, "<byteorder>", at);
    PackageLayout layout;
    if (order.starts_with("MSF")) {
        layout.big_endian = true;
    } else if (!order.starts_with("LSF")) {
        return std::nullopt;
    }
    const std::string_view k = TagText(head, "<K>", at);
    // The width of the counts depends on the format: K takes 4 bytes in 119 and 2 before it, N
    // takes 8 bytes from 118 on and 4 in 117.
    const std::size_t k_width = version >= 119 ? 4 : 2;
    const std::string_view n = TagText(head, "<N>", at);
    const std::size_t n_width = version >= 118 ? 8 : 4;
    // Also catches a missing tag, whose view is empty, before the raw bytes are read.
    if (k.size() < k_width || n.size() < n_width) {
        return std::nullopt;
    }
    const auto* kb = reinterpret_cast<const unsigned char*>(k.data());
    const auto* nb = reinterpret_cast<const unsigned char*>(n.data());
    const uint64_t vars = Unsigned(kb, k_width, layout.big_endian);
    const uint64_t cases = Unsigned(nb, n_width, layout.big_endian);
    // Searching from the header's end keeps a "<map>" inside the header's own texts from matching.
    // Without "</header>" the search starts at npos and finds nothing.
    const std::size_t map_at = head.find(kMapTag, head.find("</header>"));
    if (map_at == std::string::npos || cases > (uint64_t{1} << 40)) {
        return std::nullopt;
    }
    unsigned char map[kMapEntries * 8];
    if (!ReadExactly(fd, map_at + kMapTag.size(), map, sizeof map)) {
        return std::nullopt;
    }
    // The map points at the opening tag, so the codes start behind it. data_at is left at its tag,
    // which is compared with "<data>" below before the tag's length is added.
    const uint64_t types_at = Unsigned(map + kMapTypes * 8, 8, layout.big_endian) + kTypesTag.size();
    const uint64_t data_at = Unsigned(map + kMapData * 8, 8, layout.big_endian);
    // Two bytes per variable, one 16-bit type code each.
    std::string types(2 * vars, '\0');
    std::string tag(kDataTag.size(), '\0');
    if (types_at > size || !ReadExactly(fd, types_at, types.data(), types.size()) ||
        !ReadExactly(fd, data_at, tag.data(), tag.size()) || tag != kDataTag) {
        return std::nullopt;
    }
    for (uint64_t v = 0; v < vars; ++v) {
        CellLayout cell;
        const auto code = static_cast<uint16_t>(
            Unsigned(reinterpret_cast<const unsigned char*>(types.data()) + 2 * v, 2, layout.big_endian));
        if (!NewCell(code, cell)) {
            return std::nullopt;
        }
        layout.cells.push_back(cell);
    }
    if (!PlaceCells(layout)) {
        return std::nullopt;
    }
    layout.data_offset = data_at + kDataTag.size();
    layout.utf8_texts = version >= 118;
    layout.rows = static_cast<std::size_t>(cases);
    // The division comes first: once it shows that the cases fit, their product with the record
    // length cannot overflow in the second test. With 107 bytes left and 10 cases of 10 bytes, 7
    // bytes remain, just enough for "</data>".
    if (layout.data_offset > size || (size - layout.data_offset) / layout.record_bytes < cases ||
        size - layout.data_offset - cases * layout.record_bytes < kDataEndTag.size()) {
        return std::nullopt;
    }
    std::string end(kDataEndTag.size(), '\0');
    // The end tag must stand exactly where the last case ends, so a wrong record length or case
    // count shows up here.
    if (!ReadExactly(fd, layout.data_offset + cases * layout.record_bytes, end.data(), end.size()) ||
        end != kDataEndTag) {
        return std::nullopt;
    }
    return layout;
}

std::optional<PackageLayout> OldLayout(int fd, uint64_t size) {
    unsigned char header[dta_old::kHeader];
    // Byte 0 is the format number and byte 1 the byte order, 1 for big-endian and 2 for
    // little-endian; the counts below cannot be read before the order is known.
    if (!ReadExactly(fd, 0, header, sizeof header) || header[0] < dta_old::kFirst ||
        header[0] > dta_old::kLast || (header[1] != 1 && header[1] != 2)) {
        return std::nullopt;
    }
    PackageLayout layout;
    layout.big_endian = header[1] == 1;
    const uint64_t vars = Unsigned(header + 4, 2, layout.big_endian);
    const uint64_t cases = Unsigned(header + 6, 4, layout.big_endian);
    std::string types(vars, '\0');
    // The type codes, one byte per variable, follow the fixed header directly.
    if (!ReadExactly(fd, dta_old::kHeader, types.data(), types.size())) {
        return std::nullopt;
    }
    for (const char t : types) {
        CellLayout cell;
        if (!OldCell(static_cast<unsigned char>(t), cell)) {
            return std::nullopt;
        }
        layout.cells.push_back(cell);
    }
    if (!PlaceCells(layout)) {
        return std::nullopt;
    }
    uint64_t at = dta_old::DescriptorsEnd(header[0], vars);
    // Starts at 1 only to enter the loop; the type read from the file decides when it ends.
    for (unsigned char type = 1; type != 0;) { // expansion fields, up to one of type 0
        unsigned char field[kExpansionHeader];
        if (!ReadExactly(fd, at, field, sizeof field)) {
            return std::nullopt;
        }
        type = field[0];
        const uint64_t length = Unsigned(field + 1, 4, layout.big_endian);
        // The closing field counts for its 5 header bytes alone. From 1000, a field of length 20
        // leads to 1025, and the closing field after it puts the data at 1030.
        at += kExpansionHeader + (type != 0 ? length : 0);
        // Ends a walk that a length has carried past the file, and keeps size - at below from
        // wrapping around.
        if (at > size) {
            return std::nullopt;
        }
    }
    layout.data_offset = at;
    layout.rows = static_cast<std::size_t>(cases);
    // Bytes may remain after the cases, as the value-label tables follow them in these formats, so
    // only a shortage is refused.
    if ((size - at) / layout.record_bytes < cases) {
        return std::nullopt;
    }
    return layout;
}

} // namespace

std::optional<PackageLayout> DtaLayout(int fd, uint64_t size) {
    char first = 0;
    if (!ReadExactly(fd, 0, &first, 1)) {
        return std::nullopt;
    }
    // '<' is byte 60, which cannot be a format number from 113 to 115, so one byte separates the
    // two families.
    return first == '<' ? NewLayout(fd, size) : OldLayout(fd, size);
}

} // namespace hostk::data
