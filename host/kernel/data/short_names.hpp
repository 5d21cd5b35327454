// Short names: the 12-character names under which the module knows the variables.
//
// Owner: host kernel (data). Callers: ReadDataset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostk::data {

inline constexpr std::size_t kNameWidth = 12;

//! True when the name can serve as its own short name: 1 to 12 characters, letters, digits and _ . $ @ #,
//! not starting with a digit or a point (so that the command line does not read it as a number).
bool IsPlainName(std::string_view name);

//! One short name per name, unique case-insensitively. Plain names keep themselves; any other name is
//! upper-cased, its other characters turned into "_", cut to 12 characters (a leading digit or point
//! gets a "V" in front) and made unique with a numeric suffix.
std::vector<std::string> MakeShortNames(const std::vector<std::string>& names);

} // namespace hostk::data
