// A .sav or .dta file read back through ReadStat's parser: column names, types and every value.
#pragma once

#include <gtest/gtest.h>
#include <readstat.h>
#include <string>
#include <variant>
#include <vector>

namespace korva_test {

using Cell = std::variant<std::monostate, double, std::string>; // monostate: missing

// What the two handlers collect: names and types in column order, and rows indexed by observation,
// then column.
struct ParsedFile {
    std::vector<std::string> names;
    std::vector<readstat_type_t> types;
    std::vector<std::vector<Cell>> rows;
};

// Must run for all columns before the first value arrives, since OnValue takes the width of a row
// from names.
inline int OnVariable(int, readstat_variable_t* variable, const char*, void* ctx) {
    auto* p = static_cast<ParsedFile*>(ctx);
    p->names.emplace_back(readstat_variable_get_name(variable));
    p->types.push_back(readstat_variable_get_type(variable));
    return READSTAT_HANDLER_OK;
}

inline int OnValue(int obs, readstat_variable_t* variable, readstat_value_t value, void* ctx) {
    auto* p = static_cast<ParsedFile*>(ctx);
    // Observations count from 0, so a value of observation 2 makes at least three rows. New cells
    // start as monostate: one that never gets a value reads as missing.
    if (static_cast<std::size_t>(obs) >= p->rows.size()) {
        p->rows.resize(static_cast<std::size_t>(obs) + 1, std::vector<Cell>(p->names.size()));
    }
    Cell& cell = p->rows[static_cast<std::size_t>(obs)]
                        [static_cast<std::size_t>(readstat_variable_get_index(variable))];
    // Tested before the type, so that a missing number is not stored as a double, where a NaN
    // would equal nothing.
    if (readstat_value_is_system_missing(value)) {
        cell = std::monostate{};
    } else if (readstat_value_type(value) == READSTAT_TYPE_STRING) {
        const char* s = readstat_string_value(value);
        cell = std::string(s != nullptr ? s : "");
    } else {
        // Converts the narrower numeric types too; types still tells how the column was stored.
        cell = readstat_double_value(value);
    }
    return READSTAT_HANDLER_OK;
}

//! Parses path as a .sav file when sav is true, else as a .dta file.
inline ParsedFile ParseWithReadStat(const std::string& path, bool sav) {
    ParsedFile p;
    readstat_parser_t* parser = readstat_parser_init();
    readstat_set_variable_handler(parser, &OnVariable);
    readstat_set_value_handler(parser, &OnValue);
    const readstat_error_t e =
        sav ? readstat_parse_sav(parser, path.c_str(), &p) : readstat_parse_dta(parser, path.c_str(), &p);
    readstat_parser_free(parser);
    // EXPECT, as ASSERT cannot be used in a function that returns a value; after a failed parse
    // the caller still gets what was read so far.
    EXPECT_EQ(e, READSTAT_OK) << path << ": " << readstat_error_message(e);
    return p;
}

} // namespace korva_test
