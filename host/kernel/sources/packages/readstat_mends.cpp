// What the package reader does around ReadStat (readstat_mends.hpp).
#include "sources/packages/readstat_mends.hpp"

#include "hostkernel/user_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace hostk::data::mends {

// ---- portable files: the character table ----
//
// A portable file maps its bytes to characters through a 256-entry table. Writers fill positions they
// have no character for with a byte already used elsewhere (PSPP writes the digits again at later
// positions), and the parser lets the last position of a byte win, which turns every digit into some
// other character. The file is therefore read through an I/O layer that blanks out such repeats: a byte
// keeps the character of its first position from 64 on (position 64, the digit zero, is the filler).

constexpr std::size_t kPorLine = 80;
constexpr std::size_t kPorTableStart = 200;
constexpr std::size_t kPorTableSize = 256;
constexpr std::size_t kPorFirstCharacter = 64;

//! The patches that make each byte of the table's positions 65..255 stand for its first position only.
std::vector<std::pair<long, char>> PorTablePatches(std::string_view head) {
    std::vector<long> physical(kPorTableStart + kPorTableSize, -1); // logical position -> file offset
    std::size_t logical = 0;
    std::size_t column = 0;
    for (std::size_t i = 0; i < head.size() && logical < physical.size(); ++i) {
        const char c = head[i];
        if (c == '\r') {
            continue;
        }
        if (c == '\n') {
            logical += kPorLine - std::min(column, kPorLine); // a short line stands for blanks
            column = 0;
            continue;
        }
        if (column == kPorLine) {
            column = 0;
        }
        physical[logical++] = static_cast<long>(i);
        ++column;
    }
    std::vector<std::pair<long, char>> patches;
    const long zero = physical[kPorTableStart + kPorFirstCharacter];
    if (zero < 0) {
        return patches;
    }
    const char filler = head[static_cast<std::size_t>(zero)];
    std::vector<uint8_t> seen(256, 0);
    for (std::size_t p = kPorFirstCharacter; p < kPorTableSize; ++p) {
        const long at = physical[kPorTableStart + p];
        if (at < 0) {
            continue;
        }
        const auto byte = static_cast<unsigned char>(head[static_cast<std::size_t>(at)]);
        if (seen[byte] != 0 && head[static_cast<std::size_t>(at)] != filler) {
            patches.emplace_back(at, filler);
        }
        seen[byte] = 1;
    }
    return patches;
}

int PatchedOpen(const char* path, void* io) {
    auto* f = static_cast<PatchedFile*>(io);
    f->file = std::fopen(path, "rb");
    return f->file != nullptr ? 0 : -1;
}
int PatchedClose(void* io) {
    auto* f = static_cast<PatchedFile*>(io);
    int rc = f->file != nullptr ? std::fclose(f->file) : 0;
    f->file = nullptr;
    return rc;
}
readstat_off_t PatchedSeek(readstat_off_t offset, readstat_io_flags_t whence, void* io) {
    auto* f = static_cast<PatchedFile*>(io);
    const int how = whence == READSTAT_SEEK_SET   ? SEEK_SET
                    : whence == READSTAT_SEEK_CUR ? SEEK_CUR
                                                  : SEEK_END;
    if (std::fseek(f->file, static_cast<long>(offset), how) != 0) {
        return -1;
    }
    return static_cast<readstat_off_t>(std::ftell(f->file));
}
ssize_t PatchedRead(void* buffer, size_t bytes, void* io) {
    auto* f = static_cast<PatchedFile*>(io);
    const long start = std::ftell(f->file);
    const std::size_t got = std::fread(buffer, 1, bytes, f->file);
    if (got == 0 && std::ferror(f->file) != 0) {
        return -1;
    }
    for (const auto& [at, byte] : f->patches) {
        if (at >= start && at < start + static_cast<long>(got)) {
            static_cast<char*>(buffer)[at - start] = byte;
        }
    }
    return static_cast<ssize_t>(got);
}
readstat_error_t PatchedUpdate(long, readstat_progress_handler, void*, void*) {
    return READSTAT_OK;
}

