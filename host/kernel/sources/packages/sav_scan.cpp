// The scan of a compressed .sav file's bytecode for where its chunks' cases start (sav_bytecode.hpp).
//
// Where a command block lies depends on every command block before it (each is followed by the literals
// of its commands 253), so the stream cannot simply be cut. The data are cut into pieces all the same:
// each piece's chain of command blocks is first followed on its own, in parallel, as if a command block
// began where the piece does (a guess), keeping its first command blocks and every 1024th with the
// segments before each. Then, piece by piece in order, the true chain is followed from where the piece
// before left it until it meets the guess: two chains that meet once stay together, so from there on the
// guess's segments, kept command blocks and the place where it leaves the piece hold. They meet within a
// few command blocks in the files SPSS, PSPP and ReadStat write; a piece whose guess the true chain does
// not meet among the guess's first command blocks, or whose guess met a command 252, is followed whole.
// Each wanted case's start is then found in parallel by scanning from the last kept command block before
// it. The data are read about once in all.
#include "data/column_forms.hpp"
#include "runtime/threads.hpp"
#include "sources/packages/sav_bytecode.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace hostk::data {

namespace {

using bytecode::BytesBelow;
using bytecode::BytesEqual;
using bytecode::kEnd;
using bytecode::kLiteral;
using bytecode::kReadBytes;
using bytecode::kSkip;
using bytecode::MarkedBytes;

// The first command blocks of a guess, kept to be met by the true chain.
constexpr std::size_t kGuessTrace = 64;
// Every this many command blocks, one is kept as a place to scan from.
constexpr uint64_t kCheckpointEvery = 1024;
// The data of smaller files are scanned in one pass; the pieces are at least this long.
constexpr std::size_t kMinPieceBytes = std::size_t{4} << 20;
// The bytes read at a time while a case's start is looked for from a kept command block.
constexpr std::size_t kStartReadBytes = std::size_t{1} << 16;

std::atomic<std::size_t> g_test_piece_bytes{0};
std::atomic<std::size_t> g_fallbacks{0};

//! A command block of a chain, and the segments counted before it.
struct Mark {
    uint64_t at = 0;
    uint64_t done = 0;
};

//! A chain of command blocks followed through a piece [from, to) of the file.
struct Chain {
    std::vector<Mark> first; // its first kGuessTrace command blocks (done counted from the chain's start)
    std::vector<Mark> kept;  // its command blocks 0, kCheckpointEvery, 2 x kCheckpointEvery, ...
    uint64_t codes = 0;      // segments of the chain within the piece
    uint64_t exit = 0;       // its first command block at or past the piece's end
    bool ended = false;      // it met a command 252 (its segments before it counted), or the file ended
};

//! Follows the chain of command blocks from the one at from to the first at or past to.
Chain Follow(int fd, uint64_t from, uint64_t to) {
    Chain c;
    // A step of one command block reads its 8 bytes alone.
    std::vector<unsigned char> buffer(
        static_cast<std::size_t>(std::clamp<uint64_t>(to - from, 8, kReadBytes)));
    uint64_t base = from;
    std::size_t have = 0;
    uint64_t at = from;
    for (uint64_t word = 0; at < to; ++word) {
        if (at < base || at + 8 > base + have) {
            base = at;
            const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(base));
            have = got < 8 ? 0 : static_cast<std::size_t>(got);
            if (have == 0) {
                c.ended = true;
                break;
            }
        }
        uint64_t w = 0;
        std::memcpy(&w, buffer.data() + (at - base), 8);
        if (word < kGuessTrace) {
            c.first.push_back({at, c.codes});
        }
        if (word % kCheckpointEvery == 0) {
            c.kept.push_back({at, c.codes});
        }
        const uint64_t zeros = BytesEqual(w, kSkip);
        if (const uint64_t ends = BytesEqual(w, kEnd); ends != 0) {
            const auto i = static_cast<std::size_t>(__builtin_ctzll(ends) / 8);
            c.codes += i - MarkedBytes(zeros & BytesBelow(i));
            c.ended = true;
            break;
        }
        c.codes += 8 - MarkedBytes(zeros);
        at += 8 + 8 * MarkedBytes(BytesEqual(w, kLiteral));
    }
    c.exit = at;
    return c;
}

//! Feeds scanner the file's bytes from at on, bytes at a time, until the scanner finishes or stops, the
//! file ends, or enough(found) says the cases found so far are enough.
template <class F>
void Feed(int fd, BytecodeScanner& scanner, uint64_t at, std::size_t bytes,
          std::vector<BytecodeScanner::Found>& found, F&& enough) {
    std::vector<unsigned char> buffer(bytes);
    while (!scanner.Finished() && !scanner.Stopped() && !enough(found)) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
        if (got <= 0) {
            break;
        }
        scanner.Scan(buffer.data(), static_cast<std::size_t>(got), at, found);
        at += static_cast<uint64_t>(got);
    }
}

//! Scans from a command block (before which mark.done segments were counted) for the start of the case
//! whose first segment is segment wanted.
std::optional<BytecodeStart> StartFrom(int fd, const PackageLayout& layout, std::size_t every, Mark mark,
                                       uint64_t wanted) {
    BytecodeScanner scanner(layout.record_bytes / 8, layout.rows, every);
    scanner.Resume(mark.done);
    std::vector<BytecodeScanner::Found> found;
    const auto is_wanted = [&](const BytecodeScanner::Found& f) {
        return f.case_number * (layout.record_bytes / 8) == wanted;
    };
    Feed(fd, scanner, mark.at, kStartReadBytes, found,
         [&](const std::vector<BytecodeScanner::Found>& so_far) {
             return std::any_of(so_far.begin(), so_far.end(), is_wanted);
         });
    const auto f = std::find_if(found.begin(), found.end(), is_wanted);
    return f == found.end() ? std::nullopt : std::optional(f->start);
}

