// The texts and messages of the survey statistics (module list 250-299).
//
// Owner: host kernel output. Callers: the catalogue (catalogue.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hostk::out {

std::optional<std::string> SurveyMessage(int32_t number, int32_t parameter, const char* text);
const char* SurveyText(int32_t number);
std::optional<std::string> SurveyError(int32_t number, const char* text);

} // namespace hostk::out
