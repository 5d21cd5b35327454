// Numbers of the errors, messages and texts the module's backbone reports, by the list they belong to.
//
// Owner: module shell. Callers: the command entry, the parser, the driver, the case pass, the listing.
#pragma once

#include <cstdint>

namespace korva::number {

// The host's own list (list 0).
inline constexpr int32_t kErrorCapacity = 3;     //!< a table's cells or levels exceed their capacity
inline constexpr int32_t kErrorUserStop = 21;    //!< the user asked to stop
inline constexpr int32_t kMessageWeight = 55;    //!< the weight variable's name
inline constexpr int32_t kMessageFrequency = 66; //!< the frequency variable's name

// The host list number's list (general command errors).
inline constexpr int32_t kErrorSyntax = 1;
inline constexpr int32_t kErrorCommandNumber = 8;
inline constexpr int32_t kErrorNoDataFile = 13;
inline constexpr int32_t kErrorBuffers = 43;
inline constexpr int32_t kErrorValueLabels = 162;

// The module's own list.
inline constexpr int32_t kErrorMemory = 5;
inline constexpr int32_t kErrorLoadBuffers = 7;
inline constexpr int32_t kErrorUnknownOption = 8;
inline constexpr int32_t kErrorTooManyVariables = 9;
inline constexpr int32_t kErrorLevelCodeRange = 10;
inline constexpr int32_t kMessageNoUsableCase = 24;
inline constexpr int32_t kTextListingTitle = 55;
inline constexpr int32_t kTextListingFrequency = 78; //!< 78 to 81 head the listing's number columns

} // namespace korva::number
