// The current data file (data_file.hpp).
// Long because DataFile holds what every operation asks of the current file (names, labels, categories,
// level counts, BY groups, the sample); the delivery of its cases is a class of its own (delivery).
#include "data/data_file.hpp"

#include "data/group_order.hpp"
#include "missing.hpp"
#include "runtime/threads.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <random>
#include <type_traits>

namespace hostk::data {

namespace {

// One unit is left free at each end of the int32 range, so that the highest level code plus one,
// which MissingCode uses, still fits an int32_t.
constexpr double kCodeMin = -2147483647.0;
constexpr double kCodeMax = 2147483646.0;

//! The level codes a module may form from a value: floor and truncation of v + 1e-15, kept in range.
int64_t FloorCode(double v) {
    // The 1e-15 lifts a value that rounding left just under an integer: 2.9999999999999996 gets
    // code 3. The clamp works on the double, before the cast, so huge values cannot overflow it.
    // Callers sort out missing values first.
    return static_cast<int64_t>(std::clamp(std::floor(v + 1e-15), kCodeMin, kCodeMax));
}
// Differs from FloorCode only below zero: -1.5 gives -1 here and -2 there. The added 1e-15 also
// moves small negative integers, so -1 truncates to 0 while its floor stays -1.
int64_t TruncCode(double v) {
    return static_cast<int64_t>(std::clamp(std::trunc(v + 1e-15), kCodeMin, kCodeMax));
}

//! Distinct values among codes, which are all within [low, high].
int32_t CountDistinct(std::vector<int64_t>& codes, int64_t low, int64_t high) {
    // Must come before the subtraction below: with no codes the callers still hold their starting
    // bounds, the int64 maximum as low and the minimum as high, and their difference would
    // overflow.
    if (codes.empty()) {
        return 0;
    }
    const uint64_t range = static_cast<uint64_t>(high - low) + 1;
    // A bitmap is used only when it stays small, at most 2^27 bits (16 MiB), and is not much
    // larger than the list: 100 codes allow a range of up to 1824. Otherwise the codes are sorted.
    if (range <= (uint64_t{1} << 27) && range <= 8 * codes.size() + 1024) {
        std::vector<uint64_t> bits((range + 63) / 64, 0);
        int32_t n = 0;
        for (int64_t c : codes) {
            // The offset from low picks the bit: an offset of 70 is bit 6 of word 1. A code
            // outside [low, high] would write past the bitmap.
            uint64_t i = static_cast<uint64_t>(c - low);
            uint64_t mask = uint64_t{1} << (i & 63);
            if ((bits[i >> 6] & mask) == 0) {
                bits[i >> 6] |= mask;
                ++n;
            }
        }
        return n;
    }
    // This reorders the caller's vector and leaves its tail unspecified; afterwards only its size
    // can be relied on.
    std::sort(codes.begin(), codes.end());
    return static_cast<int32_t>(std::unique(codes.begin(), codes.end()) - codes.begin());
}

std::string NumberText(double v) {
    if (IsMissing(v)) {
        return ".";
    }
    return fmt::format("{}", v);
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them into [0, 1). The
// result never reaches 1, which SetSample relies on. The generator's sequence is fixed by the
// standard, so a seed repeats its draws.
double Uniform(std::mt19937_64& gen) {
    return static_cast<double>(gen() >> 11) * 0x1.0p-53;
}

// Owns the current file; g_current_file is a plain pointer to the same object, so Install and
// CloseCurrent must change both together.
std::unique_ptr<DataFile>& Slot() {
    static std::unique_ptr<DataFile> current;
    return current;
}

} // namespace

// Variables are numbered from 1 and the per-variable arrays from 0, hence the v - 1 throughout.
// delivery_ is sized from data_ because the parameter has been moved from by then, so data_ has to
// be declared before delivery_.
DataFile::DataFile(Dataset data, int32_t handle)
    : data_(std::move(data)), handle_(handle), delivery_(data_.columns.size()) {
    const std::size_t n = data_.columns.size();
    labels_.resize(n);
    category_.assign(n, 0);
    level_count_.assign(n, -1);
    missing_code_.assign(n, 0);
    user_missing_code_.resize(n);
    column_ready_.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const Column& c = data_.columns[i];
        labels_[i].numeric = c.number_labels;
        labels_[i].text.insert(c.text_labels.begin(), c.text_labels.end());
        // Without a text the missing label stays unset, and the lookups fall back to ".".
        if (!c.missing_label.empty()) {
            labels_[i].missing = c.missing_label;
        }
        // emplace keeps an entry that is already there, so of two names equal in upper case the
        // earlier column is the one found.
        short_index_.emplace(text::UpperAscii(c.short_name), static_cast<int32_t>(i + 1));
        long_index_.emplace(text::UpperAscii(c.name), static_cast<int32_t>(i + 1));
        // Columns still unread get the same preparation from Load, once their values are there.
        if (c.loaded) {
            ColumnReady(i);
        }
    }
    // Group g covers the positions from group_start_[g] up to, not including, group_start_[g + 1].
    // Without BY variables the whole file is one group.
    group_start_ = {0, data_.rows};
    GroupChanged();
    counter_ = data_.counter;
}

// Sets up what is derived from a column's values, so it may run only once the column is loaded. A
// missing code of 0 means not worked out yet; MissingCode fills it in when first asked.
void DataFile::ColumnReady(std::size_t i) {
    const Column& c = data_.columns[i];
    missing_code_[i] = 0;
    delivery_.ForgetColumn(i);
    user_missing_code_[i].clear();
    if (c.is_string && !c.user_missing.texts.empty()) {
        // Indexed by text code: entry 0 stands for a missing value and text t has code t + 1.
        // Texts "A" and "NA" with "NA" user-missing give 0, 0, 1. The vector stays empty when the
        // column has no such texts.
        user_missing_code_[i].assign(c.texts.size() + 1, 0);
        for (std::size_t t = 0; t < c.texts.size(); ++t) {
            user_missing_code_[i][t + 1] = c.user_missing.HasText(c.texts[t]) ? 1 : 0;
        }
    }
    column_ready_[i] = 1;
}

void DataFile::Load(const std::vector<int32_t>& vars) {
    if (data_.loader == nullptr) {
        return;
    }
    std::vector<std::size_t> unread;
    for (int32_t v : vars) {
        // Numbers that name no variable, such as 0 for an unset role, are skipped, so callers may
        // pass them.
        if (Valid(v) && !Var(v).loaded) {
            unread.push_back(static_cast<std::size_t>(v - 1));
        }
    }
    if (!unread.empty()) {
        data_.loader->Load(data_, unread);
    }
    // Goes over all columns, not just those asked for, so that any column the loader has marked as
    // loaded gets prepared. column_ready_ keeps it to one preparation per column.
    for (std::size_t i = 0; i < data_.columns.size(); ++i) {
        if (column_ready_[i] == 0 && data_.columns[i].loaded) {
            ColumnReady(i);
        }
    }
}

// Returns the code that stands for a missing value: one above the highest code of any value. It
// scans the whole file, ignoring group and sample, so the code stays the same from group to group.
// The reference writes straight into the cache.
int32_t DataFile::MissingCode(int32_t v) const {
    int32_t& code = missing_code_[static_cast<std::size_t>(v - 1)];
    if (code != 0) {
        return code;
    }
    const Column& c = Var(v);
    // The answer for a numeric column without a single value.
    code = 1;
    if (c.is_string) {
        // Texts have the codes 1 to texts.size(), so the next number is free.
        code = static_cast<int32_t>(c.texts.size()) + 1;
        return code;
    }
    bool any = false;
    double high = 0.0;
    // Compact forms: n / 10^scale grows with n, so the highest value is that of the highest integer.
    auto highest = [&]<class I>(const I* data) {
        I top = std::numeric_limits<I>::min(); // the missing value's sentinel
        for (std::size_t r = 0; r < c.numbers.size(); ++r) {
            top = std::max(top, data[r]);
        }
        // If the maximum is still the sentinel, every case is missing and any stays false.
        if (top != std::numeric_limits<I>::min()) {
            any = true;
            high = static_cast<double>(top) / c.numbers.divisor();
        }
    };
    switch (c.numbers.kind()) {
    case NumericColumn::Kind::I8:
        highest(static_cast<const int8_t*>(c.numbers.raw()));
        break;
    case NumericColumn::Kind::I16:
        highest(static_cast<const int16_t*>(c.numbers.raw()));
        break;
    case NumericColumn::Kind::I32:
        highest(static_cast<const int32_t*>(c.numbers.raw()));
        break;
    case NumericColumn::Kind::F64:
        for (std::size_t r = 0; r < c.numbers.size(); ++r) {
            double x = c.numbers[r];
            // The first value is taken whatever its size; compared with the initial 0.0 alone, a
            // column of negative values would never set high.
            if (!IsMissing(x) && (!any || x > high)) {
                high = x;
                any = true;
            }
        }
        break;
    }
    if (any) {
        // Both codes are considered so that the result lies above whichever one a module forms. A
        // highest value of 3.7 gives 4; for -0.5 the floor is -1 and the truncation 0, which gives
        // 1.
        code = static_cast<int32_t>(std::max(FloorCode(high), TruncCode(high)) + 1);
    }
    return code;
}

// Ignores ASCII case. Short names are tried first, so a short name wins over another column's
// equal long name. 0 means there is no such variable.
int32_t DataFile::Find(std::string_view name) const {
    std::string key = text::UpperAscii(name);
    if (auto it = short_index_.find(key); it != short_index_.end()) {
        return it->second;
    }
    if (auto it = long_index_.find(key); it != long_index_.end()) {
        return it->second;
    }
    return 0;
}

// ---- value labels ----

bool DataFile::AddLabel(int32_t v, std::string_view value, std::string_view label) {
    // Loaded first because the column's kind decides how value is read: as a text, or as a number
    // or ".".
    Load({v});
    Labels& l = labels_[static_cast<std::size_t>(v - 1)];
    if (Var(v).is_string) {
        l.text[std::string(value)] = std::string(label);
        return true;
    }
    if (value == ".") {
        l.missing = std::string(label);
        return true;
    }
    double x = 0.0;
    // Text that is no number leaves the labels unchanged. A valid value replaces any label it had.
    if (!text::ParseNumber(value, x)) {
        return false;
    }
    l.numeric[x] = std::string(label);
    return true;
}

std::string DataFile::LevelLabel(int32_t v, int32_t code) const {
    const Labels& l = labels_[static_cast<std::size_t>(v - 1)];
    const Column& c = Var(v);
    // Only missing-value mode delivers the missing code; otherwise every level's code is that of a value,
    // below the missing code, and the column need not be scanned for its highest value.
    if (missing_mode_ != 0 && code == MissingCode(v)) {
        return l.missing.value_or(".");
    }
    if (c.is_string) {
        if (code >= 1 && static_cast<std::size_t>(code) <= c.texts.size()) {
            const std::string& text = c.texts[static_cast<std::size_t>(code - 1)];
            auto it = l.text.find(text);
            return it != l.text.end() ? it->second : text;
        }
        // A code without a text is shown as the number itself; ValueOfLevel reports the same code
        // as missing.
        return std::to_string(code);
    }
    // The lookup uses the whole-number code, so a label given to 1.5 is not found for code 1.
    // GroupText looks up the exact value instead.
    auto it = l.numeric.find(static_cast<double>(code));
    return it != l.numeric.end() ? it->second : std::to_string(code);
}

DataFile::LevelValue DataFile::ValueOfLevel(int32_t v, int32_t code) const {
    LevelValue value;
    const Column& c = Var(v);
    if (missing_mode_ != 0 && code == MissingCode(v)) {
        value.missing = true;
    } else if (c.is_string) {
        if (code >= 1 && static_cast<std::size_t>(code) <= c.texts.size()) {
            value.text = c.texts[static_cast<std::size_t>(code - 1)];
        } else {
            value.missing = true;
        }
    } else {
        // This is the level's code, not a value from the file: cases of 2.7 belong to level 2 and
        // come back as 2.
        value.number = static_cast<double>(code);
    }
    return value;
}

// ---- categories ----

void DataFile::SetCategory(int32_t v, bool on) {
    auto& flag = category_[static_cast<std::size_t>(v - 1)];
    // Setting a flag to the value it already has does nothing, so repeated calls and Restore cause
    // no needless rebuild of the delivery.
    if ((flag != 0) != on) {
        EndCells();
        flag = on ? 1 : 0;
        deliver_dirty_ = true;
        UpdateCompactPlan();
    }
}

void DataFile::SetMissingMode(int32_t mode) {
    // Any nonzero mode is stored as 1, so two different nonzero modes do not count as a change.
    int32_t m = mode != 0 ? 1 : 0;
    if (m != missing_mode_) {
        EndCells();
        missing_mode_ = m;
        deliver_dirty_ = true;
        UpdateCompactPlan();
        // Level counts depend on the mode: with it on, missing cases add a level and user-missing
        // values count as levels of their own.
        ForgetLevels();
    }
}

void DataFile::ForgetLevels() {
    std::fill(level_count_.begin(), level_count_.end(), -1);
}

// Sets seen[code(row)] for each selected case of the current group. The caller sizes seen so that
// every index code returns fits; nothing is checked here.
template <class F> void DataFile::MarkSeen(std::vector<uint8_t>& seen, F&& code) const {
    const std::size_t begin = GroupBegin();
    const std::size_t end = GroupEnd();
    auto mark = [&](std::vector<uint8_t>& to, std::size_t from, std::size_t until) {
        // With no sorted order and no sample a position is the row itself, so the lookups per case
        // can be skipped.
        if (order_rows_ == nullptr && EverySelected()) {
            for (std::size_t row = from; row < until; ++row) {
                to[code(row)] = 1;
            }
            return;
        }
        for (std::size_t p = from; p < until; ++p) {
            const std::size_t row = RowAt(p);
            if (Selected(row)) {
                to[code(row)] = 1;
            }
        }
    };
    // Each piece gets at least kSeenPieceRows positions; a smaller group is done on the calling
    // thread.
    const std::size_t pieces =
        std::min<std::size_t>(UsableThreads(), std::max<std::size_t>(1, (end - begin) / kSeenPieceRows));
    if (pieces <= 1) {
        mark(seen, begin, end);
        return;
    }
    // Each piece marks an array of its own, the first one seen itself, so no two threads write to
    // the same bytes. The arrays are joined by OR once all pieces are done.
    std::vector<std::vector<uint8_t>> more(pieces - 1);
    ParallelFor(pieces, static_cast<unsigned>(pieces), [&](std::size_t k) {
        std::vector<uint8_t>& to = k == 0 ? seen : more[k - 1];
        // For the first piece this changes nothing, as seen already has that size; the other
        // pieces therefore can read seen.size() at the same time.
        to.resize(seen.size(), 0);
        // Neighbouring pieces share their boundary, so no position is lost or done twice: 10
        // positions in 3 pieces split at 0, 3, 6 and 10.
        mark(to, begin + (end - begin) * k / pieces, begin + (end - begin) * (k + 1) / pieces);
        return true;
    });
    for (const std::vector<uint8_t>& m : more) {
        for (std::size_t i = 0; i < seen.size(); ++i) {
            seen[i] |= m[i];
        }
    }
}

int32_t DataFile::CountLevels(int32_t v) const {
    // Puts levels_of_ back to 0 on every way out, exceptions included, so the setting holds for
    // this count only.
    struct Counting {
        int32_t& of;
        ~Counting() { of = 0; }
    } counting{levels_of_};
    levels_of_ = row_table_.empty() ? 0 : v;
    const Column& c = Var(v);
    if (c.is_string) {
        return CountTextLevels(v);
    }
    // For 8-bit and 16-bit columns a flag for each possible stored integer is cheap. For 32 bits
    // and doubles it is not, so those go case by case through LevelCountReference.
    switch (c.numbers.kind()) {
    case NumericColumn::Kind::I8:
        return CountCompactLevels(c, static_cast<const int8_t*>(c.numbers.raw()));
    case NumericColumn::Kind::I16:
        return CountCompactLevels(c, static_cast<const int16_t*>(c.numbers.raw()));
    case NumericColumn::Kind::I32:
    case NumericColumn::Kind::F64:
        break;
    }
    return LevelCountReference(v);
}

int32_t DataFile::CountTextLevels(int32_t v) const {
    const Column& c = Var(v);
    std::vector<uint8_t> seen(c.texts.size() + 1, 0);
    MarkSeen(seen, [&](std::size_t row) { return static_cast<std::size_t>(c.codes[row]); });
    // Code 0 is the missing value and is not a level by itself.
    bool any_missing = seen[0] != 0;
    int32_t n = 0;
    for (std::size_t code = 1; code < seen.size(); ++code) {
        if (seen[code] == 0) {
            continue;
        }
        // Outside missing-value mode a user-missing text is treated as missing; in that mode it is
        // counted like any other text.
        if (missing_mode_ == 0 && UserMissingCode(v, static_cast<int32_t>(code))) {
            any_missing = true;
        } else {
            ++n;
        }
    }
    // All missing cases together add one level, and only in missing-value mode.
    return n + (any_missing && missing_mode_ != 0 ? 1 : 0);
}

//! The level count from the distinct stored integers of a compact column: their values' level codes are
//! those of every case, so their distinct floors and truncations are the distinct codes of the cases.
template <class I> int32_t DataFile::CountCompactLevels(const Column& c, const I* data) const {
    using U = std::make_unsigned_t<I>;
    // One flag for each bit pattern: 256 for int8_t, 65536 for int16_t.
    std::vector<uint8_t> seen(std::size_t{1} << (8 * sizeof(I)), 0);
    // Going through the unsigned type gives an index that is never negative: an int8_t of -1 marks
    // entry 255. The loop below casts back the same way.
    MarkSeen(seen, [&](std::size_t row) { return static_cast<std::size_t>(static_cast<U>(data[row])); });
    const bool drop_user = missing_mode_ == 0 && !c.user_missing.Empty();
    bool any_missing = false;
    std::vector<int64_t> floors;
    std::vector<int64_t> truncs;
    bool truncs_differ = false;
    int64_t low = std::numeric_limits<int64_t>::max();
    int64_t high = std::numeric_limits<int64_t>::min();
    for (std::size_t u = 0; u < seen.size(); ++u) {
        if (seen[u] == 0) {
            continue;
        }
        const auto stored = static_cast<I>(static_cast<U>(u));
        // The lowest integer is the missing marker and must not be divided like a value. Others
        // are scaled: 25 with a divisor of 10 is 2.5.
        const double x = stored == std::numeric_limits<I>::min()
                             ? kMissing
                             : static_cast<double>(stored) / c.numbers.divisor();
        if (IsMissing(x) || (drop_user && c.user_missing.Has(x))) {
            any_missing = true;
            continue;
        }
        const int64_t f = FloorCode(x);
        const int64_t t = TruncCode(x);
        floors.push_back(f);
        truncs.push_back(t);
        truncs_differ = truncs_differ || t != f;
        // A floor is never above its truncation, so the lowest floor and the highest truncation
        // bound both lists for CountDistinct.
        low = std::min(low, f);
        high = std::max(high, t);
    }
    int32_t n = CountDistinct(floors, low, high);
    // Values -1.5, -0.5 and 0.5 have the floors -2, -1, 0 but the truncations -1, 0, 0. A module
    // may form either, so the larger count, 3, is taken.
    if (truncs_differ) {
        n = std::max(n, CountDistinct(truncs, low, high));
    }
    return n + (any_missing && missing_mode_ != 0 ? 1 : 0);
}

// Counts case by case, without threads or tables of stored integers. It serves 32-bit and double
// columns in CountLevels, and its rules for missing values must match those of CountTextLevels and
// CountCompactLevels.
int32_t DataFile::LevelCountReference(int32_t v) const {
    const Column& c = Var(v);
    bool any_missing = false;
    int32_t n = 0;
    if (c.is_string) {
        std::vector<uint8_t> seen(c.texts.size() + 1, 0);
        for (std::size_t p = GroupBegin(); p < GroupEnd(); ++p) {
            std::size_t row = RowAt(p);
            if (!Selected(row)) {
                continue;
            }
            int32_t code = c.codes[row];
            if (code == 0 || (missing_mode_ == 0 && UserMissingCode(v, code))) {
                any_missing = true;
            } else if (seen[static_cast<std::size_t>(code)] == 0) {
                seen[static_cast<std::size_t>(code)] = 1;
                ++n;
            }
        }
    } else {
        // User-missing values count as missing, except in missing-value mode where each is a level.
        const bool drop_user = missing_mode_ == 0 && !c.user_missing.Empty();
        std::vector<int64_t> floors;
        std::vector<int64_t> truncs;
        int64_t low = std::numeric_limits<int64_t>::max();
        int64_t high = std::numeric_limits<int64_t>::min();
        for (std::size_t p = GroupBegin(); p < GroupEnd(); ++p) {
            std::size_t row = RowAt(p);
            if (!Selected(row)) {
                continue;
            }
            double x = c.numbers[row];
            if (IsMissing(x) || (drop_user && c.user_missing.Has(x))) {
                any_missing = true;
                continue;
            }
            int64_t f = FloorCode(x);
            int64_t t = TruncCode(x);
            floors.push_back(f);
            // Only the truncations that differ are kept, as a sign that a second count is needed.
            // The full list is built below only in that case, which spares columns without
            // negative values a second pass.
            if (t != f) {
                truncs.push_back(t);
            }
            low = std::min(low, f);
            high = std::max(high, t);
        }
        int32_t nf = CountDistinct(floors, low, high);
        if (truncs.empty()) {
            n = nf;
        } else {
            // Negative values: floor and truncation differ; a module may form either, so count the larger.
            std::vector<int64_t> all_truncs;
            all_truncs.reserve(floors.size());
            for (std::size_t p = GroupBegin(); p < GroupEnd(); ++p) {
                std::size_t row = RowAt(p);
                const double x = c.numbers[row];
                // Must be the same filter as in the first pass, so that both counts cover the same
                // cases and low and high still bound the codes.
                if (Selected(row) && !IsMissing(x) && !(drop_user && c.user_missing.Has(x))) {
                    all_truncs.push_back(TruncCode(c.numbers[row]));
                }
            }
            n = std::max(nf, CountDistinct(all_truncs, low, high));
        }
    }
    if (any_missing && missing_mode_ != 0) {
        ++n;
    }
    return n;
}

void DataFile::CollectLevels() {
    // The uncounted categories are gathered first so that one Load call fetches all their columns
    // together.
    std::vector<int32_t> categories;
    for (int32_t v = 1; v <= VariableCount(); ++v) {
        if (IsCategory(v) && level_count_[static_cast<std::size_t>(v - 1)] < 0) {
            categories.push_back(v);
        }
    }
    Load(categories);
    for (int32_t v = 1; v <= VariableCount(); ++v) {
        if (IsCategory(v) && level_count_[static_cast<std::size_t>(v - 1)] < 0) {
            level_count_[static_cast<std::size_t>(v - 1)] = CountLevels(v);
        }
    }
}

int32_t DataFile::LevelCount(int32_t v) {
    // -1 means not counted since the last ForgetLevels. The reference stores the new count in the
    // cache; v need not be a category.
    int32_t& n = level_count_[static_cast<std::size_t>(v - 1)];
    if (n < 0) {
        Load({v});
        n = CountLevels(v);
    }
    return n;
}

int32_t DataFile::SnapshotSize() const {
    // One word for the mode and one for each 32 variables begun: 40 variables take 3 words.
    return 1 + (VariableCount() + 31) / 32;
}

void DataFile::Snapshot(int32_t* out) const {
    out[0] = missing_mode_;
    for (int32_t w = 1; w < SnapshotSize(); ++w) {
        uint32_t bits = 0;
        for (int32_t b = 0; b < 32; ++b) {
            // Word w, bit b belongs to variable (w - 1) * 32 + b + 1, so bit 0 of word 2 is
            // variable 33. Restore reads the same layout.
            int32_t v = (w - 1) * 32 + b + 1;
            if (v <= VariableCount() && IsCategory(v)) {
                bits |= uint32_t{1} << b;
            }
        }
        // Copies the bit pattern as it is, since bit 31 would make the number too large for an
        // int32_t.
        std::memcpy(&out[w], &bits, sizeof bits);
    }
}

bool DataFile::Restore(int32_t count, const int32_t* in) {
    // A snapshot of another size is refused before anything is changed.
    if (count != SnapshotSize()) {
        return false;
    }
    SetMissingMode(in[0]);
    for (int32_t v = 1; v <= VariableCount(); ++v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &in[1 + (v - 1) / 32], sizeof bits);
        SetCategory(v, ((bits >> ((v - 1) % 32)) & 1U) != 0);
    }
    return true;
}

