// The fixed sizes of a Stata file of formats 113 to 115: the header, the descriptors, the expansion fields.
//
// Owner: the package readers. Callers: dta_layout.cpp (the data's place) and readstat_mends.cpp (the walk
// of the value-label tables), which both step over the header and the descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostk::data::dta_old {

inline constexpr unsigned char kFirst = 113;
inline constexpr unsigned char kLast = 115;
inline constexpr std::size_t kHeader =
    109; // version, byte order, type, blank, nvar, nobs, data label, time stamp
inline constexpr std::size_t kExpansionHeader = 5; // type byte, 32-bit length

//! Where the descriptors of `vars` variables end in a file of format `version` (types, names, sort list,
//! formats, value-label names, variable labels), counted from the file's start.
constexpr uint64_t DescriptorsEnd(unsigned char version, uint64_t vars) {
    constexpr std::size_t kName = 33;
    constexpr std::size_t kSortEntry = 2;
    constexpr std::size_t kVariableLabel = 81;
    const std::size_t format = version == kFirst ? 12 : 49;
    return kHeader + vars * (1 + kName + format + kName + kVariableLabel) + kSortEntry * (vars + 1);
}

} // namespace hostk::data::dta_old
