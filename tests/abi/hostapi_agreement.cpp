// Compiles the module's and the host kernel's declarations of the host operations together: a
// difference in any signature is a compile error (conflicting declarations of an extern "C" function).
#include "hostkernel/ops.h"
#include "korva/hostapi/host_kernel.h"