// ---- BY groups ----

void DataFile::SetBy(std::vector<int32_t> vars) {
    EndCells();
    // The values have to be in memory before the columns are sorted below.
    Load(vars);
    by_ = std::move(vars);
    order_.clear();
    group_start_ = {0, data_.rows};
    // With no BY variables or no rows the single group set above stays, and an empty order_ means
    // file order.
    if (!by_.empty() && data_.rows > 0) {
        std::vector<const Column*> columns;
        for (int32_t v : by_) {
            columns.push_back(&Var(v));
        }
        GroupOrder g = OrderByColumns(columns, data_.rows);
        order_ = std::move(g.order);
        group_start_ = std::move(g.group_start);
    }
    // Points into order_, so it must be set again whenever order_ is replaced. Null tells MarkSeen
    // that the cases are in file order.
    order_rows_ = order_.empty() ? nullptr : order_.data();
    group_ = 0;
    GroupChanged();
}

void DataFile::FirstGroup() {
    group_ = 0;
    GroupChanged();
}

bool DataFile::NextGroup() {
    // group_start_ has one entry more than there are groups: with 3 groups it has 4, and group 2
    // is the last. Adding to group_ avoids a subtraction that could wrap below zero. On false the
    // current group stays.
    if (group_ + 2 >= group_start_.size()) {
        return false;
    }
    ++group_;
    GroupChanged();
    return true;
}

