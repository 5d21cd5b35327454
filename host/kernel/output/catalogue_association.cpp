// The association extensions' messages and texts (see catalogue_association.hpp).
#include "output/catalogue_association.hpp"

#include "output/text_format.hpp"

#include <fmt/format.h>

namespace hostk::out {

namespace {

// Builds the sentences and labels of the association statistics with a plain switch on the number,
// keeping no state between calls. A sentence with a variable part is filled in by fmt::format from
// the integer parameter, the text parameter or both. The text passes through Param first, which
// turns null into an empty text and trims the rest. A number the switch does not know comes back
// as nullopt or null, so the caller can tell it from a real text.
std::string Param(const char* text) {
    return text == nullptr ? std::string{} : std::string(Trim(TrimRight(text)));
}

} // namespace

// Sentences 171, 179 and 183 are fixed and ignore both arguments. Elsewhere parameter goes in as a
// whole number: 170 with 95 begins "95% confidence intervals". Braces inside text are harmless,
// because fmt::format reads placeholders in the format string only.
std::optional<std::string> AssociationMessage(int32_t number, int32_t parameter, const char* text) {
    switch (number) {
    case 170:
        return fmt::format("{}% confidence intervals: Wald intervals from the standard errors, cut to the "
                           "measure's range; phi and Cramer's V by inverting the noncentral chi-square",
                           parameter);
    case 171:
        return std::string("A cell is 0: the relative risks and their intervals are those of the table with "
                           "0.5 added to every cell.");
    case 172:
        return fmt::format("Risks of row 1 against row 2, {}% intervals: relative risks on the log scale, "
                           "the risk difference by Newcombe's hybrid score method",
                           parameter);
    case 173:
        return fmt::format("{}% interval of the Mantel-Haenszel common odds ratio (Robins-Breslow-Greenland "
                           "variance)",
                           parameter);
    case 174:
        return fmt::format("Weighted kappa: rows and columns paired by value on a scale of {} levels",
                           parameter);
    case 175:
        // The threshold comes as text, so it can carry decimals that the integer parameter cannot:
        // "1.96" gives "|z| of 1.96 or more".
        return fmt::format("Adjusted standardized residuals (+ or - after a value: |z| of {} or more)",
                           Param(text));
    case 176:
        // Uses both parameters, the text first and the cell count second. Swapped arguments would
        // still compile, since {} takes either type.
        return fmt::format("Two-sided probabilities of the adjusted residuals ({}, {} cells)", Param(text),
                           parameter);
    case 177:
        return fmt::format("Column percentages with the letters of the columns each is larger than (upper "
                           "case 5%, lower case 10%; {} within the row)",
                           Param(text));
    case 178:
        return fmt::format("Columns with fewer than {} cases are not tested (* after their letter).",
                           parameter);
    case 179:
        return std::string("The weights are taken as counts: the pooled tests assume no survey design.");
    case 183:
        // Counterpart of 179, which says that no survey design is assumed; the two contradict each
        // other if given for the same tests.
        return std::string("Under the survey design: each pair's difference over its design-based standard "
                           "error (Taylor linearisation).");
    case 180:
        return fmt::format("{}% Wilson intervals of the percentages of the table total", parameter);
    case 181:
        return fmt::format("{}% Wilson intervals of the row percentages", parameter);
    case 182:
        return fmt::format("{}% Wilson intervals of the column percentages", parameter);
    default:
        return std::nullopt;
    }
}

// Returns string literals, so the pointer stays valid for the whole run and must not be freed. An
// unknown number gives null, not an empty text, and has to be checked before use.
const char* AssociationText(int32_t number) {
    switch (number) {
    case 150:
        return "Measure";
    case 151:
        return "Value";
    case 152:
        return "Lower";
    case 153:
        return "Upper";
    case 154:
        return "Somers' d (row dependent)";
    case 155:
        return "Somers' d (symmetric)";
    case 156:
        return "Lambda (row dependent)";
    case 157:
        return "Lambda (symmetric)";
    case 158:
        return "Uncertainty coef. (row dep.)";
    case 159:
        return "Uncertainty coef. (symmetric)";
    case 160:
        return "Weighted kappa (linear)";
    case 161:
        return "Weighted kappa (quadratic)";
    case 162:
        return "Relative risk (column 1)";
    case 163:
        return "Relative risk (column 2)";
    case 164:
        return "Risk difference (column 1)";
    case 165:
        return "Breslow-Day chi-square";
    case 166:
        return "Breslow-Day, Tarone-corrected";
    case 167:
        return "MH common odds ratio";
    default:
        return nullptr;
    }
}

} // namespace hostk::out
