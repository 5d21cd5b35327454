// The factors of a table as data: a variable as printed, matched to what the kernel noted of it, and its
// levels, each matched to the code whose label was printed.
//
// Owner: host kernel output. Callers: json_tables.cpp. A printed level label is matched to the first of
// the variable's codes, in ascending order after the table's last level, whose label it is or begins.
#pragma once

#include "output/model.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hostk::out::records {

struct Factor {
    std::string printed;                //!< the name as printed
    const VariableFact* fact = nullptr; //!< what the kernel noted of it, when it did
    std::vector<int32_t> codes;         //!< the table's levels, in order (codes of fact)
    std::vector<std::string> labels;    //!< the levels' labels as printed
    std::string Name() const { return fact != nullptr ? fact->name : printed; }

    // Indexes, so that a table of very many levels is read in one pass.
    std::unordered_map<std::string, std::size_t> by_text;   //!< a level's label (noted, else printed)
    std::unordered_map<int32_t, std::size_t> by_code;       //!< a level's code
    std::map<std::string, std::vector<int32_t>> fact_codes; //!< fact's codes (ascending) by trimmed label
    bool indexed = false;
};

//! The level index in the factor for a printed label (added when new).
std::size_t LevelIndex(Factor& f, std::string_view printed);
//! A level's code in the records: the number, the text of a string variable, null for the missing
//! category; the printed label when the kernel noted nothing of it.
nlohmann::json CodeJson(const Factor& f, std::size_t level);
//! The factor's object: name, short name, label and levels.
nlohmann::json FactorJson(const Factor& f);
//! The factor of a printed name, with the facts the batch noted of it (facts may be nullptr).
Factor MakeFactor(std::string_view printed, const BatchFacts* facts);

} // namespace hostk::out::records