std::string DataFile::GroupText() const {
    std::string text;
    // The group's first case in the file's order (while cells are served, a group of cases none of which
    // is in the sample has no cell, and is named as without them).
    const std::vector<std::size_t>& starts = serving_cells_ ? file_group_start_ : group_start_;
    if (starts[group_] >= starts[group_ + 1]) {
        return text;
    }
    const std::vector<int32_t>& order = serving_cells_ ? file_order_ : order_;
    // The order lists row numbers by position; when it is empty, the position is the row. All
    // cases of a group share their BY values, so one row is enough.
    const std::size_t row = order.empty() ? starts[group_] : static_cast<std::size_t>(order[starts[group_]]);
    for (int32_t v : by_) {
        const Column& c = Var(v);
        const Labels& l = labels_[static_cast<std::size_t>(v - 1)];
        std::string value;
        if (c.is_string) {
            int32_t code = c.codes[row];
            if (code == 0) {
                value = ".";
            } else {
                const std::string& t = c.texts[static_cast<std::size_t>(code - 1)];
                auto it = l.text.find(t);
                value = it != l.text.end() ? it->second : t;
            }
        } else {
            double x = c.numbers[row];
            if (IsMissing(x)) {
                value = l.missing.value_or(".");
            } else {
                // The exact value is the key, not its level code, so 1.5 finds its own label here.
                auto it = l.numeric.find(x);
                value = it != l.numeric.end() ? it->second : NumberText(x);
            }
        }
        if (!text.empty()) {
            text += ", ";
        }
        text += c.short_name + " = " + value;
    }
    return text;
}

