// Where the values of an SPSS system file or a Stata file lie: the record layout read from the file's
// header and dictionary, for the package-file reader (package_reader.hpp). Names, labels and missing
// values come from ReadStat; this is only what ReadStat does not tell (where the data start, how a case
// is coded, each variable's place in it).
//
// Owner: host kernel (data). A file the layout cannot describe (a kind of file the package-file reader
// does not read, or a dictionary it does not understand) gives none, and ReadStat reads it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostk::data {

//! How one variable's value is stored in a case's record.
enum class CellType : uint8_t {
    SavNumber, //!< 8-byte double; the file's system-missing value, or a NaN, is missing
    DtaByte,   //!< Stata byte (int8); above 100 is missing (., .a to .z)
    DtaInt,    //!< Stata int (int16); above 32740 is missing
    DtaLong,   //!< Stata long (int32); above 2147483620 is missing
    DtaFloat,  //!< Stata float; above the largest valid float, or a NaN, is missing
    DtaDouble, //!< Stata double; above the largest valid double, or a NaN, is missing
    Text,      //!< width bytes of text, ended by the first NUL, blanks at the end cut
};

struct CellLayout {
    std::size_t offset = 0; //!< bytes from the start of the case's record
    std::size_t width = 0;  //!< bytes of the value (Text: the declared width)
    CellType type = CellType::SavNumber;
};

//! How the cases follow each other in the file.
enum class CaseCoding : uint8_t {
    Fixed,    //!< records of record_bytes, one after the other from data_offset
    Bytecode, //!< SPSS compression: 8-byte segments coded by command bytes (record_bytes: the segments)
    Zlib,     //!< the Bytecode stream cut into zlib blocks (blocks)
};

//! One zlib block of a compressed system file (.zsav).
struct ZlibBlock {
    uint64_t offset = 0;       //!< where the compressed block starts in the file
    uint32_t compressed = 0;   //!< its bytes in the file
    uint32_t uncompressed = 0; //!< its bytes once inflated
};

struct PackageLayout {
    CaseCoding coding = CaseCoding::Fixed;
    bool big_endian = false;
    uint64_t data_offset = 0;
    std::size_t record_bytes = 0; //!< bytes of one case's record (Bytecode, Zlib: 8 x its segments)
    std::size_t rows = 0;
    std::vector<CellLayout> cells; //!< one per variable, in the dictionary's order
    double bias = 100.0;           //!< Bytecode, Zlib: a command byte n stands for n - bias
    double system_missing = 0.0;   //!< SavNumber: the file's system-missing value
    std::vector<ZlibBlock> blocks; //!< Zlib
    bool utf8_texts = false;       //!< the texts are UTF-8 (Stata 118 and later; SPSS files say so apart)
};

//! The layout of an SPSS system file of size bytes open as fd; none when the fast reader leaves it to
//! ReadStat (no case count, very long strings, a dictionary it does not follow).
std::optional<PackageLayout> SavLayout(int fd, uint64_t size);

//! The layout of a Stata file (formats 113 to 119) open as fd; none for other formats, strL variables or
//! a header it does not follow.
std::optional<PackageLayout> DtaLayout(int fd, uint64_t size);

//! Reads exactly n bytes at offset into to; false when the file ends first or the read fails.
bool ReadExactly(int fd, uint64_t offset, void* to, std::size_t n);

} // namespace hostk::data