// ---- system files: the encoding when ReadStat does not know the file's code page ----
//
// ReadStat takes a system file's encoding from the code page in its machine-integer record (type 7,
// subtype 3) and refuses a number it has no name for, even when the file names its encoding in the
// character-encoding record (type 7, subtype 20). PSPP, for one, writes IBM's number 819 for ISO-8859-1.
// The file is then parsed again with the encoding the file names, or else with the code page's name.

// A system file's dictionary is looked for within this many bytes.
constexpr std::size_t kSavDictionaryWithin = std::size_t{4} << 20;
// The longest encoding name taken from a file.
constexpr std::size_t kEncodingNameMax = 64;
// Positions in the machine-integer record: its eight 32-bit fields follow the four of its header, the
// character code is the last one.
constexpr std::size_t kSavRecordHeader = 16;
constexpr std::size_t kSavCharacterCode = 7;

uint32_t SavInt(std::string_view bytes, std::size_t at, bool big_endian) {
    uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto b = static_cast<unsigned char>(bytes[at + (big_endian ? k : 3 - k)]);
        v = (v << 8) | b;
    }
    return v;
}

//! The four 32-bit fields that open a type-7 record of the given subtype, size and count (count 0: any).
std::size_t FindSavRecord(std::string_view bytes, uint32_t subtype, uint32_t size, uint32_t count,
                          bool big_endian, std::size_t from = 0) {
    for (std::size_t at = bytes.find(big_endian ? '\0' : '\x07', from);
         at != std::string_view::npos && at + kSavRecordHeader <= bytes.size();
         at = bytes.find(big_endian ? '\0' : '\x07', at + 1)) {
        if (SavInt(bytes, at, big_endian) == 7 && SavInt(bytes, at + 4, big_endian) == subtype &&
            SavInt(bytes, at + 8, big_endian) == size &&
            (count == 0 || SavInt(bytes, at + 12, big_endian) == count)) {
            return at;
        }
    }
    return std::string_view::npos;
}

//! The encoding a system file names (record 7.20), or the name of a code page ReadStat lacks (record 7.3);
//! empty when the file gives neither.
std::string SavEncodingName(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return {};
    }
    std::string bytes(kSavDictionaryWithin, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    // The layout code in the header (2 or 3, in the file's byte order) tells the byte order.
    constexpr std::size_t kLayoutCode = 64;
    if (bytes.size() < kLayoutCode + 4) {
        return {};
    }
    const bool big_endian = SavInt(bytes, kLayoutCode, false) > 3;
    std::string_view view(bytes);
    for (std::size_t at = FindSavRecord(view, 20, 1, 0, big_endian); at != std::string_view::npos;
         at = FindSavRecord(view, 20, 1, 0, big_endian, at + 1)) {
        const std::size_t n = SavInt(view, at + 12, big_endian);
        if (n == 0 || n > kEncodingNameMax || at + kSavRecordHeader + n > view.size()) {
            continue;
        }
        const std::string_view name = view.substr(at + kSavRecordHeader, n);
        if (std::all_of(name.begin(), name.end(), [](char ch) { return ch > ' ' && ch < 0x7F; })) {
            return std::string(name);
        }
    }
    const std::size_t at = FindSavRecord(view, 3, 4, 8, big_endian);
    if (at != std::string_view::npos && at + kSavRecordHeader + 32 <= view.size()) {
        const uint32_t code = SavInt(view, at + kSavRecordHeader + 4 * kSavCharacterCode, big_endian);
        constexpr uint32_t kIbmLatin1 = 819;
        if (code == kIbmLatin1) {
            return "ISO-8859-1";
        }
    }
    return {};
}

