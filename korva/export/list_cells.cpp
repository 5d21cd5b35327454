// The cell listing (see list_cells.hpp).
#include "korva/export/list_cells.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/numbers.hpp"
#include "korva/print/layout.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace korva {

namespace {

constexpr int32_t kLineChars = 200;
constexpr int32_t kLabelChars = 32;
constexpr int32_t kCountWidth = 9;
constexpr int32_t kLastLabelLetters = 40;

//! Characters of a count as a whole number.
int32_t CountWidth(double count) {
    std::array<char, 48> text{};
    host::choll(count, 40, 0, text.data());
    return host::sys_strlen_ex(text.data());
}

//! The title: the host's format text with its one text conversion replaced by the names line.
void FormatTitle(const char* format, const char* names, std::array<char, kLineChars>& title) {
    size_t out = 0;
    const size_t room = title.size() - 1;
    bool used = false;
    for (const char* c = format == nullptr ? "" : format; *c != '\0' && out < room; ++c) {
        if (c[0] == '%' && c[1] == '%') {
            title[out++] = '%';
            ++c;
        } else if (c[0] == '%' && c[1] == 's' && !used) {
            for (const char* n = names; *n != '\0' && out < room; ++n) {
                title[out++] = *n;
            }
            used = true;
            ++c;
        } else {
            title[out++] = *c;
        }
    }
    title[out] = '\0';
}

} // namespace

void ListCells(char* label_slots, const CellStore& s, int32_t w) {
    const int32_t handle = host::INQKS_EX();
    host::BEGIN_TABLE(3);
    for (int32_t t = 0; t < 4; ++t) {
        const char* heading = host::getcstr_ex(kModuleNumber, number::kTextListingFrequency + t);
        host::TABLE_ELEMENT(heading, 5, host::sys_strlen_ex(heading), 0, 0, t, 0);
    }

    // The names line: a blank, then a field of w + 1 characters per factor. Factors past the 200
    // characters keep their column headings but are left out of the title.
    std::array<char, kLineChars> names{};
    names.fill(' ');
    std::array<char, kLineChars> name{};
    const int32_t name_width = std::clamp<int32_t>(w, 1, kLineChars - 1);
    int32_t end = 1;
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        name.fill('\0');
        host::CVARNAME(s.FactorVars[f - 1], name.data(), name_width, handle);
        const int32_t length = host::sys_strlen_ex(name.data());
        host::TABLE_ELEMENT(name.data(), 5, length, 0, 0, 3 + f, 0);
        const int32_t offset = 1 + (f - 1) * (name_width + 1);
        if (offset + name_width + 1 < kLineChars) {
            std::memcpy(names.data() + offset, name.data(), static_cast<size_t>(length));
            end = offset + name_width + 1;
        }
    }
    names[static_cast<size_t>(end)] = '\0';
    std::array<char, kLineChars> title{};
    FormatTitle(host::getcstr_ex(kModuleNumber, number::kTextListingTitle), names.data(), title);
    host::TABLE_ELEMENT(title.data(), 3, host::sys_strlen_ex(title.data()), 0, 0, 0, 0);

    double sum = 0.0;
    for (int32_t k = 1; k <= s.NumCells; ++k) {
        sum += s.CellFreq[k - 1];
    }
    // The two count columns are as wide as the largest count (the sum) needs, at least 9 characters;
    // the columns right of them move over by what they grew.
    const int32_t extra = std::max(CountWidth(sum) - kCountWidth, 0);
    double cumulative = 0.0;
    double cumulative_percent = 0.0;
    int32_t row = 0;
    const ColMajor<float> levels = s.CellLevel();
    const ColMajor<int32_t> codes = s.Codes();
    const int32_t copy = std::min(w, kLabelChars - 1);
    for (int32_t k = 1; k <= s.NumCells; ++k) {
        if (host::INTCHK()) {
            host::END_TABLE();
            host::PRTERR_EX(kHostList, number::kErrorUserStop);
            host::SETERR_EX(1);
            return;
        }
        for (int32_t f = 1; f <= s.NumFactors; ++f) {
            const int32_t index = static_cast<int32_t>(levels(k, f));
            host::ITOLAB_EX(s.FactorVars[f - 1], codes(index, f), label_slots + (f - 1) * w, w, handle);
        }
        const double freq = s.CellFreq[k - 1];
        cumulative += freq;
        const double percent = freq * 100.0 / sum;
        cumulative_percent += percent;
        if (!(freq > 0.0)) {
            continue;
        }
        row += 1;
        host::TABLE_ELEMENT(freq, kCountWidth + extra, 0, row, 0, 1);
        host::TABLE_ELEMENT(cumulative, kCountWidth + extra, 0, row, 1, 11 + extra);
        host::TABLE_ELEMENT(percent, 6, 1, row, 2, 20 + 2 * extra);
        host::TABLE_ELEMENT(cumulative_percent, 6, 1, row, 3, 26 + 2 * extra);
        for (int32_t f = 1; f <= s.NumFactors; ++f) {
            const int32_t position = 33 + 2 * extra + 13 * (f - 1);
            // A label longer than its slot is sent in full: wrapped within the slot, or within 40
            // letters in the last column, which has nothing at its right.
            std::array<char, print::kFullLabelBytes + 1> full{};
            const int32_t index = static_cast<int32_t>(levels(k, f));
            host::ITOLABX_EX(s.FactorVars[f - 1], codes(index, f), full.data(),
                             static_cast<int32_t>(full.size()), handle);
            const std::string whole = print::Trimmed(full.data());
            if (static_cast<int32_t>(whole.size()) > copy) {
                const int32_t width = f == s.NumFactors ? kLastLabelLetters : copy;
                host::TABLE_LABEL(whole.c_str(), width, row, 3 + f, position, true);
                continue;
            }
            std::array<char, kLabelChars + 1> label{};
            label.fill(' ');
            std::memcpy(label.data(), label_slots + (f - 1) * w, static_cast<size_t>(copy));
            host::LJSTR_EX(label.data(), copy);
            const int32_t length = host::NBLANK_EX(label.data(), copy);
            label[static_cast<size_t>(length)] = '\0';
            host::TABLE_ELEMENT(label.data(), 0, length, 0, row, 3 + f, position);
        }
    }
    host::END_TABLE();
}

} // namespace korva
