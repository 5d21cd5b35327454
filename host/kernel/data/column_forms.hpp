// The compact forms of numeric columns and the dictionaries of string columns, as the parallel readers
// build them chunk by chunk: a numeric column's values in the smallest exact form (integers of 1, 2 or 4
// bytes standing for n / 10^scale, else f64), a string column's texts as ids per chunk, merged into codes in
// byte order at the end.
//
// Owner: host kernel (data). Callers: the CSV reader (csv_parallel.cpp), the package-file reader
// (package_reader.cpp).
#pragma once

#include "data/dataset.hpp"
#include "missing.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace hostk::data::compact {

//! The nearest integer to x, for |x| below 2^31 (either way at a tie: exactness is checked apart).
inline double Nearest(double x) {
    return static_cast<double>(static_cast<int64_t>(x < 0.0 ? x - 0.5 : x + 0.5));
}

//! The smallest scale s (0..9) at which v is n / 10^s for an integer n with |n| < 2^31; -1 for none.
inline int MinScale(double v) {
    if (v == 0.0) {
        return std::signbit(v) ? -1 : 0; // -0 needs f64 to come back as itself
    }
    for (int s = 0; s <= NumericColumn::kMaxScale; ++s) {
        const double x = v * NumericColumn::kPowers[s];
        if (!(std::fabs(x) < 2147483648.0)) {
            return -1;
        }
        if (Nearest(x) / NumericColumn::kPowers[s] == v) {
            return s;
        }
    }
    return -1;
}

//! How a numeric column's values are stored: n / 10^scale in the kind's integers, or f64.
struct Form {
    NumericColumn::Kind kind = NumericColumn::Kind::I8;
    int scale = 0;
    bool operator==(const Form&) const = default;
};

inline std::size_t Width(NumericColumn::Kind kind) {
    switch (kind) {
    case NumericColumn::Kind::I8:
        return 1;
    case NumericColumn::Kind::I16:
        return 2;
    case NumericColumn::Kind::I32:
        return 4;
    case NumericColumn::Kind::F64:
        break;
    }
    return 8;
}

//! What the fields of one column in one chunk (or in every chunk, merged) showed.
struct ColumnScan {
    int64_t first_text = -1;         //!< the chunk's first row whose field is no number; -1 when none
    bool filled_before_text = false; //!< a field that is not empty after trimming came before it
    bool f64 = false;                //!< a value that no compact form keeps
    int scale = 0;                   //!< the largest of the values' smallest scales
    bool any = false;                //!< a value that is not missing
    double low = 0.0;
    double high = 0.0;

    //! Takes in a value (not missing).
    void Add(double v) {
        if (f64) {
            return;
        }
        const int s = MinScale(v);
        if (s < 0) {
            f64 = true;
            return;
        }
        scale = std::max(scale, s);
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    void Merge(const ColumnScan& o) {
        f64 = f64 || o.f64;
        scale = std::max(scale, o.scale);
        if (o.any) {
            low = any ? std::min(low, o.low) : o.low;
            high = any ? std::max(high, o.high) : o.high;
            any = true;
        }
    }
    //! The smallest form that gives back every value exactly (the type's lowest integer is missing).
    Form Smallest() const {
        if (f64) {
            return {NumericColumn::Kind::F64, 0};
        }
        if (!any) {
            return {};
        }
        const double power = NumericColumn::kPowers[scale];
        const double lo = low * power;
        const double hi = high * power;
        if (!(std::fabs(lo) < 2147483648.0 && std::fabs(hi) < 2147483648.0)) {
            return {NumericColumn::Kind::F64, 0};
        }
        const double n_low = Nearest(lo);
        const double n_high = Nearest(hi);
        if (n_low > INT8_MIN && n_high <= INT8_MAX) {
            return {NumericColumn::Kind::I8, scale};
        }
        if (n_low > INT16_MIN && n_high <= INT16_MAX) {
            return {NumericColumn::Kind::I16, scale};
        }
        if (n_low > INT32_MIN && n_high <= INT32_MAX) {
            return {NumericColumn::Kind::I32, scale};
        }
        return {NumericColumn::Kind::F64, 0};
    }
};

template <class I> inline bool FitsInteger(double v, int scale) {
    const double power = NumericColumn::kPowers[scale];
    const double x = scale == 0 ? v : v * power;
    if (!(x > std::numeric_limits<I>::min() && x <= std::numeric_limits<I>::max())) {
        return false;
    }
    const double n = Nearest(x);
    if (!(n > std::numeric_limits<I>::min()) || (scale == 0 ? n != v : n / power != v)) {
        return false;
    }
    return v != 0.0 || !std::signbit(v);
}

//! True when v (not missing) is kept exactly by form f.
inline bool Fits(Form f, double v) {
    switch (f.kind) {
    case NumericColumn::Kind::I8:
        return FitsInteger<int8_t>(v, f.scale);
    case NumericColumn::Kind::I16:
        return FitsInteger<int16_t>(v, f.scale);
    case NumericColumn::Kind::I32:
        return FitsInteger<int32_t>(v, f.scale);
    case NumericColumn::Kind::F64:
        break;
    }
    return true;
}

template <class I> void PutInteger(unsigned char* data, std::size_t row, double v, int scale) {
    I* out = reinterpret_cast<I*>(data);
    out[row] = v == kMissing ? std::numeric_limits<I>::min()
                             : static_cast<I>(Nearest(scale == 0 ? v : v * NumericColumn::kPowers[scale]));
}

//! Stores v (kMissing for missing) at row of data in form f; v must fit f.
inline void Put(unsigned char* data, Form f, std::size_t row, double v) {
    switch (f.kind) {
    case NumericColumn::Kind::I8:
        PutInteger<int8_t>(data, row, v, f.scale);
        return;
    case NumericColumn::Kind::I16:
        PutInteger<int16_t>(data, row, v, f.scale);
        return;
    case NumericColumn::Kind::I32:
        PutInteger<int32_t>(data, row, v, f.scale);
        return;
    case NumericColumn::Kind::F64:
        break;
    }
    reinterpret_cast<double*>(data)[row] = v;
}

template <class I> double GetInteger(const unsigned char* data, std::size_t row, int scale) {
    const I n = reinterpret_cast<const I*>(data)[row];
    return n == std::numeric_limits<I>::min() ? kMissing
                                              : static_cast<double>(n) / NumericColumn::kPowers[scale];
}

//! The value at row of data in form f (kMissing for missing).
inline double Get(const unsigned char* data, Form f, std::size_t row) {
    switch (f.kind) {
    case NumericColumn::Kind::I8:
        return GetInteger<int8_t>(data, row, f.scale);
    case NumericColumn::Kind::I16:
        return GetInteger<int16_t>(data, row, f.scale);
    case NumericColumn::Kind::I32:
        return GetInteger<int32_t>(data, row, f.scale);
    case NumericColumn::Kind::F64:
        break;
    }
    return reinterpret_cast<const double*>(data)[row];
}

//! One column of one chunk of rows as a reader takes it in: what its values showed and, while they are all
//! numbers, the values in the smallest form so far (widened, and the values so far rewritten, when a
//! value does not fit). The values start in the chunk's rows of a one-byte array of the whole column
//! (slice), which becomes the column itself when every chunk ends in the column's form; a chunk that
//! widens moves to an array of its own (owned).
struct CompactColumn {
    ColumnScan scan;
    Form form;
    unsigned char* values = nullptr;
    std::unique_ptr<unsigned char[]> owned;

