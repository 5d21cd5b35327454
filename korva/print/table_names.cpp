// TableNames (see table_names.hpp).
#include "korva/print/table_names.hpp"

#include "korva/hostapi/host.hpp"

#include <array>

namespace korva {

namespace {
constexpr int32_t kNameChars = 64;
} // namespace

std::string TableNames(const CellStore& s, int32_t handle) {
    std::string names;
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        // One char longer than the length given to the host and zero-filled, so a NUL still
        // follows a name that takes all 64 characters.
        std::array<char, kNameChars + 1> name{};
        host::CVARNAME(s.Factors()[f], name.data(), kNameChars, handle);
        names += (f == 1 ? "" : " * ") + std::string(name.data());
    }
    return names;
}

} // namespace korva