// ---- Stata files 113 to 115: the value-label tables run to the end of the file ----
//
// These formats have no count of their value-label tables: a reader takes tables until the file ends, and
// ReadStat takes a table cut short for the end, so that a file cut in its labels would lose them without a
// word. The tables are therefore walked here: they must fill the rest of the file exactly.

constexpr std::size_t kDtaLabelTableHeader = 40; // 32-bit length, name, 3 blanks

//! The width of a Stata 113-115 data type code in a record; 0 for no valid code.
std::size_t DtaTypeWidth(unsigned char code) {
    constexpr unsigned char kLongestString = 244;
    switch (code) {
    case 251:
        return 1;
    case 252:
        return 2;
    case 253:
    case 254:
        return 4;
    case 255:
        return 8;
    default:
        return code >= 1 && code <= kLongestString ? code : 0;
    }
}

//! False when the value-label tables of a Stata 113-115 file do not end where the file ends.
bool DtaLabelTablesComplete(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) {
        return true; // the parse has read it; nothing to add
    }
    const long size = std::ftell(f.get());
    bool big_endian = false;
    // Reads the unsigned integer of width bytes at offset at; false past the end of the file.
    const auto integer = [&](long at, std::size_t width, uint64_t& v) {
        unsigned char b[8] = {};
        if (at < 0 || at > size || static_cast<std::size_t>(size - at) < width ||
            std::fseek(f.get(), at, SEEK_SET) != 0 || std::fread(b, 1, width, f.get()) != width) {
            return false;
        }
        v = 0;
        for (std::size_t k = 0; k < width; ++k) {
            v = (v << 8) | b[big_endian ? k : width - 1 - k];
        }
        return true;
    };
    uint64_t version = 0;
    uint64_t order = 0;
    uint64_t vars = 0;
    uint64_t cases = 0;
    if (!integer(0, 1, version) || !integer(1, 1, order)) {
        return false;
    }
    big_endian = order == 1;
    if (!integer(4, 2, vars) || !integer(6, 4, cases)) {
        return false;
    }
    long at = static_cast<long>(dta_old::kHeader);
    uint64_t record = 0;
    for (uint64_t v = 0; v < vars; ++v) {
        uint64_t code = 0;
        if (!integer(at + static_cast<long>(v), 1, code)) {
            return false;
        }
        record += DtaTypeWidth(static_cast<unsigned char>(code));
    }
    at = static_cast<long>(dta_old::DescriptorsEnd(static_cast<unsigned char>(version), vars));
    for (uint64_t type = 1; type != 0;) { // expansion fields, up to one of type 0
        uint64_t length = 0;
        if (!integer(at, 1, type) || !integer(at + 1, 4, length) || length > static_cast<uint64_t>(size)) {
            return false;
        }
        at += static_cast<long>(dta_old::kExpansionHeader + (type != 0 ? length : 0));
    }
    if (at > size || (record != 0 && cases > static_cast<uint64_t>(size - at) / record)) {
        return false;
    }
    at += static_cast<long>(cases * record);
    while (at < size) {
        uint64_t length = 0;
        if (!integer(at, 4, length) || size - at < static_cast<long>(kDtaLabelTableHeader) ||
            length > static_cast<uint64_t>(size - at) - kDtaLabelTableHeader) {
            return false;
        }
        at += static_cast<long>(kDtaLabelTableHeader + length);
    }
    return at == size;
}

//! Portable files keep names in upper case only (the format has no other); a file whose names carry no
//! lower-case letter gets them in lower case, so that it reads as the system file it was made from.
void LowerCasePortableNames(Dataset& data) {
    for (const Column& c : data.columns) {
        if (std::any_of(c.name.begin(), c.name.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; })) {
            return;
        }
    }
    for (Column& c : data.columns) {
        for (char& ch : c.name) {
            if (ch >= 'A' && ch <= 'Z') {
                ch = static_cast<char>(ch - 'A' + 'a');
            }
        }
    }
}

} // namespace hostk::data::mends
