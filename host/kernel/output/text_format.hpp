// Number and text formatting of the host kernel: the one formatter behind choll, HOLL_EX and the numbers
// of output tables.
//
// Owner: host kernel output. Callers: ops_output.cpp, the renderers, the catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::out {

//! The text of value in at most width characters. decimals -1: a whole number without a point. The
//! missing value is ".". A value that does not fit is shown with fewer decimals, then in scientific
//! notation with fewer digits; digits are never cut. Only when not even one digit of mantissa and the
//! exponent fit, the text is width '*'. Width 0 or less gives an empty text.
std::string FormatValue(double value, int32_t width, int32_t decimals);

//! The text a number element shows: its own text when the module sent one (a probability below what
//! its decimals show), else its value formatted into its width.
std::string NumberText(double value, int32_t width, int32_t decimals, const std::string& shown);

//! The columns text takes on a terminal: UTF-8 sequences count once, combining marks not at all, and
//! East Asian wide letters twice.
int32_t DisplayWidth(std::string_view text);

//! The longest start of text that takes at most columns terminal columns and does not cut a UTF-8
//! sequence.
std::string_view DisplayPrefix(std::string_view text, int32_t columns);

//! text cut into terminal columns: each entry one letter with its combining marks; a wide letter is
//! followed by an empty entry for its second column.
std::vector<std::string> SplitGlyphs(std::string_view text);

//! A label as lines of at most width terminal columns: broken at blanks, a word wider than width after its
//! last hyphen or slash that fits (else where the width ends). A label that fits is one line; width 0 or
//! less keeps it whole.
std::vector<std::string> WrapLabel(std::string_view text, int32_t width);

//! text right-aligned in exactly width characters (cut on the left side never: a longer text is cut at
//! width characters from the left, which FormatValue's results never need).
std::string RightAlign(std::string_view text, int32_t width);

//! text without leading and trailing blanks.
std::string_view Trim(std::string_view text);

//! text without trailing blanks (and without anything after a NUL).
std::string_view TrimRight(std::string_view text);

//! At most width characters of a field, stopping at a NUL.
std::string_view Field(const char* text, std::size_t width);

//! text for a terminal: every control character (C0 but TAB, DEL, and the C1 controls U+0080 to U+009F
//! in UTF-8) shown as \xHH (hexadecimal, of each byte), so that a label cannot move the cursor, clear the
//! screen or set the window title. Other text is left as it is.
std::string EscapeControls(std::string_view text);

} // namespace hostk::out
