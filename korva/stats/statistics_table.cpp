// The statistics table (see statistics_table.hpp). kRows lists every row once, in the order of the
// table; ShowStatisticsTable walks it, printing a row when its condition holds and it is asked for, and
// starting the measure block at the block's first row.
#include "korva/stats/statistics_table.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/module_state.hpp"
#include "korva/stats/statistic_labels.hpp"
#include "korva/stats/statistic_row.hpp"
#include "korva/stats/table_heading.hpp"

#include <array>

namespace korva::stats {

namespace {

using namespace label;
using S = TwoWayStatistics;

constexpr int32_t kMsgLowExpected = 25; // more than a fifth of the expected counts below 5
//! A row of an exact run whose p-value is a Monte Carlo estimate takes the label this far on.
constexpr int32_t kMonteCarloLabelOffset = kFisherMonteCarlo - kFisherExactRxC;

enum class Block { Test, Measure };

//! How a row is asked for.
enum class Ask {
    Item,             //!< its print item, or STAT
    ItemPastTwoByTwo, //!< STAT, or its print item on a table larger than 2 x 2 (Cramer's V)
    ExactRow,         //!< a row of an exact run: shown whenever the run was asked for and answered
    ExactMessages,    //!< no row: ends the table and prints the run's messages
};

struct Values {
    double v1 = 0.0;
    double v2 = 0.0;
    double v3 = 0.0;
};

//! Which of value columns 1, 2, 3 a row shows.
struct Columns {
    bool c1 = false;
    bool c2 = false;
    bool c3 = false;
};
constexpr Columns kTestValues{true, true, true};
constexpr Columns kProbabilityOnly{false, false, true};
constexpr Columns kValueOnly{true, false, false};
constexpr Columns kValueAndError{true, true, false};

struct RowDescriptor {
    const char* keyword; //!< the print item; of an exact row, the item of its run
    int32_t label;       //!< of an exact row, its label when its p-value is exact
    Block block;
    Ask ask;
    bool (*condition)(const S&);
    Values (*values)(const S&);
    Columns columns;
    std::size_t run = 0;  //!< an exact row's run
    std::size_t test = 0; //!< an exact row's p-value: 0 Fisher-Freeman-Halton, 1 Pearson, 2 likelihood ratio
};

double OrMissing(const std::optional<double>& v) {
    return v ? *v : host::DMIS_EX();
}

Values Of(const std::optional<Estimate>& e) {
    return {e->value, e->ase, 0.0};
}

bool Always(const S& /*s*/) {
    return true;
}
bool TwoRows(const S& s) {
    return s.two_rows;
}
bool TwoByTwoTable(const S& s) {
    return s.two_by_two;
}
bool PositiveMargins(const S& s) {
    return s.margins_positive;
}
bool YuleQShown(const S& s) {
    return s.two_by_two && s.ordinal.tau_b && s.yule.q;
}

template <std::size_t Run> bool Answered(const S& s) {
    return s.exact_asked[Run] && s.exact[Run].status == ExactStatus::Answered;
}
//! A run without an answer, or with Monte Carlo estimates, says so after the table.
template <std::size_t Run> bool WithMessages(const S& s) {
    return s.exact_asked[Run] && (s.exact[Run].status != ExactStatus::Answered || s.exact[Run].monte_carlo());
}
template <std::size_t Run> Values ExactFisher(const S& s) {
    const double p = s.exact[Run].record.p[0];
    return {p, p, p};
}
template <std::size_t Run> Values ExactPearson(const S& s) {
    return {s.chi.pearson, s.df, s.exact[Run].record.p[1]};
}
template <std::size_t Run> Values ExactLikelihood(const S& s) {
    return {s.chi.likelihood, s.df, s.exact[Run].record.p[2]};
}
Values NoValues(const S& /*s*/) {
    return {};
}

constexpr std::size_t kExactRunRows = 4; //!< three rows and the messages

template <std::size_t Run> constexpr std::array<RowDescriptor, kExactRunRows> ExactRun(const char* keyword) {
    return {{
        {keyword, kFisherExactRxC, Block::Test, Ask::ExactRow, Answered<Run>, ExactFisher<Run>,
         kProbabilityOnly, Run, 0},
        {keyword, kPearsonExact, Block::Test, Ask::ExactRow, Answered<Run>, ExactPearson<Run>, kTestValues,
         Run, 1},
        {keyword, kLikelihoodExact, Block::Test, Ask::ExactRow, Answered<Run>, ExactLikelihood<Run>,
         kTestValues, Run, 2},
        {keyword, 0, Block::Test, Ask::ExactMessages, WithMessages<Run>, NoValues, {}, Run, 0},
    }};
}

constexpr std::array<RowDescriptor, 6> kTests{{
    {"CHIS", kPearson, Block::Test, Ask::Item, Always,
     [](const S& s) {
         return Values{s.chi.pearson, s.df, s.pearson_p};
     },
     kTestValues},
    {"LRCH", kLikelihood, Block::Test, Ask::Item, TwoRows,
     [](const S& s) {
         return Values{s.chi.likelihood, s.df, s.likelihood_p};
     },
     kTestValues},
    {"MCNE", kSymmetry, Block::Test, Ask::Item, [](const S& s) { return s.two_rows && s.R == s.C; },
     [](const S& s) {
         return Values{s.chi.symmetry, s.symmetry_df, s.symmetry_p};
     },
     kTestValues},
    {"YATE", kYates, Block::Test, Ask::Item, PositiveMargins,
     [](const S& s) {
         return Values{s.yates, s.df, s.yates_p};
     },
     kTestValues},
    {"FISH", kFisher, Block::Test, Ask::Item, PositiveMargins,
     [](const S& s) {
         return Values{s.fisher, s.fisher, s.fisher};
     },
     kProbabilityOnly},
    {"COCH", kCochran, Block::Test, Ask::Item, [](const S& s) { return s.cochran.has_value(); },
     [](const S& s) {
         return Values{*s.cochran, 1.0, s.cochran_p};
     },
     kTestValues},
}};

// The column-dependent measures (Somers' d, lambda, uncertainty) need w_r > 0 and N above the modal
// column's total; a lambda without a usable variance term leaves only its own row out.
constexpr std::array<RowDescriptor, 15> kMeasures{{
    {"ODDS", kOddsRatio, Block::Measure, Ask::Item, TwoByTwoTable,
     [](const S& s) {
         return Values{OrMissing(s.odds.ratio), OrMissing(s.odds.log_ratio), OrMissing(s.odds.log_se)};
     },
     kValueOnly},
    {"ODDS", kLogOdds, Block::Measure, Ask::Item, TwoByTwoTable,
     [](const S& s) {
         return Values{OrMissing(s.odds.log_ratio), OrMissing(s.odds.log_se), OrMissing(s.odds.ratio)};
     },
     kValueAndError},
    {"PHI ", kPhi, Block::Measure, Ask::Item, TwoRows, [](const S& s) { return Values{s.phi.phi}; },
     kValueOnly},
    {"CRAM", kCramer, Block::Measure, Ask::ItemPastTwoByTwo, TwoRows,
     [](const S& s) { return Values{s.phi.cramers_v}; }, kValueOnly},
    {"CONT", kContingency, Block::Measure, Ask::Item, TwoRows,
     [](const S& s) { return Values{s.phi.contingency}; }, kValueOnly},
    {"GAMM", kGamma, Block::Measure, Ask::Item, [](const S& s) { return s.ordinal.gamma.has_value(); },
     [](const S& s) { return Of(s.ordinal.gamma); }, kValueAndError},
    {"TAUB", kTauB, Block::Measure, Ask::Item, [](const S& s) { return s.ordinal.tau_b.has_value(); },
     [](const S& s) { return Of(s.ordinal.tau_b); }, kValueAndError},
    {"TAUC", kTauC, Block::Measure, Ask::Item, [](const S& s) { return s.ordinal.tau_b.has_value(); },
     [](const S& s) { return Of(s.ordinal.tau_c); }, kValueAndError},
    {"YULE", kYuleQ, Block::Measure, Ask::Item, YuleQShown, [](const S& s) { return Of(s.yule.q); },
     kValueAndError},
    {"YULE", kYuleY, Block::Measure, Ask::Item, [](const S& s) { return YuleQShown(s) && s.yule.y; },
     [](const S& s) { return Of(s.yule.y); }, kValueAndError},
    {"KAPP", kKappa, Block::Measure, Ask::Item, [](const S& s) { return s.kappa.has_value(); },
     [](const S& s) { return Of(s.kappa); }, kValueAndError},
    {"RHO ", kRho, Block::Measure, Ask::Item, [](const S& s) { return s.rho.has_value(); },
     [](const S& s) { return Of(s.rho); }, kValueAndError},
    {"SOME", kSomers, Block::Measure, Ask::Item,
     [](const S& s) { return s.predictive && s.ordinal.somers_d.has_value(); },
     [](const S& s) { return Of(s.ordinal.somers_d); }, kValueAndError},
    {"LAMB", kLambda, Block::Measure, Ask::Item,
     [](const S& s) { return s.predictive && s.lambda.has_value(); }, [](const S& s) { return Of(s.lambda); },
     kValueAndError},
    {"UNCE", kUncertainty, Block::Measure, Ask::Item,
     [](const S& s) { return s.predictive && s.uncertainty.has_value(); },
     [](const S& s) { return Of(s.uncertainty); }, kValueAndError},
}};

//! Every row in the table's order: the tests, the exact runs (not part of STAT: asked for by name only),
//! the measures.
constexpr auto kRows = [] {
    std::array<RowDescriptor, kTests.size() + 2 * kExactRunRows + kMeasures.size()> rows{};
    std::size_t n = 0;
    for (const RowDescriptor& r : kTests) {
        rows[n++] = r;
    }
    for (const RowDescriptor& r : ExactRun<kExactRun>("EXAC")) {
        rows[n++] = r;
    }
    for (const RowDescriptor& r : ExactRun<kMonteCarloRun>("MONT")) {
        rows[n++] = r;
    }
    for (const RowDescriptor& r : kMeasures) {
        rows[n++] = r;
    }
    return rows;
}();

//! The open statistics table of one pass: its block, its heading and the rows printed so far.
class TablePrinter {
  public:
    explicit TablePrinter(int32_t decimals) : decimals_(decimals) { state_.pending_header = block_->header; }
    ~TablePrinter() {
        if (state_.table_open) {
            host::END_TABLE();
        }
    }
    TablePrinter(const TablePrinter&) = delete;
    TablePrinter& operator=(const TablePrinter&) = delete;

