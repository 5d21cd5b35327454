// Notes on named statistics that printed nothing (see statistic_notes.hpp).
#include "korva/stats/statistic_notes.hpp"

#include "korva/module/item_notes.hpp"
#include "korva/stats/layer_tables.hpp"

#include <array>
#include <cstring>
#include <string_view>

namespace korva::stats {

namespace {

constexpr std::array<const char*, 20> kKeywords = {"CHIS", "LRCH", "MCNE", "YATE", "FISH", "COCH", "ODDS",
                                                   "PHI ", "CRAM", "CONT", "GAMM", "TAUB", "TAUC", "YULE",
                                                   "KAPP", "RHO ", "SOME", "LAMB", "UNCE", "MANT"};

int Index(const char* keyword) {
    for (std::size_t i = 0; i < kKeywords.size(); ++i) {
        if (std::strncmp(kKeywords[i], keyword, 4) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool Is(std::string_view keyword, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
        if (keyword == n) {
            return true;
        }
    }
    return false;
}

//! Why a named statistic printed nothing for a two-way table of R rows and C columns.
ItemNote TwoWayReason(std::string_view k, int32_t R, int32_t C) {
    const bool two_by_two = R == 2 && C == 2;
    if (Is(k, {"MCNE", "KAPP"}) && R != C) {
        return ItemNote::Square;
    }
    if (Is(k, {"YATE", "FISH", "ODDS", "YULE"}) && !two_by_two) {
        return ItemNote::TwoByTwo;
    }
    if (k == "COCH" && (R != 2 || C <= 2)) {
        return ItemNote::TwoRowsMany;
    }
    if (k == "CRAM" && two_by_two) {
        return ItemNote::SameAsPhi;
    }
    if (k == "MANT") {
        return ItemNote::StratifiedOnly;
    }
    return ItemNote::NotComputable;
}

//! The items of the extensions that print for some shapes only, with the reason each gives elsewhere.
struct ShapedItem {
    const char* item;
    bool two_by_two; //!< a 2 x 2 table only
    bool per_layer;  //!< also printed for each layer under LAYERS
    bool stratified; //!< a 2 x 2 x K table only
};

constexpr std::array<ShapedItem, 7> kShapedItems{{
    {"EXAC", false, true, false},
    {"MONT", false, true, false},
    {"CINT", false, false, false},
    {"DIRS", false, false, false},
    {"WKAP", false, false, false},
    {"RISK", true, false, false},
    {"BRES", false, false, true},
}};

//! The notes for the named items of the extensions that the table's shape leaves out: the exact tests,
//! the intervals, the directional measures and the weighted kappas of two-way tables (the exact tests
//! also of each layer under LAYERS), the risks of a 2 x 2 table, the Breslow-Day test of a 2 x 2 x K
//! table.
void NoteShapedItems(int32_t nf, int32_t R, int32_t C, const char* print_items) {
    const bool two_way = nf == 2 && R >= 2 && C >= 2;
    const bool stratified = nf == 3 && R == 2 && C == 2;
    for (const ShapedItem& i : kShapedItems) {
        if (!ItemNamed(print_items, i.item)) {
            continue;
        }
        if (i.stratified) {
            if (!stratified) {
                NoteItem(i.item, ItemNote::StratifiedOnly);
            }
            continue;
        }
        if (i.per_layer && nf >= 3 && LayerStatisticsOn()) {
            continue;
        }
        if (nf == 1 || (nf == 2 && R == 1)) {
            NoteItem(i.item, ItemNote::OneWay);
        } else if (i.two_by_two && !(nf == 2 && R == 2 && C == 2)) {
            NoteItem(i.item, ItemNote::TwoByTwo);
        } else if (nf >= 3) {
            NoteItem(i.item, ItemNote::TwoWayOnly);
        } else if (!two_way) {
            NoteItem(i.item, ItemNote::NotComputable);
        }
    }
}

} // namespace

void PrintedStatistics::Mark(const char* keyword) {
    if (const int i = Index(keyword); i >= 0) {
        bits_ |= 1u << static_cast<unsigned>(i);
    }
}

bool PrintedStatistics::Has(const char* keyword) const {
    const int i = Index(keyword);
    return i >= 0 && (bits_ & (1u << static_cast<unsigned>(i))) != 0;
}

void NoteUnprintedStatistics(const CellStore& store, const char* print_items,
                             const PrintedStatistics& printed) {
    const int32_t nf = store.NumFactors;
    const int32_t C = nf >= 1 ? store.LevelCount[nf - 1] : 1;
    const int32_t R = nf >= 2 ? store.LevelCount[nf - 2] : 1;
    const bool stratified = nf == 3 && R == 2 && C == 2;
    if (nf >= 3 && !stratified && !printed.Any() && ItemNamed(print_items, "STAT")) {
        NoteItem("STAT", ItemNote::NoStatistics);
    }
    NoteShapedItems(nf, R, C, print_items);
    for (const char* keyword : kKeywords) {
        if (printed.Has(keyword) || !ItemNamed(print_items, keyword)) {
            continue;
        }
        const std::string_view k(keyword, 4);
        ItemNote why = ItemNote::NotComputable;
        if (nf >= 4 || (nf == 3 && !stratified)) {
            why = k == "MANT" ? ItemNote::StratifiedOnly : ItemNote::NoStatistics;
        } else if (nf == 3) {
            why = k == "MANT" ? ItemNote::NotComputable : ItemNote::TwoWayOnly;
        } else if (R == 1 || C == 1) {
            why = k == "CHIS" || C == 1 ? ItemNote::NotComputable : ItemNote::OneWay;
            if (k == "MANT") {
                why = ItemNote::StratifiedOnly;
            }
        } else {
            why = TwoWayReason(k, R, C);
        }
        NoteItem(keyword, why);
    }
}

} // namespace korva::stats
