// The print bound (print_bound.hpp).
#include "command/print_bound.hpp"

#include "command/command_tables.hpp"
#include "data/data_file.hpp"
#include "output/model.hpp"
#include "runtime/settings.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::data {

namespace {

//! True when the print items show the table cell by cell: the explicit items name a display, the
//! listing or a readable table of the cells; without explicit items the print levels from MEDIUM on
//! show the frequencies. Statistics alone print a few lines whatever the table's size.
bool CellsArePrinted() {
    static constexpr std::array<std::string_view, 18> kCellItems = {
        "FREQ", "PERC", "ROWP", "COLP", "EXPE", "DEVI", "RESI", "STAN", "LIST",
        "ADJR", "ADJP", "PERI", "ROWI", "COLI", "CLET", "VERT", "STAC", "SVSE"};
    const out::Settings& settings = out::CurrentSettings();
    if (!settings.print_items) {
        return settings.print_level >= 2;
    }
    return std::any_of(settings.print_items->begin(), settings.print_items->end(),
                       [](const std::string& item) {
                           return std::find(kCellItems.begin(), kCellItems.end(), item) != kCellItems.end();
                       });
}

} // namespace

void CheckPrintBound(DataFile& f) {
    out::OutputModel& model = out::Model();
    if (model.ByteLimit() == 0 || !CellsArePrinted()) {
        return;
    }
    std::vector<int32_t> categories;
    for (int32_t v = 1; v <= f.VariableCount(); ++v) {
        if (f.IsCategory(v)) {
            categories.push_back(v);
        }
    }
    const std::vector<int32_t> table = PassTable(f.VariableCount(), categories);
    if (table.empty()) {
        return;
    }
    // The same bound the module sizes its cells with: each factor's levels and its margin.
    double cells = 1.0;
    std::string names;
    for (const int32_t v : table) {
        cells *= static_cast<double>(f.LevelCount(v)) + 1.0;
        names += (names.empty() ? "" : " by ") + f.Var(v).name;
    }
    model.CheckRoom(cells * static_cast<double>(sizeof(out::Element)),
                    fmt::format("the table of {} can have {:.0f} cells", names, cells));
}

} // namespace hostk::data
