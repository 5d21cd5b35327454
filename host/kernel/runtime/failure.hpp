// What a host operation does with a failure it cannot handle itself (out of memory, an internal fault).
//
// Owner: host kernel output. Callers: the guards of the exported operations (ops_*.cpp).
// Nothing fails silently: the failure becomes one error line, the output the running command made so far
// is dropped (it is what holds the memory), and inside a module event the command is halted, which ends
// it through the module's recovery point; the next command then runs as usual.
#pragma once

#include <exception>

namespace hostk::out {

//! To be called in a catch block of an exported operation. The kernel's halt is thrown on; any other
//! failure is reported (error 210, out of memory; 212, a UserError's own line; 211, any other with its
//! text) and, when a module event is running (a recovery point is set), halts. Returns only outside an
//! event, after the report, so that the operation can give its fallback.
void FailOperation(const std::exception_ptr& failure);

} // namespace hostk::out