// Resets everything that belongs to one group. It has to run after each change of group_,
// group_start_ or the sample, or the level counts, the number of cases and the read position would
// still be those of the earlier group.
void DataFile::GroupChanged() {
    group_end_ = GroupEnd();
    served_table_ = 0;
    tables_begun_ = 0;
    ForgetLevels();
    CountGroupCases();
    Rewind();
}

void DataFile::CountGroupCases() {
    std::size_t n = 0;
    if (EverySelected()) {
        n = GroupEnd() - GroupBegin();
    } else {
        for (std::size_t p = GroupBegin(); p < GroupEnd(); ++p) {
            n += Selected(RowAt(p)) ? 1 : 0;
        }
    }
    group_cases_ = static_cast<int32_t>(n);
}

// ---- sample ----

void DataFile::SetSample(int64_t count, double fraction, uint64_t seed) {
    EndCells();
    const std::size_t rows = data_.rows;
    // One flag per row, all off. An empty vector, as ClearSample leaves it, means that there is no
    // sample.
    selected_.assign(rows, 0);
    std::mt19937_64 gen(seed);
    // A positive count takes precedence; fraction is used only without one.
    if (count > 0) {
        // Selection sampling: exactly min(count, rows) cases, each subset equally likely.
        std::size_t wanted = std::min(static_cast<std::size_t>(count), rows);
        std::size_t taken = 0;
        for (std::size_t r = 0; r < rows && taken < wanted; ++r) {
            // A row is taken with probability (still wanted) / (rows left): for 2 of 4 rows that
            // is 2/4, then 1/3 if the first was taken. Once as many are wanted as are left, the
            // draw below 1 always succeeds, so the number comes out exact.
            if (static_cast<double>(rows - r) * Uniform(gen) < static_cast<double>(wanted - taken)) {
                selected_[r] = 1;
                ++taken;
            }
        }
    } else {
        for (std::size_t r = 0; r < rows; ++r) {
            // Each row is drawn on its own, so the size of the sample varies around fraction *
            // rows. A fraction of 1 takes every row and 0 takes none.
            selected_[r] = Uniform(gen) < fraction ? 1 : 0;
        }
    }
    UpdateCompactPlan();
    GroupChanged();
}

