// Session interface: the save unit (host/kernel/save).
#include "catalogue_numbers.hpp"
#include "hostkernel/ops.h"
#include "hostkernel/session.hpp"
#include "save/save_unit.hpp"

namespace hostk {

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
    if (save::CurrentUnit() > 0 && !save::Failed()) {
        const std::string text = save::Target() + " was not written: " + std::string(reason);
        const int32_t list = catalogue::kHostList;
        const int32_t number = catalogue::kMsgSaveDropped;
        const int32_t zero = 0;
        PRTMSG_EX(&list, &number, &zero, &zero, 0, text.c_str());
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
