// ProcessCpus (see tasks.hpp).
#include "exact/tasks.hpp"

#include <algorithm>
#include <sched.h>

namespace hostk::exact {

int32_t ProcessCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return static_cast<int32_t>(std::max(1U, std::thread::hardware_concurrency()));
}

} // namespace hostk::exact