//! The scan in one pass.
bool ScanWhole(int fd, const PackageLayout& layout, std::size_t every, std::vector<BytecodeStart>& starts) {
    BytecodeScanner scanner(layout.record_bytes / 8, layout.rows, every);
    std::vector<BytecodeScanner::Found> found;
    Feed(fd, scanner, layout.data_offset, kReadBytes, found,
         [](const std::vector<BytecodeScanner::Found>&) { return false; });
    for (const BytecodeScanner::Found& f : found) {
        starts.push_back(f.start);
    }
    return scanner.Finished();
}

} // namespace

void SetBytecodePiecesForTesting(std::size_t bytes) {
    g_test_piece_bytes.store(bytes);
}

std::size_t BytecodeScanFallbacks() {
    return g_fallbacks.load();
}

bool ScanBytecode(int fd, uint64_t size, const PackageLayout& layout, std::size_t every, unsigned threads,
                  std::vector<BytecodeStart>& starts) {
    const uint64_t segments = layout.record_bytes / 8;
    if (segments == 0) {
        return layout.rows == 0;
    }
    every = std::max<std::size_t>(every, 1);
    const uint64_t total = segments * layout.rows;
    const uint64_t data = size > layout.data_offset ? size - layout.data_offset : 0;
    const std::size_t forced = g_test_piece_bytes.load();
    uint64_t piece =
        forced != 0 ? forced : std::max<uint64_t>(kMinPieceBytes, data / (4 * std::max(threads, 1U)));
    piece = (piece + 7) / 8 * 8; // command blocks lie a multiple of 8 bytes from the data's start
    if (total == 0 || threads <= 1 || data <= piece) {
        return ScanWhole(fd, layout, every, starts);
    }
    const std::size_t pieces = static_cast<std::size_t>((data + piece - 1) / piece);
    const auto from = [&](std::size_t p) { return layout.data_offset + p * piece; };
    const auto to = [&](std::size_t p) { return std::min(size, from(p + 1)); };

    std::vector<Chain> guesses(pieces);
    ParallelFor(pieces, threads, [&](std::size_t p) {
        guesses[p] = Follow(fd, from(p), to(p));
        return true;
    });

    // The true chain through the pieces, in order, up to the one where the data end: per piece, the
    // command blocks kept on it (where it enters the piece first).
    std::vector<std::vector<Mark>> marks;
    Mark e{layout.data_offset, 0};
    bool ended = false;
    for (std::size_t p = 0; p < pieces && !ended && e.done < total; ++p) {
        std::vector<Mark>& kept = marks.emplace_back(1, e);
        const Chain& guess = guesses[p];
        Mark now = e;
        bool met = false;
        std::size_t j = 0;
        while (now.at < to(p) && !ended) {
            while (j < guess.first.size() && guess.first[j].at < now.at) {
                ++j;
            }
            if (j < guess.first.size() && guess.first[j].at == now.at && !guess.ended) {
                const uint64_t before = guess.first[j].done;
                for (const Mark& m : guess.kept) {
                    if (m.at >= now.at) {
                        kept.push_back({m.at, now.done + m.done - before});
                    }
                }
                now = {guess.exit, now.done + guess.codes - before};
                met = true;
                break;
            }
            if (guess.ended || (j == guess.first.size() && guess.first.size() == kGuessTrace)) {
                break; // past the guess's first command blocks, or a guess that stopped: followed whole
            }
            const Chain step = Follow(fd, now.at, now.at + 1);
            now = {step.exit, now.done + step.codes};
            ended = step.ended;
        }
        if (!met && !ended && now.at < to(p)) {
            const Chain rest = Follow(fd, now.at, to(p));
            for (const Mark& m : rest.kept) {
                kept.push_back({m.at, now.done + m.done});
            }
            now = {rest.exit, now.done + rest.codes};
            ended = rest.ended;
        }
        e = now;
    }
    if (e.done < total) {
        return false; // the data end before the last case
    }

    // Each wanted start, from the last kept command block before it.
    const uint64_t step = every * segments;
    const std::size_t wanted = static_cast<std::size_t>((total + step - 1) / step);
    std::vector<std::optional<BytecodeStart>> found(wanted);
    ParallelFor(wanted, threads, [&](std::size_t i) {
        const uint64_t t = i * step;
        // The piece whose entry is the last at or before t, and its last kept command block at or before t.
        const auto piece_after = std::upper_bound(
            marks.begin(), marks.end(), t, [](uint64_t v, const auto& m) { return v < m.front().done; });
        const std::vector<Mark>& kept = *(piece_after - 1);
        const auto mark_after = std::upper_bound(kept.begin(), kept.end(), t,
                                                 [](uint64_t v, const Mark& m) { return v < m.done; });
        found[i] = StartFrom(fd, layout, every, *(mark_after - 1), t);
        return true;
    });
    if (std::any_of(found.begin(), found.end(), [](const auto& f) { return !f.has_value(); })) {
        ++g_fallbacks; // not expected: the starts lie on the chain that reached the last case
        return ScanWhole(fd, layout, every, starts);
    }
    for (const std::optional<BytecodeStart>& f : found) {
        starts.push_back(*f);
    }
    return true;
}

} // namespace hostk::data