    void Start(unsigned char* slice) { values = slice; }
    //! The values stand in the slice they started in.
    bool InSlice() const { return values != nullptr && owned == nullptr; }
    void Drop() {
        values = nullptr;
        owned.reset();
    }
    //! The range of the integers StoreScaled wrote since the last FoldStored, in units of the form's
    //! scale (empty: low > high).
    int64_t scaled_low = INT64_MAX;
    int64_t scaled_high = INT64_MIN;

    void Add(std::size_t row, double v, std::size_t rows) {
        FoldStored();
        if (v != kMissing) {
            if (!Fits(form, v)) {
                scan.Add(v);
                Widen(scan.Smallest(), row, rows);
            } else if (!scan.f64) {
                // Kept at the form's scale, which is the scale of the values so far: only the range grows.
                scan.low = scan.any ? std::min(scan.low, v) : v;
                scan.high = scan.any ? std::max(scan.high, v) : v;
                scan.any = true;
            }
        }
        Put(values, form, row, v);
    }
    //! Writes the integer n of the form's kind at row; false when it does not fit the kind.
    bool Store(std::size_t row, int64_t n) {
        switch (form.kind) {
        case NumericColumn::Kind::I8:
            return StoreAs<int8_t>(row, n);
        case NumericColumn::Kind::I16:
            return StoreAs<int16_t>(row, n);
        case NumericColumn::Kind::I32:
            return StoreAs<int32_t>(row, n);
        case NumericColumn::Kind::F64:
            break;
        }
        return false;
    }
    template <class I> bool StoreAs(std::size_t row, int64_t n) {
        if (n > std::numeric_limits<I>::max()) {
            return false;
        }
        reinterpret_cast<I*>(values)[row] = static_cast<I>(n);
        return true;
    }
    //! Stores the integer n, a value in units of the form's scale, at row and notes it in the range;
    //! false (nothing stored) when the form is f64 or n does not fit its kind.
    bool StoreScaled(std::size_t row, int64_t n) {
        if (!Store(row, n)) {
            return false;
        }
        scaled_low = std::min(scaled_low, n);
        scaled_high = std::max(scaled_high, n);
        return true;
    }
    //! Brings the range of the integers written by StoreScaled into scan: the doubles they stand for at
    //! the form's scale (the correctly rounded quotients, so the same doubles as the decimals give).
    void FoldStored() {
        if (scaled_low > scaled_high) {
            return;
        }
        const double power = NumericColumn::kPowers[form.scale];
        const double low = static_cast<double>(scaled_low) / power;
        const double high = static_cast<double>(scaled_high) / power;
        scan.low = scan.any ? std::min(scan.low, low) : low;
        scan.high = scan.any ? std::max(scan.high, high) : high;
        scan.any = true;
        scaled_low = INT64_MAX;
        scaled_high = INT64_MIN;
    }
    void Widen(Form to, std::size_t filled, std::size_t rows) {
        auto wider =
            std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(rows * Width(to.kind), 1));
        for (std::size_t r = 0; r < filled; ++r) {
            Put(wider.get(), to, r, Get(values, form, r));
        }
        values = wider.get();
        owned = std::move(wider);
        form = to;
    }
};

