// The print bound (print_bound.hpp).
#include "command/print_bound.hpp"

#include "command/command_tables.hpp"
#include "data/data_file.hpp"
#include "output/model.hpp"

#include <fmt/format.h>
#include <string>
#include <vector>

namespace hostk::data {

void CheckPrintBound(DataFile& f) {
    out::OutputModel& model = out::Model();
    if (model.ByteLimit() == 0) {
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
