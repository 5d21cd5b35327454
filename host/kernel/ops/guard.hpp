// The one guard of the exported host operations: nothing but the kernel's halt leaves an operation.
//
// Owner: the C operations. Callers: every ops_*.cpp.
// Each exported operation that can fail runs its body through Guarded. The halt passes on to the
// module's recovery point; any other failure (out of memory, a refusal, an internal fault) is reported
// by out::FailOperation as one error line and, inside a module event, halts the command. Outside an
// event the operation returns its fallback after the report.
#pragma once

#include "runtime/failure.hpp"

#include <exception>
#include <utility>

namespace hostk::ops {

template <class R, class F> R Guarded(R fallback, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        out::FailOperation(std::current_exception());
        return fallback;
    }
}

template <class F> void Guarded(F&& body) {
    try {
        std::forward<F>(body)();
    } catch (...) {
        out::FailOperation(std::current_exception());
    }
}

} // namespace hostk::ops