void DataFile::ClearSample() {
    // Without a sample nothing happens, and the read position is kept.
    if (!selected_.empty()) {
        EndCells();
        selected_.clear();
        selected_.shrink_to_fit();
        UpdateCompactPlan();
        GroupChanged();
    }
}

// ---- cases ----

void DataFile::Rewind() {
    position_ = GroupBegin();
    // Until the next case is read there is no current row, and the reference weight and frequency
    // of a set variable are 0.
    has_row_ = false;
}

// The result points into the columns, the user-missing tables and the counted vectors instead of
// copying them, so it holds only while these stay in place. The variables must be loaded, since
// MissingCode scans their values.
DeliverySettings DataFile::CurrentDelivery(const std::vector<int32_t>& variables) const {
    DeliverySettings s;
    for (int32_t v : variables) {
        DeliveredVariable d;
        d.variable = v;
        d.column = &Var(v);
        // Only a category in missing-value mode gets a level code for missing; all other variables
        // receive kMissing.
        d.coded_missing = missing_mode_ != 0 && IsCategory(v);
        d.missing = d.coded_missing ? static_cast<double>(MissingCode(v)) : kMissing;
        d.user_missing_codes = &user_missing_code_[static_cast<std::size_t>(v - 1)];
        s.variables.push_back(d);
    }
    auto numeric = [this](int32_t v) { return Valid(v) ? &Var(v) : nullptr; };
    s.weight = numeric(weight_);
    s.frequency = numeric(frequency_);
    if (serving_counted_) {
        s.counted_weight = &counted_weight_;
        s.counted_frequency = &counted_frequency_;
    }
    return s;
}

