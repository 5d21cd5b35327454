// The statistics pass (placeholder until it lands).
#include "korva/stats/statistics_pass.hpp"

namespace korva {
void StatisticsPass(double*, double*, double*, const CellStore&, const char*) {}
} // namespace korva
