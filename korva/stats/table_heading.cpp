// The statistics' table heading (see table_heading.hpp).
#include "korva/stats/table_heading.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/print/table_names.hpp"

#include <string>

namespace korva::stats {

namespace {

constexpr int32_t kMsgTableHeading = 140; // "Statistics of the table a * b"

//! The names of the armed table; empty when none is armed or its heading was shown.
std::string& Pending() {
    static std::string names;
    return names;
}

} // namespace

TableHeadingScope::TableHeadingScope(const CellStore& s, bool armed) {
    Pending() = armed ? TableNames(s, host::INQKS_EX()) : std::string{};
}

TableHeadingScope::~TableHeadingScope() {
    Pending().clear();
}

void ShowTableHeading() {
    std::string& names = Pending();
    if (!names.empty()) {
        const std::string text = std::move(names);
        names.clear();
        host::PRTMSG_EX(kModuleNumber, kMsgTableHeading, 0, 0, text.c_str());
    }
}

void StatisticsMessage(int32_t number, int32_t value, const char* text) {
    ShowTableHeading();
    host::PRTMSG_EX(kModuleNumber, number, 0, value, text);
}

} // namespace korva::stats