void DataFile::RebuildDelivery() {
    compact_plan_ = false;
    std::vector<int32_t> deliver;
    for (int32_t v = 1; v <= VariableCount(); ++v) {
        // Only categories and variables with a role in the weighting, frequency or design are
        // delivered, so no other column is loaded for it.
        if (IsCategory(v) || v == weight_ || v == frequency_ || v == design_.strata || v == design_.cluster) {
            deliver.push_back(v);
        }
    }
    Load(deliver);
    deliver_dirty_ = false;
    // Records the weight and frequency variables that this delivery was built for.
    built_weight_ = weight_;
    built_frequency_ = frequency_;
    delivery_.Build(CurrentDelivery(deliver));
    UpdateCompactPlan();
}

bool DataFile::NextCaseGeneral(char* text, double* values) {
    if (DeliveryStale()) {
        RebuildDelivery();
    }
    const std::size_t end = GroupEnd();
    std::size_t row = 0;
    if (order_.empty() && EverySelected()) {
        if (position_ >= end) {
            // The end of the group also rewinds, so the call after a false starts again with the
            // group's first case.
            Rewind();
            return false;
        }
        row = position_++;
    } else {
        for (;;) {
            if (position_ >= end) {
                Rewind();
                return false;
            }
            row = RowAt(position_++);
            if (Selected(row)) {
                break;
            }
        }
    }
    // Kept for the weight and frequency of the current case, which are read by row after this
    // call.
    row_ = row;
    has_row_ = true;
    delivery_.Deliver(row, text, values);
    return true;
}

