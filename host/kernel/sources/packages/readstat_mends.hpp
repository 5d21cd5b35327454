// What the package reader does around ReadStat where ReadStat alone would read a file wrongly: a portable
// file's character table mended as it is read, a system file's encoding when ReadStat does not know its
// code page, a Stata file's value-label tables checked to be whole, a portable file's names in lower case.
//
// Owner: host kernel (package sources). Callers: the ReadStat source (readstat_source.cpp).
#pragma once

#include "data/dataset.hpp"
#include "sources/packages/dta_old.hpp"

#include <cstdio>
#include <readstat.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hostk::data::mends {

//! A portable file read through the I/O layer below: the file, and the bytes served in place of the
//! file's own at the given offsets.
struct PatchedFile {
    std::FILE* file = nullptr;
    std::string path;
    std::vector<std::pair<long, char>> patches; // physical offset, byte served instead
};

//! The patches that make each byte of the table's positions 65..255 stand for its first position only.
std::vector<std::pair<long, char>> PorTablePatches(std::string_view head);
// ReadStat's I/O handlers over a PatchedFile (io).
int PatchedOpen(const char* path, void* io);
int PatchedClose(void* io);
readstat_off_t PatchedSeek(readstat_off_t offset, readstat_io_flags_t whence, void* io);
ssize_t PatchedRead(void* buffer, size_t bytes, void* io);
readstat_error_t PatchedUpdate(long, readstat_progress_handler, void*, void*);

//! The encoding a system file names (its character-encoding record), else the name of its code page;
//! empty when it names none.
std::string SavEncodingName(const std::string& path);

//! The Stata formats whose value-label tables are walked (DtaLabelTablesComplete).
inline constexpr unsigned char kDtaWalkedFirst = dta_old::kFirst;
inline constexpr unsigned char kDtaWalkedLast = dta_old::kLast;
//! True when the value-label tables of a Stata 113-115 file run whole to the end of the file.
bool DtaLabelTablesComplete(const std::string& path);

//! Portable files keep names in upper case only (the format has no other); a file whose names carry no
//! lower-case letter gets them in lower case, so that it reads as the system file it was made from.
void LowerCasePortableNames(Dataset& data);

} // namespace hostk::data::mends
