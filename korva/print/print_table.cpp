// The table printer (placeholder until it lands).
#include "korva/print/print_table.hpp"

namespace korva {
void PrintTable(float*, float*, float*, CellStore&, DisplayKind, float) {}
} // namespace korva