    void StartBlock(const BlockLayout& block) {
        state_.pending_header = block.header;
        block_ = &block;
    }
    void Row(int32_t label, const Values& v, const Columns& c) {
        StatisticRowRecord r;
        r.value1 = v.v1;
        r.value2 = v.v2;
        r.value3 = v.v3;
        r.label = label;
        r.columns = block_->columns;
        r.positions = block_->positions;
        r.switches = {0, c.c1 ? 1 : 0, c.c2 ? 1 : 0, c.c3 ? 1 : 0};
        r.decimals = decimals_;
        if (block_ == &kTestBlock) {
            r.formats = {ValueFormat::Plain, ValueFormat::Plain, ValueFormat::Whole,
                         ValueFormat::Probability};
        }
        StatisticRow(r, state_);
    }
    //! Ends the open table; a later row of the same block opens a new one under the block's heading.
    void CloseTable() {
        if (state_.table_open) {
            host::END_TABLE();
            state_.table_open = false;
            state_.pending_header = block_->header;
        }
    }

  private:
    int32_t decimals_;
    StatisticsTableState state_;
    const BlockLayout* block_ = &kTestBlock;
};

//! Whether the row is asked for; a statistic asked for is marked printed.
bool Asked(const RowDescriptor& row, const S& s, const char* print_items, PrintedStatistics& printed) {
    const bool all = host::LPRINT(print_items, "STAT");
    bool asked = all || host::LPRINT(print_items, row.keyword);
    if (row.ask == Ask::ItemPastTwoByTwo) {
        asked = all || (asked && s.df > 1.0);
    }
    if (asked) {
        printed.Mark(row.keyword);
    }
    return asked;
}

} // namespace

void ShowStatisticsTable(const TwoWayStatistics& s, int32_t cells, const char* print_items, int32_t decimals,
                         PrintedStatistics& printed) {
    if (s.chi.low_expected > cells / 5) {
        StatisticsMessage(kMsgLowExpected);
    }
    TablePrinter table(decimals);
    Block block = Block::Test;
    for (const RowDescriptor& row : kRows) {
        if (row.block != block) {
            if (!s.two_rows) {
                return; // a table of one row has the Pearson test only
            }
            table.StartBlock(kMeasureBlock);
            block = row.block;
        }
        if (!row.condition(s)) {
            continue;
        }
        switch (row.ask) {
        case Ask::Item:
        case Ask::ItemPastTwoByTwo:
            if (Asked(row, s, print_items, printed)) {
                table.Row(row.label, row.values(s), row.columns);
            }
            break;
        case Ask::ExactRow:
            table.Row(row.label + (s.exact[row.run].estimated(row.test) ? kMonteCarloLabelOffset : 0),
                      row.values(s), row.columns);
            break;
        case Ask::ExactMessages:
            table.CloseTable();
            ExactMessages(s.exact[row.run], State().ExactTests, decimals);
            break;
        }
    }
}

} // namespace korva::stats
