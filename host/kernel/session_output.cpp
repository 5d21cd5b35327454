// Session interface: output (placeholder bodies until implemented).
#include "hostkernel/session.hpp"

#include <cstdlib>
#include <exception>

namespace hostk {

// Gives the session's output calls bodies that do no work: settings and texts are dropped, nothing
// is written to the streams, and the queries answer 0 or false whatever was set before.
void SetPrintLevel(int32_t) {}
int32_t PrintLevel() {
    return 0;
}
void SetPrintItems(const std::vector<std::string>&) {}
void ClearPrintItems() {}
void SetDecimals(int32_t) {}
int32_t Decimals() {
    return 0;
}
void SetPageWidth(int32_t) {}
int32_t PageWidth() {
    return 0;
}
void FlushOutput(std::ostream&, OutputFormat) {}
void FinishOutput(std::ostream&, OutputFormat) {}
void Note(std::string_view) {}
void ReportUserError(std::string_view) {}
bool AnyErrorReported() {
    return false;
}
void RequestStop() noexcept {}
void ClearStopRequest() noexcept {}
void StopAtPoll(int64_t) {}
void SetProgressEnabled(bool) {}
void SetMemoryLimit(std::size_t) {}
std::size_t ModuleMemoryInUse(int32_t) {
    return {};
}
void ArmHalt(std::string_view) {}
void MaybeHalt(std::string_view) {}
[[noreturn]] void Halt(std::string_view) {
    // A function marked noreturn must not come back to its caller, so this ends the whole process
    // instead of throwing.
    std::abort();
}
bool IsHalt(const std::exception_ptr&) {
    return false;
}

} // namespace hostk
