// The settings of the association extensions that TABULATE's options give: the confidence level of their
// intervals (LEVEL), the adjustment of their multiple comparisons (ADJUST), the |z| beyond which an
// adjusted residual is marked (MARK) and the smallest column total the column-proportion tests use (BASE).
//
// Owner: command parsing. Callers: the parser (fills it), the output sequence, the statistics pass and the
// printer (read it).
#pragma once

#include "korva/stats/adjusted_residuals.hpp"

#include <cstdint>

namespace korva {

struct AssociationOptions {
    double Level = 0.95;
    stats::Adjustment Method = stats::Adjustment::Bonferroni;
    double MarkZ = 1.96;
    double Base = 30.0;
};

//! Option codes of the extensions (beside those of parse_command.hpp).
inline constexpr int32_t kOptionLevel = 20;
inline constexpr int32_t kOptionAdjust = 21;
inline constexpr int32_t kOptionMark = 22;
inline constexpr int32_t kOptionBase = 23;

//! Reads the value of an extension option (code) from the command line into options. False when the value
//! is missing or not acceptable (the caller reports a syntax error). text: the host's word buffer.
[[nodiscard]] bool ParseAssociationOption(int32_t code, char* text, int32_t name_width,
                                          AssociationOptions& options);

} // namespace korva