// Gives the cases in the same order as NextCaseGeneral, but tests each position without the
// shortcut and uses DeliverReference.
bool DataFile::NextCaseReference(char* text, double* values) {
    if (DeliveryStale()) {
        RebuildDelivery();
    }
    const std::size_t end = GroupEnd();
    while (position_ < end) {
        const std::size_t row = RowAt(position_++);
        if (!Selected(row)) {
            continue;
        }
        row_ = row;
        has_row_ = true;
        delivery_.DeliverReference(row, text, values);
        return true;
    }
    Rewind();
    return false;
}

int32_t DataFile::RoundedFrequency(double x) {
    // Halves round away from zero, so 2.5 becomes 3, while 0.4 becomes 0. The cap is applied
    // before the cast, which could not hold a larger number.
    return static_cast<int32_t>(std::min(std::round(x), 2147483647.0));
}

int32_t DataFile::FrequencyValueReference() const {
    // Without a frequency variable each case counts once, even before the first case is read.
    if (frequency_ == 0 && !serving_counted_) {
        return 1;
    }
    if (!has_row_) {
        return 0;
    }
    if (serving_counted_) {
        return RoundedFrequency(counted_frequency_[row_]);
    }
    double x = Var(frequency_).numbers[row_];
    // Written as !(x > 0.0) so that a NaN is turned down along with zero and negative numbers.
    if (IsMissing(x) || !(x > 0.0) || Var(frequency_).user_missing.Has(x)) {
        return 0;
    }
    return RoundedFrequency(x);
}

