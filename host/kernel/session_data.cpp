// Session interface: data (placeholder bodies until implemented).
#include "hostkernel/session.hpp"

#include <cstdlib>
#include <exception>

namespace hostk {

void UseDataFile(const std::string&) {}
bool HasDataFile() {
    return false;
}
std::string DataFilePath() {
    return {};
}
int32_t VariableCount() {
    return 0;
}
int32_t FindVariable(std::string_view) {
    return 0;
}
std::string ShortName(int32_t) {
    return {};
}
std::string LongName(int32_t) {
    return {};
}
bool IsStringVariable(int32_t) {
    return false;
}
std::vector<std::string> NameMappingNotes() {
    return {};
}
void SetWeight(std::string_view) {}
void ClearWeight() {}
void SetFrequency(std::string_view) {}
void ClearFrequency() {}
void SetBy(const std::vector<std::string>&) {}
void ClearBy() {}
void AddValueLabel(std::string_view, std::string_view, std::string_view) {}
void SetCommandLine(std::string_view) {}

} // namespace hostk
