// Parsing the TABULATE command line: the first list, the crossings and the options.
//
// Owner: command parsing. Callers: the table driver.
#pragma once

#include "korva/command/association_options.hpp"

#include <cstdint>

namespace korva {

//! What parsing leaves for the driver besides the variable list and the crossing marks.
struct CommandSettings {
    int32_t FirstCount = 0;         //!< variables of the first list (after the all-variables rule)
    int32_t VariableCount = 0;      //!< first count + crossing variables
    int32_t NumFactors = 1;         //!< 1 + crossing variables
    float ConfidenceLevel = 0.0f;   //!< CONFI, 0 when absent
    int32_t ListOption = 0;         //!< 1 with LIST
    AssociationOptions Association; //!< LEVEL, ADJUST, MARK, BASE
};

enum class ParseOutcome {
    Continue,   //!< the command is parsed
    Ended,      //!< an error has been reported; the driver runs its closing steps
    HostFailed, //!< IREAD_EX failed (the host reported it); the driver returns at once
};

//! Option codes.
inline constexpr int32_t kOptionDelta = 2;
inline constexpr int32_t kOptionMissing = 4;
inline constexpr int32_t kOptionConfi = 8;
inline constexpr int32_t kOptionList = 9;
inline constexpr int32_t kOptionSample = 11;
inline constexpr int32_t kOptionExact = 12;
inline constexpr int32_t kOptionMonte = 13;
inline constexpr int32_t kOptionUnknown = 999;

//! Reads the rest of the command line (text: the host's word buffer) into variables (variable-limit
//! entries) and settings. MISSING and SAMPLE act on the data file handle at once; EXACT and MONTE set
//! State().ExactTests (reset to its defaults first).
ParseOutcome ParseCommand(char* text, int32_t* variables, int32_t file_variables, int32_t handle,
                          CommandSettings& settings);

//! The option code of a word, matched on its first three characters as delivered; an unknown word sets
//! the host's error state and gives kOptionUnknown.
int32_t LookupOption(const char* word);

} // namespace korva