double DataFile::WeightValueReference() const {
    // Tested before the counted values, so without a weight variable the weight is 1 even while
    // counted cases are served.
    if (weight_ == 0) {
        return 1.0;
    }
    if (!has_row_) {
        return 0.0;
    }
    if (serving_counted_) {
        return counted_weight_[row_];
    }
    double x = Var(weight_).numbers[row_];
    // Missing and user-missing weights become 0; negative ones are passed on unchanged, unlike
    // negative frequencies.
    return (IsMissing(x) || Var(weight_).user_missing.Has(x)) ? 0.0 : x;
}

// ---- the current file ----

DataFile* g_current_file = nullptr;

void Install(Dataset data) {
    static int32_t next_handle = 1;
    // The new file is built completely before the slot is touched, so if its construction throws,
    // the current file stays in place.
    auto file = std::make_unique<DataFile>(std::move(data), next_handle);
    // Handles run from 1 to the int32 maximum and then start again at 1, so 0 is never given out.
    next_handle = next_handle == std::numeric_limits<int32_t>::max() ? 1 : next_handle + 1;
    Slot() = std::move(file);
    g_current_file = Slot().get();
}

void CloseCurrent() {
    // Cleared before the file is destroyed, so that the pointer never refers to a file that is
    // gone.
    g_current_file = nullptr;
    Slot().reset();
}

} // namespace hostk::data
