// The catalogue of errors, messages and module texts.
#include "output/catalogue.hpp"

#include "catalogue_numbers.hpp"
#include "output/catalogue_association.hpp"
#include "output/catalogue_readable.hpp"
#include "output/catalogue_survey.hpp"
#include "output/text_format.hpp"

#include <fmt/format.h>
#include <string_view>

namespace hostk::out {

namespace cat = hostk::catalogue;

namespace {

//! The width of the fixed text fields that the module puts into messages 46, 56 and 57.
constexpr std::size_t kFieldWidth = 12;
//! The offset of the second field in messages 46 and 56.
constexpr std::size_t kSecondField = 13;

// Turns a list and a number into the wording of errors, messages and table labels. ErrorText,
// MessageText and ModuleText choose between host and module wording by the list, and a switch then
// picks the sentence. Values arrive in one text parameter, read whole by Param or as fixed-width
// fields by FieldAt. Ranges and numbers kept in the other catalogues are asked at set points, and
// a numbered fallback covers the rest. Nothing is stored, so calls can come in any order.
std::string Param(const char* text) {
    return text == nullptr ? std::string{} : std::string(Trim(TrimRight(text)));
}

// Reads one 12-byte field and trims it. The text must reach at least to the offset, since the
// start of the field is computed before anything is checked; null gives an empty string.
std::string FieldAt(const char* text, std::size_t offset) {
    return text == nullptr ? std::string{} : std::string(Trim(Field(text + offset, kFieldWidth)));
}

//! Appends ": text" when there is a text parameter.
std::string WithDetail(std::string sentence, const char* text) {
    const std::string detail = Param(text);
    if (!detail.empty()) {
        sentence += ": " + detail;
    }
    return sentence;
}

std::string HostError(int32_t number, int32_t value, const char* text) {
    // Taken once for the cases that need it; a null text becomes an empty string, so a sentence is
    // still formed, with nothing in its place.
    const std::string p = Param(text);
    switch (number) {
    case cat::kErrSyntax:
        return WithDetail("syntax error in the command", text);
    case cat::kErrCapacity:
        return "the table has no room for more cells or levels";
    case cat::kErrCommandNumber:
        return fmt::format("unknown command number {}", value);
    case cat::kErrNoDataFile:
        return "no data file is in use; open one with USE first";
    case cat::kErrUserStop:
        return "stopped at the user's request";
    case cat::kErrBuffers:
        return "the buffers could not be allocated";
    case cat::kErrValueLabels:
        return "the value labels could not be loaded";
    case cat::kErrUnknownVariable:
        return fmt::format("unknown variable \"{}\"", p);
    case cat::kErrBadSample:
        return fmt::format("a SAMPLE must be a case count or a fraction below 1, not \"{}\"", p);
    case cat::kErrSaveWrite:
        return fmt::format("cannot write the save file: {}", p);
    case cat::kErrDataRead:
        return fmt::format("cannot read the data file: {}", p);
    case cat::kErrNotAVariableList:
        return fmt::format("expected a variable name, found \"{}\"", p);
    case cat::kErrOutOfMemory:
        return "out of memory: the command was stopped and its output dropped";
    case cat::kErrInternal:
        return WithDetail("internal error of a host operation; the command was stopped", text);
    case cat::kErrOperationRefused:
        // The text is the whole sentence here, with no wording added, so a missing text gives an
        // empty error.
        return p;
    case cat::kErrTooManyVariables:
        return fmt::format("too many variables for one command (at most {})", p);
    case cat::kErrDatabase:
        return fmt::format("the database could not count the table: {}", p);
    case cat::kErrSampleAtSource:
        return "SAMPLE cannot be used with a database table (the engine would draw other rows)";
    default:
        // An unknown number still gives a sentence, with the text appended if there is one: number
        // 99 with text "x" gives "error 99 of the host: x".
        return WithDetail(fmt::format("error {} of the host", number), text);
    }
}

std::string ModuleError(int32_t number, int32_t value, const char* text) {
    switch (number) {
    case 4:
        return "the table is larger than the work space of the statistics";
    case 5:
        return "there is not enough memory for the tables";
    case 7:
        return "TABULATE could not allocate its buffers";
    case 8:
        return fmt::format("\"{}\" is not an option of TABULATE", Param(text));
    case 9:
        // The limit comes from the integer value here, while the next case takes its number from
        // the text.
        return fmt::format("too many variables for one command (at most {})", value);
    case 10:
        return fmt::format("a value of {} is too large to be a category code", Param(text));
    default:
        // Asked only after the cases above, so a number listed here wins over the survey
        // catalogue. An empty optional means that the number is unknown there too.
        if (auto survey = SurveyError(number, text)) {
            return *survey;
        }
        return WithDetail(fmt::format("error {} of TABULATE", number), text);
    }
}

std::string HostMessage(int32_t number, const char* text) {
    // The range is tested before the switch, so a case added below with a number inside it would
    // never be reached.
    if (number >= kFirstReadableHostNumber && number <= kLastReadableHostNumber) {
        return ReadableHostMessage(number, text);
    }
    switch (number) {
    case cat::kMsgWeightedBy:
        return fmt::format("Cases weighted by {}", Param(text));
    case cat::kMsgFrequencyBy:
        return fmt::format("Case frequencies from {}", Param(text));
    case cat::kMsgByGroup:
        return fmt::format("BY group: {}", Param(text));
    case cat::kMsgSaveDropped:
        return fmt::format("Warning: SAVE {}", Param(text));
    case cat::kMsgSavedTable:
        return fmt::format("Saved {}", Param(text));
    case cat::kMsgDesignLeftOut:
        return fmt::format("DESIGN: {} cases with a missing stratum or cluster are left out", Param(text));
    default:
        return WithDetail(fmt::format("Message {} of the host", number), text);
    }
}

std::string ModuleMessage(int32_t number, int32_t parameter, const char* text) {
    // As with host messages, the readable range wins over the cases below; a new number must lie
    // outside it to take effect.
    if (number >= kFirstReadableNumber && number <= kLastReadableNumber) {
        return ReadableMessage(number, parameter, text);
    }
    switch (number) {
    // Both numbers share one function, which gets the number to tell them apart.
    case 5:
    case 6:
        return FactorLine(number, text);
    case 8:
        return "Frequencies";
    case 9:
        return "Percentages of the table total";
    case 10:
        return "Row percentages";
    case 11:
        return "Column percentages";
    case 12:
        return "Expected frequencies";
    case 13:
        return "Residuals (observed minus expected)";
    case 14:
        return "Standardized residuals";
    case 15:
        // The confidence level comes from the integer parameter: 95 gives "95% simultaneous ...".
        return fmt::format("{}% simultaneous confidence intervals of the cell percentages", parameter);
    case 16:
        return "This layer is empty.";
    case 24:
        return "No usable cases for this table.";
    case 25:
        return "More than a fifth of the cells have an expected count below 5; the chi-square may not be "
               "valid.";
    case 46:
        // Two fields in one text: the chi-square in bytes 0 to 11 and the probability in bytes 13
        // to 24, with byte 12 between them.
        return fmt::format(
            "Mantel-Haenszel chi-square with continuity correction = {}, df = 1, probability = {}",
            FieldAt(text, 0), FieldAt(text, kSecondField));
    case 56:
        // The label field runs to the end: the module gives the label in full.
        return fmt::format("Layer: {} = {}", FieldAt(text, 0),
                           text == nullptr ? std::string{} : Param(text + kSecondField));
    case 57:
        return fmt::format("Mantel-Haenszel common odds ratio = {}", FieldAt(text, 0));
    case 61:
        // Deliberately an empty string: without this case the number would fall to the default and
        // give a "Message 61" line.
        return {};
    case 210: {
        // The text is "tables seed": "10000 12345" gives 10000 tables and seed 12345. With no
        // blank, substr takes the whole text as the number of tables and the seed is left empty.
        const std::string run = Param(text);
        const std::size_t blank = run.find(' ');
        return fmt::format(
            "MC p: Monte Carlo estimates from {} random tables with the observed margins (seed {}).",
            run.substr(0, blank), blank == std::string::npos ? "" : Trim(run.substr(blank + 1)));
    }
    case 211:
    case 212:
    case 213: {
        constexpr const char* kTests[] = {"Fisher-Freeman-Halton", "Pearson chi-square", "likelihood-ratio"};
        // The numbers 211 to 213 index the names, so the array order must follow the case labels:
        // 212 gives entry 1, the Pearson chi-square. The bounds of the interval use the same two
        // fields as message 46.
        return fmt::format("99% confidence interval of the {} MC p: {} to {}", kTests[number - 211],
                           FieldAt(text, 0), FieldAt(text, kSecondField));
    }
    // The limit in the sentence is the text as given, so the wording follows the budget that the
    // module passes.
    case 214:
        return fmt::format("The exact tests would take more than {} seconds (TABULATE option EXACT); the "
                           "p-values marked MC p are Monte Carlo estimates instead.",
                           Param(text));
    case 215:
        return fmt::format("The exact tests would need more than {} MB of memory (TABULATE option EXACT); "
                           "the p-values marked MC p are Monte Carlo estimates instead.",
                           Param(text));
    case 216:
        return "The exact and Monte Carlo tests need whole counts, and the weighted counts of this table are "
               "not whole numbers; they are not computed.";
    case 217:
        return "The exact and Monte Carlo tests take tables of at most 1,000,000 cases; they are not "
               "computed.";
    default:
        // The association catalogue is asked before the survey one, so it wins if both know a
        // number.
        if (auto extension = AssociationMessage(number, parameter, text)) {
            return *extension;
        }
        if (auto survey = SurveyMessage(number, parameter, text)) {
            return *survey;
        }
        return WithDetail(fmt::format("Message {} of TABULATE", number), text);
    }
}

// Gives labels as pointers, not strings, so the texts of the switch are literals that stay valid
// for the whole run and must not be freed or changed.
const char* ModuleTextOf(int32_t number) {
    if (number >= kFirstReadableNumber && number <= kLastReadableNumber) {
        return ReadableText(number);
    }
    switch (number) {
    case 21:
        return "Total";
    case 22:
        return "Count";
    case 27:
        return "Pearson chi-square";
    case 28:
        return "Likelihood-ratio chi-square";
    case 29:
        return "Symmetry (McNemar-Bowker)";
    case 30:
        return "Yates-corrected chi-square";
    case 31:
        return "Fisher's exact (two-sided)";
    case 33:
        return "Phi";
    case 34:
        return "Cramer's V";
    case 35:
        return "Contingency coefficient";
    case 36:
        return "Gamma";
    case 37:
        return "Kendall's tau-b";
    case 38:
        return "Stuart's tau-c";
    case 39:
        return "Yule's Q";
    case 40:
        return "Yule's Y";
    case 41:
        return "Cohen's kappa";
    case 42:
        return "Spearman's rho";
    case 43:
        return "Somers' d (column dependent)";
    case 44:
        return "Lambda (column dependent)";
    case 45:
        return "Uncertainty coef. (col. dep.)";
    case 55:
        // The %s is returned unfilled, for the caller to complete; a change to this text must keep
        // exactly one such place.
        return "Cell listing:%s";
    case 58:
        return "Odds ratio";
    case 59:
        return "Log odds ratio";
    case 60:
        return "Cochran's trend chi-square";
    case 200:
        return "Fisher-Freeman-Halton exact";
    case 201:
        return "Pearson chi-square, exact p";
    case 202:
        return "Likelihood ratio, exact p";
    case 203:
        return "Fisher-Freeman-Halton, MC p";
    case 204:
        return "Pearson chi-square, MC p";
    case 205:
        return "Likelihood ratio, MC p";
    case 71:
        return "Statistic";
    case 72:
        return "Value";
    case 73:
        return "df";
    case 74:
        return "Probability";
    case 75:
        return "Measure";
    case 76:
        return "Value";
    case 77:
        return "Std. error";
    case 78:
        return "Freq";
    case 79:
        return "Cum freq";
    case 80:
        return "Pct";
    case 81:
        return "Cum %";
    default: {
        // Null from the association catalogue means that it does not know the number, and only
        // then is the survey catalogue asked. If neither knows it the result is "", so a caller
        // never gets null from this branch.
        const char* extension = AssociationText(number);
        if (extension == nullptr) {
            extension = SurveyText(number);
        }
        return extension != nullptr ? extension : "";
    }
    }
}

} // namespace

// Any list other than the module's is treated as the host's, so an unknown list gets host wording
// for its number.
std::string ErrorText(int32_t list, int32_t number, int32_t value, const char* text) {
    if (list == cat::kModuleList) {
        return ModuleError(number, value, text);
    }
    return HostError(number, value, text);
}

// Follows the same choice as ErrorText. Host messages have no use for the integer parameter, so it
// is dropped for them.
std::string MessageText(int32_t list, int32_t number, int32_t parameter, const char* text) {
    if (list == cat::kModuleList) {
        return ModuleMessage(number, parameter, text);
    }
    return HostMessage(number, text);
}

// Labels exist for the module's list only; another list gives an empty string instead of null.
const char* ModuleText(int32_t list, int32_t number) {
    return list == cat::kModuleList ? ModuleTextOf(number) : "";
}

} // namespace hostk::out
