// The cases of a .zsav file decoded on several threads. The bytecode stream is cut into zlib blocks that
// do not end with cases, so the blocks are inflated on a pool of threads, one thread at a time scans the
// inflated blocks in order for where the first case that starts in each block begins (BytecodeScanner),
// and the cases from one such start to the next (a unit) are decoded on the pool from the inflated blocks
// they lie in. The scan passes over a few command blocks of each block only: the thread that inflates a
// block follows its chain of command blocks as if one began at its start (a guess), and the scan, once its
// own chain meets the guess's, goes on from where the guess leaves the block. A block is given back once
// the scan has passed it and every unit in it is decoded; a few blocks are held at once, so the memory
// stays bounded. The threads past those the blocks held keep busy count blocks instead: a block counted is
// inflated a window at a time for its guess, only its first and last bytes kept, and inflated again, a
// window at a time, by the threads that decode the units in it.
//
// Owner: host kernel (data). Callers: the package-file reader (package_reader.cpp).
#pragma once

#include "data/column_forms.hpp"
#include "sources/packages/package_layout.hpp"
#include "sources/packages/sav_bytecode.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace hostk::data {

//! Called for each unit, on any thread and for several units at once: k is the unit's index (the units
//! are numbered in the order of their cases), cases its first case and count; decoder starts at its first
//! case.
using UnitDecode = std::function<void(std::size_t k, compact::RowRange cases, SavBytecodeDecoder& decoder)>;

//! Decodes the layout.rows cases of a .zsav file (layout.coding Zlib) open as fd: each unit through
//! decode, on up to threads threads. slot_of: as for SavBytecodeDecoder. The units, in order (at most one
//! per zlib block). Throws DamagedStream for a block that cannot be inflated or data that hold fewer
//! cases than declared; an exception from decode stops the others and is rethrown here.
std::vector<compact::RowRange> DecodeZlibBlocks(int fd, const PackageLayout& layout,
                                                const std::vector<int32_t>& slot_of, unsigned threads,
                                                const UnitDecode& decode);

//! Inflated blocks held at once, at most, past those one case needs (for tests: few makes every unit wait
//! for its blocks); 0 restores the default.
void SetZlibBlocksHeldForTesting(std::size_t blocks);

//! The blocks whose scan went on from where their guess leaves them (for tests: the scan need not pass
//! over every block's bytes).
std::size_t ZlibGuessesMet();

//! The inflated bytes a block not held gives at a time (for tests: few puts window ends inside command
//! blocks, literals and cases); 0 restores the default.
void SetZlibWindowForTesting(std::size_t bytes);

//! The blocks counted, not held: inflated window by window for their guess, and again for their units
//! (for tests: that path was taken).
std::size_t ZlibBlocksCounted();

} // namespace hostk::data
