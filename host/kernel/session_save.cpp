// Session interface: the save unit (host/kernel/save).
#include "hostkernel/session.hpp"
#include "save/save_unit.hpp"

namespace hostk {

void OpenSaveUnit(const std::string& path) {
    save::Open(path);
}
void AbandonSaveUnit() {
    save::Abandon();
}
bool SaveUnitOpen() {
    return save::CurrentUnit() > 0;
}
void SimulateSaveWriteFailure(bool fail) {
    save::SimulateWriteFailure(fail);
}

} // namespace hostk
