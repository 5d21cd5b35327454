// Variable labels in table titles (print item VLAB): the factor lines name each variable by its label
// with its name beside it ("Rows: Highest education (educ)").
//
// Owner: table printer. Callers: the printer's title.
#pragma once

#include <cstdint>

namespace korva {

//! True when the print item VLAB is requested.
bool VariableLabelsRequested();

//! Writes the labels of the variables after the names message already holds (used characters, each name
//! ended by its NUL), each ended by a NUL, within capacity characters; a variable without a label gives
//! a blank.
void AppendVariableLabels(char* message, int32_t used, int32_t capacity, const int32_t* variables,
                          int32_t count, int32_t handle);

} // namespace korva
