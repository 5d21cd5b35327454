// The catalogue's part for the association extensions of the module: messages and texts 150 to 199 of
// the module's list.
//
// Owner: host kernel output. Callers: catalogue.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hostk::out {

//! The sentence of module message number, or nothing when the number is not one of these.
std::optional<std::string> AssociationMessage(int32_t number, int32_t parameter, const char* text);

//! The module text number in static storage, or null when the number is not one of these.
const char* AssociationText(int32_t number);

} // namespace hostk::out
