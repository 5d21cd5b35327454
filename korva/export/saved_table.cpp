// The saved table (placeholder until it lands).
#include "korva/export/saved_table.hpp"

namespace korva {
void WriteSavedTable(char*, double*, CellStore&, float*, float*, int32_t&) {}
TextNumber NumberFromText(const char*, int32_t) {
    return {0.0, 1};
}
} // namespace korva
