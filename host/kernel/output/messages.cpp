// A numbered message into the output.
#include "output/messages.hpp"

#include "output/catalogue.hpp"
#include "output/model.hpp"
#include "runtime/failure.hpp"
#include "runtime/halts.hpp"

#include <exception>
#include <utility>

namespace hostk::out {

// Adds one numbered message to the shared model. The hook runs before the try block, so anything
// it threw would pass to the caller, while a failure to build or add the item goes to
// FailOperation.
void PrintMessage(int32_t list, int32_t number, int32_t parameter, const char* text) {
    MaybeHalt("PRTMSG_EX");
    try {
        Item item;
        item.kind = ItemKind::Message;
        item.list = list;
        item.number = number;
        item.parameter = parameter;
        item.text = MessageText(list, number, parameter, text);
        Model().Add(std::move(item));
    } catch (...) {
        FailOperation(std::current_exception());
    }
}

} // namespace hostk::out
