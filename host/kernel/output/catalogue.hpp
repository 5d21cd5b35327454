// The catalogue: the texts of every numbered error, message and module text, in the kernel's own words.
//
// Owner: host kernel output. Callers: ops_output.cpp (PRTERR_EX, PRTMSG_EX, getcstr_ex) and the kernel's
// own parts. List 0 is the host's own list, list 4 the module's.
#pragma once

#include <cstdint>
#include <string>

namespace hostk::out {

//! The sentence of error number of list; value and text are its parameters (text may be null).
std::string ErrorText(int32_t list, int32_t number, int32_t value, const char* text);

//! The sentence of message number of list; parameter is its integer parameter (the fourth argument of
//! PRTMSG_EX). Message 6 of the module reads two consecutive NUL-terminated names from text; messages 46
//! and 56 read two 12-character fields at offsets 0 and 13. Message 61 is the empty text.
std::string MessageText(int32_t list, int32_t number, int32_t parameter, const char* text);

//! The module text number of list as a NUL-terminated text in static storage; an unknown number gives
//! the empty text.
const char* ModuleText(int32_t list, int32_t number);

} // namespace hostk::out
