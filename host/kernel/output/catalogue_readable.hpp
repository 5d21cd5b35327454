// The module's texts and messages 100 to 149: notes on requested items that do not apply, the case
// summary, the vertical one-way table, the heading that names a table before its statistics, the row
// labels of the confidence intervals and the other parts of readable tables.
//
// Owner: host kernel output. Callers: catalogue.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace hostk::out {

inline constexpr int32_t kFirstReadableNumber = 100;
inline constexpr int32_t kLastReadableNumber = 149;

//! The sentence of module message number (100 to 149), with its text parameter.
std::string ReadableMessage(int32_t number, int32_t parameter, const char* text);

inline constexpr int32_t kFirstReadableHostNumber = 360;
inline constexpr int32_t kLastReadableHostNumber = 379;

//! The sentence of host message number (360 to 379); its text holds fields separated by tabs.
std::string ReadableHostMessage(int32_t number, const char* text);

//! Messages 5 and 6, the factor line of a table: the name (5) or the row and column names (6), each a
//! NUL-terminated text; with the print item VLAB the module sends the variables' labels after the names
//! (a text each, a blank for none), and a name with a label is shown as "label (name)".
std::string FactorLine(int32_t number, const char* text);

//! The module's text number (100 to 149), or "".
const char* ReadableText(int32_t number);

} // namespace hostk::out
