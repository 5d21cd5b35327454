// Exported host operations: the save unit (host/kernel/save). A failure other than a write's own (which
// the unit reports through IOERR_EX) goes through the operations' guard (ops/guard.hpp).
#include "hostkernel/ops.h"
#include "hostkernel/session.hpp"
#include "ops/guard.hpp"
#include "save/save_unit.hpp"

namespace {

using hostk::ops::Guarded;

//! What an operation of the unit gives after a failure outside a module event: a failed write.
constexpr int32_t kFailed = 1;

} // namespace

extern "C" {

int32_t INQKZ_EX(void) {
    return hostk::save::CurrentUnit();
}

// -1 marks the unit closed; a unit that was not closed with SCLOSE_EX is abandoned (nothing written).
void SETKZ_EX(const int32_t* unit) {
    if (unit != nullptr && *unit < 0) {
        Guarded([] { hostk::save::Abandon(); });
    }
}

int32_t INQSAV_EX(void) {
    return hostk::save::State();
}

void SETSAV_EX(const int32_t* state) {
    if (state != nullptr) {
        hostk::save::SetState(*state);
    }
}

// The number of columns of the header written on the unit; 0 before the header. SAVEHEADER_EX accepts
// only the value this returns.
int32_t INQNRT_EX(const int32_t* unit) {
    return unit != nullptr ? hostk::save::HeaderColumns(*unit) : 0;
}

void SAVEHEADER_EX(const int32_t* unit, const int32_t* columns, const int32_t*, const int32_t* nrt,
                   const char* names, int32_t* error) {
    const int32_t e = Guarded(kFailed, [&] {
        if (unit == nullptr || columns == nullptr || nrt == nullptr) {
            return 1;
        }
        return hostk::save::WriteHeader(*unit, *columns, *nrt, names);
    });
    if (error != nullptr) {
        *error = e;
    }
}

int32_t CHRVAR_EX(const char* name) {
    return Guarded(kFailed, [&] { return name != nullptr && hostk::save::IsTextName({name, 12}) ? 1 : 0; });
}

// WSYS_EX and SCLOSE_EX can be armed to halt (a run stopped in the middle of saving).
void WSYS_EX(const char* slots, const double* values, const int32_t* unit, int32_t* error) {
    hostk::MaybeHalt("WSYS_EX");
    const int32_t e = Guarded(kFailed, [&] {
        if (slots == nullptr || values == nullptr || unit == nullptr) {
            return 1;
        }
        return hostk::save::WriteRecord(*unit, slots, values);
    });
    if (error != nullptr) {
        *error = e;
    }
}

void SCLOSE_EX(const int32_t* unit, int32_t* status) {
    hostk::MaybeHalt("SCLOSE_EX");
    const int32_t s = Guarded(kFailed, [&] { return unit != nullptr ? hostk::save::Close(*unit) : 1; });
    if (status != nullptr) {
        *status = s;
    }
}
}
