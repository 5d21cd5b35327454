// The association options (see association_options.hpp). LEVEL takes a fraction strictly between 0 and
// 1; ADJUST one of BONFERRONI, HOLM and NONE (matched on three characters); MARK a positive |z|; BASE a
// column total of 0 or more.
#include "korva/command/association_options.hpp"

#include "korva/hostapi/host.hpp"

#include <cstring>

namespace korva {

namespace {

bool ReadNumber(int32_t name_width, double& value) {
    if (host::INQEOL_EX()) {
        return false;
    }
    int32_t status = 0;
    value = host::DNUM_EX(name_width, status);
    return status == 0;
}

} // namespace

bool ParseAssociationOption(int32_t code, char* text, int32_t name_width, AssociationOptions& options) {
    double x = 0.0;
    switch (code) {
    case kOptionLevel:
        if (!ReadNumber(name_width, x) || !(x > 0.0 && x < 1.0)) {
            return false;
        }
        options.Level = x;
        return true;
    case kOptionMark:
        if (!ReadNumber(name_width, x) || !(x > 0.0)) {
            return false;
        }
        options.MarkZ = x;
        return true;
    case kOptionBase:
        if (!ReadNumber(name_width, x) || !(x >= 0.0)) {
            return false;
        }
        options.Base = x;
        return true;
    case kOptionAdjust: {
        if (host::INQEOL_EX()) {
            return false;
        }
        host::WORD_SYS_EX(text, name_width);
        if (std::strncmp(text, "BON", 3) == 0) {
            options.Method = stats::Adjustment::Bonferroni;
        } else if (std::strncmp(text, "HOL", 3) == 0) {
            options.Method = stats::Adjustment::Holm;
        } else if (std::strncmp(text, "NON", 3) == 0) {
            options.Method = stats::Adjustment::None;
        } else {
            return false;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace korva
