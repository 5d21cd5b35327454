// Session interface: the save unit (host/kernel/save).
#include "catalogue_numbers.hpp"
#include "hostkernel/session.hpp"
#include "output/messages.hpp"
#include "save/save_unit.hpp"

namespace hostk {

// Passes the session's save calls on to the save module, which holds the open unit between calls;
// a current unit number above 0 means a save is open.
void OpenSaveUnit(const std::string& path, bool formula_prefix) {
    save::Open(path, formula_prefix);
}
void AbandonSaveUnit() {
    save::Abandon();
}
bool SaveUnitOpen() {
    return save::CurrentUnit() > 0;
}
void DropPendingSave(std::string_view reason) {
    // A save that has already failed gets no message here; the target's name is read before
    // Abandon.
    if (save::CurrentUnit() > 0 && !save::Failed()) {
        const std::string text = save::Target() + " was not written: " + std::string(reason);
        out::PrintMessage(catalogue::kHostList, catalogue::kMsgSaveDropped, 0, text.c_str());
    }
    save::Abandon();
}
void SimulateSaveWriteFailure(bool fail) {
    save::SimulateWriteFailure(fail);
}
void SaveRecordsAsSent(bool on) {
    save::WriteRecordsAsSent(on);
}

} // namespace hostk
