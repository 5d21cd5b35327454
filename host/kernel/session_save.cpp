// Session interface: save (placeholder bodies until implemented).
#include "hostkernel/session.hpp"

#include <cstdlib>
#include <exception>

namespace hostk {

void OpenSaveUnit(const std::string&) {}
void AbandonSaveUnit() {}
bool SaveUnitOpen() {
    return false;
}

} // namespace hostk
