// The table driver: one TABULATE command, from parsing through the BY groups to closing the save unit.
//
// Owner: table driver. Callers: the command entry (run event with a data file in use).
#pragma once

#include <cstdint>

namespace korva {

//! Runs the command. text: the host's text buffer; variables: the variable list (variable-limit entries);
//! file_variables: the number of variables of the data file.
void RunCommand(char* text, int32_t* variables, int32_t file_variables);

} // namespace korva