//! The texts of one string column in one chunk of rows, with ids in order of first appearance. The index is
//! an open-addressing table kept at most half full. A text of up to 16 bytes is found by its key, two words
//! that hold all its bytes (loaded overlapping, without a loop), compared with the slot's key and length
//! and no further; a longer text by an FNV-1a hash, confirmed by comparing the texts.
struct TextDictionary {
    std::deque<std::string> texts;

    int32_t Id(std::string_view text) {
        const Slot probe = KeyOf(text);
        const uint64_t h = HashOf(probe);
        const std::size_t mask = slots.size() - 1;
        std::size_t i = h & mask;
        for (; slots[i].id != 0; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (s.a == probe.a && s.b == probe.b && s.length == probe.length &&
                (probe.length <= kShort || texts[static_cast<std::size_t>(s.id - 1)] == text)) {
                return s.id;
            }
        }
        texts.emplace_back(text);
        const auto id = static_cast<int32_t>(texts.size());
        slots[i] = probe;
        slots[i].id = id;
        if (2 * texts.size() > slots.size()) {
            Grow();
        }
        return id;
    }

  private:
    static constexpr std::size_t kShort = 16;
    struct Slot {
        uint64_t a = 0; //!< a short text's first word; a longer one's hash
        uint64_t b = 0; //!< a short text's last word; 0 for a longer one
        std::size_t length = 0;
        int32_t id = 0; //!< 0: empty
    };
    static Slot KeyOf(std::string_view text) {
        Slot k;
        const char* p = text.data();
        const std::size_t n = text.size();
        k.length = n;
        if (n > kShort) {
            uint64_t h = 0xCBF29CE484222325ULL;
            for (const char c : text) {
                h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
            }
            k.a = h;
        } else if (n >= 8) {
            std::memcpy(&k.a, p, 8);
            std::memcpy(&k.b, p + n - 8, 8);
        } else if (n >= 4) {
            uint32_t x = 0;
            uint32_t y = 0;
            std::memcpy(&x, p, 4);
            std::memcpy(&y, p + n - 4, 4);
            k.a = x;
            k.b = y;
        } else if (n > 0) {
            k.a = static_cast<uint64_t>(static_cast<unsigned char>(p[0])) |
                  static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
                  static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
        }
        return k;
    }
    //! The key's words mixed so that every bit reaches the low bits the table uses (the bytes that tell
    //! texts apart are often their last: "City 021", "City 058").
    static uint64_t HashOf(const Slot& k) {
        uint64_t h = k.a ^ std::rotl(k.b, 29) ^ (k.length * 0x9E3779B97F4A7C15ULL);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        return h ^ (h >> 33);
    }
    //! Twice the slots, every text placed again.
    void Grow() {
        std::vector<Slot> old(2 * slots.size());
        old.swap(slots);
        const std::size_t mask = slots.size() - 1;
        for (const Slot& s : old) {
            if (s.id == 0) {
                continue;
            }
            std::size_t i = HashOf(s) & mask;
            while (slots[i].id != 0) {
                i = (i + 1) & mask;
            }
            slots[i] = s;
        }
    }

    std::vector<Slot> slots = std::vector<Slot>(64);
};

//! The rows of one chunk: the first and how many.
struct RowRange {
    std::size_t row = 0;
    std::size_t count = 0;
};

//! The texts of a string column read in chunks, in byte order: each chunk's dictionary ids in codes (rows
//! of chunk k, 0 for missing) become codes 1..n of the returned texts. Clears the dictionaries.
std::vector<std::string> MergeTexts(std::vector<TextDictionary>& dictionaries,
                                    const std::vector<RowRange>& chunks, ChunkedArray<int32_t>& codes,
                                    unsigned threads);

//! The texts of a string column read row by row in one piece, coded as the parallel readers code them:
//! ids in order of first appearance (a TextDictionary), codes in byte order at the end (MergeTexts).
class TextCoder {
  public:
    TextCoder() = default;
    TextCoder(TextCoder&&) noexcept = default;
    TextCoder& operator=(TextCoder&&) noexcept = default;
    TextCoder(const TextCoder&) = delete;
    TextCoder& operator=(const TextCoder&) = delete;
    //! The next row's text; an empty text is missing (code 0).
    void Add(std::string_view text) { ids_.push_back(text.empty() ? 0 : dictionary_.Id(text)); }
    void AddMissing() { ids_.push_back(0); }
    std::size_t Rows() const { return ids_.size(); }
    //! The column's codes and texts (in byte order); the coder is empty afterwards.
    void Finish(Column& column);

  private:
    TextDictionary dictionary_;
    ChunkedArray<int32_t> ids_;
};

} // namespace hostk::data::compact
