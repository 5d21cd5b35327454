// Numbers of the host's own messages and errors (list 0) that the kernel's parts report themselves.
// The texts live in the catalogue (host/kernel/output); the module's numbers are listed there too.
#pragma once

#include <cstdint>

namespace hostk::catalogue {

inline constexpr int32_t kHostList = 0;
inline constexpr int32_t kModuleList = 4;

// Host errors (list 0) that modules report.
inline constexpr int32_t kErrSyntax = 1;
inline constexpr int32_t kErrCapacity = 3;
inline constexpr int32_t kErrCommandNumber = 8;
inline constexpr int32_t kErrNoDataFile = 13;
inline constexpr int32_t kErrUserStop = 21;
inline constexpr int32_t kErrBuffers = 43;
inline constexpr int32_t kErrValueLabels = 162;

// Host errors (list 0) that the kernel reports itself.
inline constexpr int32_t kErrUnknownVariable = 200;  //!< text: the name as typed
inline constexpr int32_t kErrBadSample = 201;        //!< text: what was read
inline constexpr int32_t kErrSaveWrite = 203;        //!< text: file name and reason
inline constexpr int32_t kErrDataRead = 204;         //!< text: file name and reason
inline constexpr int32_t kErrNotAVariableList = 205; //!< text: the word
inline constexpr int32_t kErrOutOfMemory = 210;      //!< a host operation ran out of memory
inline constexpr int32_t kErrInternal = 211;         //!< text: what failed in a host operation
inline constexpr int32_t kErrOperationRefused = 212; //!< text: the user-caused failure, whole
inline constexpr int32_t kErrTooManyVariables = 213; //!< text: the limit
inline constexpr int32_t kErrDatabase = 250;         //!< text: the source and the engine's text
inline constexpr int32_t kErrSampleAtSource = 251;   //!< no text

// Host messages (list 0).
inline constexpr int32_t kMsgWeightedBy = 55;       //!< text: weight variable name
inline constexpr int32_t kMsgFrequencyBy = 66;      //!< text: frequency variable name
inline constexpr int32_t kMsgByGroup = 70;          //!< text: "name = label, name = label"
inline constexpr int32_t kMsgSaveDropped = 290;     //!< text: "file: why it was not written"
inline constexpr int32_t kMsgSavedTable = 291;      //!< text: "file: what table it holds"
inline constexpr int32_t kMsgDesignLeftOut = 320;   //!< text: the cases left out for a missing design value
inline constexpr int32_t kMsgFractionalCodes = 360; //!< text: "name\tvalue\tcode" (a tab between)
inline constexpr int32_t kMsgFractionalLabel = 361; //!< text: "name\tvalue"
inline constexpr int32_t kMsgFractionalFrequency = 362; //!< text: "name\tvalue\trounded"

} // namespace hostk::catalogue
