// The threads the kernel's parallel passes may run on (threads.hpp).
#include "runtime/threads.hpp"

#include <sched.h>
#include <thread>

namespace hostk {

unsigned UsableThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) {
            return static_cast<unsigned>(n);
        }
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw != 0 ? hw : 1;
}

} // namespace hostk
