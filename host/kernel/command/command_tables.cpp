// The tables of a TABULATE (command_tables.hpp).
#include "command/command_tables.hpp"

#include <algorithm>
#include <utility>

namespace hostk::data {

namespace {

// Collects the variable lists read for one command and works out from them which tables it makes.
// The lists and the last variable asked for are static and unlocked, shared by all callers.
// ForgetVariableLists has to come before a new command's lists, or they would be crossed with the
// old ones.
std::vector<std::vector<int32_t>>& Lists() {
    static std::vector<std::vector<int32_t>> lists;
    return lists;
}

int32_t& LastAsked() {
    static int32_t variable = 0;
    return variable;
}

} // namespace

void ForgetVariableLists() {
    Lists().clear();
    LastAsked() = 0;
}

void NoteLevelsAsked(int32_t variable) {
    LastAsked() = variable;
}

std::vector<int32_t> PassTable(int32_t variables, const std::vector<int32_t>& categories) {
    for (std::vector<int32_t>& table : CommandTables(variables, categories)) {
        if (table.front() == LastAsked()) {
            return std::move(table);
        }
    }
    return {};
}

void NoteVariableList(const int32_t* list, int32_t count) {
    // A negative count is kept as an empty list; as the first list it stands for every variable.
    Lists().emplace_back(list, list + std::max(0, count));
}

std::vector<std::vector<int32_t>> CommandTables(int32_t variables, const std::vector<int32_t>& categories) {
    const std::vector<std::vector<int32_t>>& lists = Lists();
    if (lists.empty()) {
        return {};
    }
    std::vector<int32_t> first = lists[0];
    if (first.empty()) { // no variables named: every variable of the file
        for (int32_t v = 1; v <= variables; ++v) {
            first.push_back(v);
        }
    }
    std::vector<int32_t> crossed;
    for (std::size_t i = 1; i < lists.size(); ++i) {
        // A later list adds one crossing variable, so any other length leaves the tables unknown.
        if (lists[i].size() != 1) {
            return {};
        }
        crossed.push_back(lists[i][0]);
    }
    std::vector<std::vector<int32_t>> tables;
    std::vector<int32_t> all;
    for (int32_t v : first) {
        std::vector<int32_t> table = {v};
        table.insert(table.end(), crossed.begin(), crossed.end());
        all.insert(all.end(), table.begin(), table.end());
        tables.push_back(std::move(table));
    }
    std::vector<int32_t> wanted = categories;
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::sort(wanted.begin(), wanted.end());
    // Lists {1, 2} and {3} give tables {1, 3} and {2, 3}, whose union {1, 2, 3} must equal the
    // sorted categories.
    return all == wanted ? tables : std::vector<std::vector<int32_t>>{};
}

} // namespace hostk::data
