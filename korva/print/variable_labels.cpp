// Variable labels in table titles (see variable_labels.hpp).
#include "korva/print/variable_labels.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/module_state.hpp"

#include <algorithm>

namespace korva {

namespace {
constexpr int32_t kMostLabelChars = 80;
} // namespace

bool VariableLabelsRequested() {
    return host::LPRINT(State().PrintItemList.data(), "VLAB");
}

void AppendVariableLabels(char* message, int32_t used, int32_t capacity, const int32_t* variables,
                          int32_t count, int32_t handle) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t room = std::min(capacity - used - 1, kMostLabelChars + 1);
        if (room <= 1) {
            return;
        }
        host::INQVARLAB_EX(variables[i], message + used, room, handle);
        if (message[used] == '\0') {
            message[used] = ' '; // no label: a blank, so that the labels' texts are told from their absence
            message[used + 1] = '\0';
        }
        used += host::sys_strlen_ex(message + used) + 1;
    }
}

} // namespace korva
