// A numbered message into the output, for the kernel's own code and for PRTMSG_EX alike.
//
// Owner: host kernel output. Callers: ops_output.cpp (PRTMSG_EX), ops_data.cpp, the data layer, the save
// unit and the session, which print their messages through it rather than through the C operation.
#pragma once

#include <cstdint>

namespace hostk::out {

//! Adds message `number` of `list` (parameter `parameter`, the caller's text `text`) to the output, as
//! PRTMSG_EX does: the test hook MaybeHalt("PRTMSG_EX") first, then a failure to add the message is
//! reported by FailOperation.
void PrintMessage(int32_t list, int32_t number, int32_t parameter, const char* text);

} // namespace hostk::out
