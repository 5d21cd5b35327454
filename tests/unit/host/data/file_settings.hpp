// Helpers of the data file's tests that build a DataFile in memory: compact columns from integers, and
// the settings a command makes (categories, missing-value mode, weight, frequency, BY, sample).
#pragma once

#include "data/data_file.hpp"

#include <cstring>
#include <memory>
#include <vector>

namespace hostk::data::test {

//! The bytes of a compact column of values (NumericColumn::Install).
template <class I> std::unique_ptr<unsigned char[]> Integers(const std::vector<I>& values) {
    auto bytes = std::make_unique<unsigned char[]>(values.size() * sizeof(I));
    std::memcpy(bytes.get(), values.data(), values.size() * sizeof(I));
    return bytes;
}

//! Makes the settings in the order a command makes them; sample_fraction 0: no sample.
inline void ApplySettings(DataFile& f, int32_t missing_mode, const std::vector<int32_t>& categories,
                          int32_t weight, int32_t frequency, const std::vector<int32_t>& by,
                          double sample_fraction, uint64_t seed) {
    for (int32_t v : categories) {
        f.SetCategory(v, true);
    }
    f.SetMissingMode(missing_mode);
    f.SetWeight(weight);
    f.SetFrequency(frequency);
    f.SetBy(by);
    if (sample_fraction > 0.0) {
        f.SetSample(0, sample_fraction, seed);
    }
}

} // namespace hostk::data::test
