// A host operation's failure that it cannot handle itself: one error line and a halt (failure.hpp).
#include "runtime/failure.hpp"

#include "catalogue_numbers.hpp"
#include "hostkernel/user_error.hpp"
#include "output/catalogue.hpp"
#include "output/model.hpp"
#include "runtime/halts.hpp"
#include "runtime/settings.hpp"

#include <new>
#include <string>

namespace hostk::out {

void FailOperation(const std::exception_ptr& failure) {
    int32_t number = catalogue::kErrInternal;
    std::string detail;
    bool drop = false; // the command's output passed the memory limit
    try {
        std::rethrow_exception(failure);
    } catch (const HaltSignal&) {
        throw;
    } catch (const std::bad_alloc&) {
        number = catalogue::kErrOutOfMemory;
    } catch (const OutputBoundError& e) {
        number = catalogue::kErrOperationRefused;
        detail = e.what();
        drop = true;
    } catch (const UserError& e) {
        number = catalogue::kErrOperationRefused;
        detail = e.what();
    } catch (const std::exception& e) {
        detail = e.what();
    } catch (...) {
        detail = "an unknown exception";
    }
    const bool in_event = RecoveryDepth() > 0;
    if (in_event && !TakeFirstFailure()) {
        throw HaltSignal{"after a failure"};
    }
    try {
        OutputModel& model = Model();
        if (number == catalogue::kErrOutOfMemory || drop) {
            model.DropBatch(); // the command's own output is what holds the memory
        }
        Item item;
        item.kind = ItemKind::Error;
        item.list = catalogue::kHostList;
        item.number = number;
        item.text = ErrorText(catalogue::kHostList, number, 0, detail.c_str());
        item.location = CurrentErrors().location;
        CurrentErrors().reported += 1;
        model.Add(std::move(item));
    } catch (...) {
        CurrentErrors().reported += 1; // not even the line fits: the exit status still tells
    }
    if (in_event) {
        throw HaltSignal{number == catalogue::kErrOutOfMemory ? "out of memory" : "internal error"};
    }
}

} // namespace hostk::out
