// Values a table cannot count as they are: a category variable's values and value labels that are not
// whole numbers (a table counts whole-number codes, so 1.5 goes to code 1 and the label of 1.5 is never
// shown), and a frequency variable's fractions (each case counts the rounded frequency).
//
// Owner: host kernel data. Callers: GETCAT_EX (ops_data.cpp), once the levels of a command are known.
#pragma once

#include "data/data_file.hpp"

namespace hostk::data {

//! Warns, once per variable and command (output batch), of the category variables with values or value
//! labels that are not whole numbers and of a frequency variable with fractions, naming one value each.
void WarnInexactValues(const DataFile& file);

} // namespace hostk::data
