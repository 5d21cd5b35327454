// Multinomial confidence limits (placeholder until they land).
#include "korva/print/multinomial.hpp"

namespace korva {
void MultinomialIntervals(const float*, float, int32_t, float*, float*) {}
} // namespace korva
