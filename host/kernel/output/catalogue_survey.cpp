// The survey statistics' messages and texts (see catalogue_survey.hpp).
#include "output/catalogue_survey.hpp"

#include "output/text_format.hpp"

#include <fmt/format.h>

namespace hostk::out {

namespace {

// Holds the wording of the survey statistics in three separate lookups: messages, errors and table
// labels. Messages and errors are built as new strings, with text parameters put through Param,
// which accepts null and trims; labels are literals returned by pointer. The lookups share no
// state and can be called in any order. Each reports a number it does not know as nullopt or null,
// which leaves the fallback to the caller.
std::string Param(const char* text) {
    return text == nullptr ? std::string{} : std::string(Trim(TrimRight(text)));
}

} // namespace

// The returned optional is empty only for an unknown number. A missing text parameter still gives
// a sentence, with nothing in the place of the parameter.
std::optional<std::string> SurveyMessage(int32_t number, int32_t parameter, const char* text) {
    switch (number) {
    case 280:
        return fmt::format("Rao-Scott tests of {} cases: weights only, each case its own sampling unit",
                           parameter);
    case 281:
        // Two counts are needed but there is only one integer, so the strata come as text and the
        // sampling units as parameter: "12" and 48 give "12 strata and 48 primary sampling units".
        return fmt::format("Rao-Scott tests: survey design of {} strata and {} primary sampling units",
                           Param(text), parameter);
    case 282:
        return fmt::format("Row proportions: design-based standard errors and {}% intervals", parameter);
    case 283:
        return fmt::format("Column proportions: design-based standard errors and {}% intervals", parameter);
    case 284:
        return fmt::format("Survey statistics of the layer {}", Param(text));
    case 285:
        return fmt::format("A layer has more than {} cells: its design-based variances are not computed",
                           parameter);
    case 286:
        return std::string("No memory for the design-based variances: they are not computed.");
    case 287:
        return fmt::format("Note: {} is not printed: the survey items apply to two-way tables and to each "
                           "layer of a three-way table.",
                           Param(text));
    default:
        return std::nullopt;
    }
}

// Takes no integer parameter, so the stratum of 290 and the cluster of 291 must arrive already
// formatted as text. Errors 292 and 293 are fixed and ignore it.
std::optional<std::string> SurveyError(int32_t number, const char* text) {
    switch (number) {
    case 290:
        return fmt::format("stratum {} has a single primary sampling unit, so its variance cannot be "
                           "estimated (DESIGN ... SINGLE CENTRE centres it on the grand mean)",
                           Param(text));
    case 291:
        return fmt::format("cluster {}: clusters must be nested in strata (give each stratum's clusters "
                           "numbers of their own)",
                           Param(text));
    case 292:
        return std::string("a survey design cannot be combined with a FREQUENCY variable: each case must be "
                           "a record of its own sampling unit (FREQUENCY OFF or DESIGN OFF)");
    case 293:
        return std::string("there is not enough memory for the sampling units' totals of the table");
    default:
        return std::nullopt;
    }
}

// The pointer refers to static storage and must not be freed. Null marks an unknown number, so
// test the result before making a std::string of it.
const char* SurveyText(int32_t number) {
    switch (number) {
    case 250:
        return "Statistic";
    case 251:
        return "Value";
    case 252:
        return "DF";
    case 253:
        return "Denom. DF";
    case 254:
        return "Prob";
    case 255:
        return "Rao-Scott Pearson chi-square";
    case 256:
        return "Rao-Scott Pearson F";
    case 257:
        return "Rao-Scott LR chi-square";
    case 258:
        return "Rao-Scott LR F";
    case 259:
        return "Cases (unweighted)";
    case 260:
        return "Weighted total";
    case 261:
        return "Effective base (Kish)";
    case 262:
        return "Design effect (Kish)";
    case 263:
        return "Mean design effect";
    case 264:
        return "Cell (row / column)";
    case 265:
        return "Proportion";
    case 266:
        return "Std. error";
    case 267:
        return "Lower";
    case 268:
        return "Upper";
    case 269:
        return "Base";
    case 270:
        // Same word as 251 under a number of its own, so either label can be changed without
        // touching the other.
        return "Value";
    default:
        return nullptr;
    }
}

} // namespace hostk::out
