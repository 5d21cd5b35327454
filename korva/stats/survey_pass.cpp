// The survey statistics (see survey_pass.hpp). Each item is a table of its own: SVYN and RSCH in a
// layout of a label and up to four values (value, degrees of freedom, denominator degrees of freedom,
// probability), SVSE one row per cell (row and column labels, the proportion, its standard error and
// interval) for the row proportions and then the column proportions.
#include "korva/stats/survey_pass.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/host_array.hpp"
#include "korva/module/item_notes.hpp"
#include "korva/print/layout.hpp"
#include "korva/stats/design_variance.hpp"
#include "korva/stats/statistic_row.hpp"
#include "korva/stats/table_heading.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>

namespace korva::stats {

namespace {

constexpr int32_t kChiSquareUpperCode = 6;
// The print items, four characters each.
constexpr std::array<const char*, 3> kItems{"SVYN", "RSCH", "SVSE"};
constexpr int32_t kFUpperCode = 8;
constexpr int32_t kValueWidth = 12;
constexpr std::array<int32_t, 5> kPositions{2, 32, 44, 56, 68};

// Texts of the module's list.
enum Text : int32_t {
    kHeadTests = 250, // 250 Statistic, 251 Value, 252 DF, 253 Denom. DF, 254 Prob
    kRaoScottPearson = 255,
    kRaoScottPearsonF = 256,
    kRaoScottLikelihood = 257,
    kRaoScottLikelihoodF = 258,
    kCases = 259,
    kWeightedTotal = 260,
    kEffectiveBase = 261,
    kKishDesignEffect = 262,
    kMeanDesignEffect = 263,
    kHeadProportions = 264, // 264 Cell, 265 Proportion, 266 Std. error, 267 Lower, 268 Upper
    kHeadBase = 269,        // 269 Base, 270 Value
};

// Messages of the module's list.
constexpr int32_t kMsgWeightsOnly = 280;  // weights only: each case its own unit; value: the cases
constexpr int32_t kMsgDesign = 281;       // value: the units; text: the strata
constexpr int32_t kMsgRowShares = 282;    // level %: row proportions
constexpr int32_t kMsgColumnShares = 283; // level %: column proportions
constexpr int32_t kMsgLayer = 284;        // text: the layer's factor and level
constexpr int32_t kMsgTooManyCells = 285; // value: the most cells of a layer
constexpr int32_t kMsgMemory = 286;       // no memory for the design's work space

const char* Text(int32_t number) {
    const char* t = host::getcstr_ex(kModuleNumber, number);
    return t != nullptr ? t : "";
}

//! How a value column of a row is shown: in a ValueFormat, or not at all.
struct Shown {
    bool shown;
    ValueFormat format;
};
constexpr Shown kPlain{true, ValueFormat::Plain};
constexpr Shown kWhole{true, ValueFormat::Whole};
constexpr Shown kProbability{true, ValueFormat::Probability};
constexpr Shown kHidden{false, ValueFormat::Plain};

//! One table of the survey items: a heading row of `columns` texts from `header`, then rows of a label
//! and up to four values.
class SurveyRows {
  public:
    SurveyRows(int32_t header, int32_t columns, int32_t decimals) : decimals_(decimals) {
        ShowTableHeading();
        host::BEGIN_TABLE(3);
        const char* first = Text(header);
        host::TABLE_ELEMENT(first, 0, host::sys_strlen_ex(first), 0, 0, 0, kPositions[0]);
        for (int32_t c = 1; c < columns; ++c) {
            host::TABLE_ELEMENT(Text(header + c), 0, kValueWidth, 0, 0, c,
                                kPositions[static_cast<std::size_t>(c)]);
        }
    }
    ~SurveyRows() { host::END_TABLE(); }
    SurveyRows(const SurveyRows&) = delete;
    SurveyRows& operator=(const SurveyRows&) = delete;

    //! A row: the label, then values[c] in column c + 1 in formats[c] (Hidden: not shown).
    //! wrap: the label is sent as a label element, wrapped within the label column.
    void Row(const char* label, const std::array<double, 4>& values, const std::array<Shown, 4>& formats,
             bool wrap = false) {
        if (wrap) {
            host::TABLE_LABEL(label, kPositions[1] - kPositions[0] - 1, row_, 0, kPositions[0], true);
        } else {
            host::TABLE_ELEMENT(label, 0, host::sys_strlen_ex(label), 0, row_, 0, kPositions[0]);
        }
        for (std::size_t c = 0; c < values.size(); ++c) {
            if (formats[c].shown) {
                const auto column = static_cast<int32_t>(c) + 1;
                StatisticValue(values[c], decimals_, formats[c].format, row_, column,
                               kPositions[static_cast<std::size_t>(column)]);
            }
        }
        ++row_;
    }

  private:
    int32_t decimals_;
    int32_t row_ = 1;
};

//! One layer of the table and what its items need.
struct Layer {
    std::span<const double> w;
    std::span<const double> q;
    std::span<const double> n;
    int32_t R = 0;
    int32_t C = 0;
    int32_t first_cell = 1; //!< the layer's first cell in the store, from 1
};

double Sum(std::span<const double> values) {
    double sum = 0.0;
    for (const double v : values) {
        sum += v;
    }
    return sum;
}

void PrintBase(const Layer& layer, int32_t decimals) {
    const double cases = Sum(layer.n);
    const double total = Sum(layer.w);
    const double squares = Sum(layer.q);
    const double missing = host::DMIS_EX();
    const double base = squares > 0.0 ? total * total / squares : missing;
    const double effect = total != 0.0 ? cases * squares / (total * total) : missing;
    SurveyRows rows(kHeadBase, 2, decimals);
    const std::array<Shown, 4> one{kPlain, kHidden, kHidden, kHidden};
    const bool whole = cases == static_cast<double>(static_cast<int64_t>(cases));
    rows.Row(Text(kCases), {cases, 0.0, 0.0, 0.0}, {whole ? kWhole : kPlain, kHidden, kHidden, kHidden});
    rows.Row(Text(kWeightedTotal), {total, 0.0, 0.0, 0.0}, one);
    rows.Row(Text(kEffectiveBase), {base, 0.0, 0.0, 0.0}, one);
    rows.Row(Text(kKishDesignEffect), {effect, 0.0, 0.0, 0.0}, one);
}

void PrintTests(const Layer& layer, std::span<const double> s, double nu, const DesignCovariance* design,
                int32_t decimals) {
    const std::optional<RaoScottResult> rs = RaoScott(layer.w, layer.R, layer.C, s, Sum(layer.n));
    if (!rs || !(rs->trace > 0.0)) {
        NoteItem(kItems[1], ItemNote::NotComputable); // RSCH prints only when named
        return;
    }
    if (design == nullptr) {
        StatisticsMessage(kMsgWeightsOnly, static_cast<int32_t>(std::min(nu + 1.0, 2.0e9)));
    } else {
        // The strata as text, the units as the message's number.
        std::array<char, 24> strata{};
        host::choll(static_cast<double>(design->Strata), 20, 0, strata.data());
        StatisticsMessage(kMsgDesign, static_cast<int32_t>(std::min<int64_t>(design->Units, INT32_MAX)),
                          strata.data());
    }
    const double df = rs->df;
    const double mean_effect = rs->trace / df;
    const double d = rs->FDegrees();
    SurveyRows rows(kHeadTests, 5, decimals);
    const std::array<Shown, 4> chi{kPlain, kWhole, kHidden, kProbability};
    const std::array<Shown, 4> f{kPlain, kPlain, kPlain, kProbability};
    for (const auto& [statistic, first, second] :
         {std::array<double, 3>{rs->pearson, kRaoScottPearson, kRaoScottPearsonF},
          std::array<double, 3>{rs->likelihood, kRaoScottLikelihood, kRaoScottLikelihoodF}}) {
        const double first_order = statistic / mean_effect;
        const double f_value = statistic / rs->trace;
        rows.Row(Text(static_cast<int32_t>(first)),
                 {first_order, df, 0.0, host::CDF_EX(first_order, df, kChiSquareUpperCode)}, chi);
        rows.Row(Text(static_cast<int32_t>(second)),
                 {f_value, d, d * nu, host::CDF_EX(f_value, d, d * nu, kFUpperCode)}, f);
    }
    rows.Row(Text(kMeanDesignEffect), {mean_effect, 0.0, 0.0, 0.0}, {kPlain, kHidden, kHidden, kHidden});
}

//! Appends the label's text without its blanks before and after to out at length (kept below out's size).
void AppendTrimmed(const char* label, int32_t width, std::array<char, 64>& out, std::size_t& length) {
    int32_t first = 0;
    while (first < width && label[first] == ' ') {
        ++first;
    }
    int32_t last = width;
    while (last > first && (label[last - 1] == ' ' || label[last - 1] == '\0')) {
        --last;
    }
    for (int32_t c = first; c < last && length + 1 < out.size(); ++c) {
        out[length++] = label[c];
    }
}

//! "row / column" of the layer's cell (i, j), NUL-terminated in out (each label's first 12 characters).
void CellLabel(const CellStore& store, int32_t i, int32_t j, int32_t handle, std::array<char, 64>& out) {
    constexpr int32_t kLabelWidth = 12;
    const int32_t nf = store.NumFactors;
    const ColMajor<int32_t> codes = store.Codes();
    std::array<char, kLabelWidth + 1> label{};
    std::size_t length = 0;
    host::ITOLAB_EX(store.FactorVars[nf - 2], codes(i, nf - 1), label.data(), kLabelWidth, handle);
    AppendTrimmed(label.data(), kLabelWidth, out, length);
    for (const char c : {' ', '/', ' '}) {
        out[length++] = c;
    }
    label.fill(' ');
    host::ITOLAB_EX(store.FactorVars[nf - 1], codes(j, nf), label.data(), kLabelWidth, handle);
    AppendTrimmed(label.data(), kLabelWidth, out, length);
    out[length] = '\0';
}

//! "row / column" of the layer's cell (i, j) with both labels in full.
std::string FullCellLabel(const CellStore& store, int32_t i, int32_t j, int32_t handle) {
    const int32_t nf = store.NumFactors;
    const ColMajor<int32_t> codes = store.Codes();
    std::array<char, print::kFullLabelBytes + 1> label{};
    const auto size = static_cast<int32_t>(label.size());
    host::ITOLABX_EX(store.FactorVars[nf - 2], codes(i, nf - 1), label.data(), size, handle);
    std::string text = print::Trimmed(label.data()) + " / ";
    host::ITOLABX_EX(store.FactorVars[nf - 1], codes(j, nf), label.data(), size, handle);
    return text + print::Trimmed(label.data());
}

void PrintProportions(const CellStore& store, const Layer& layer, std::span<const double> s,
                      const AssociationOptions& options, int32_t decimals) {
    const double z = host::GAUINV_EX(0.5 + options.Level / 2.0);
    const int32_t handle = host::INQKS_EX();
    const auto percent = static_cast<int32_t>(options.Level * 100.0 + 0.5);
    for (const bool by_row : {true, false}) {
        StatisticsMessage(by_row ? kMsgRowShares : kMsgColumnShares, percent);
        SurveyRows rows(kHeadProportions, 5, decimals);
        for (int32_t i = 1; i <= layer.R; ++i) {
            for (int32_t j = 1; j <= layer.C; ++j) {
                const std::optional<ProportionEstimate> e =
                    CellProportion(layer.w, layer.R, layer.C, s, i, j, by_row);
                if (!e) {
                    continue;
                }
                std::array<char, 64> label{};
                CellLabel(store, i, j, handle, label);
                // Labels longer than 12 characters go in full, wrapped within the label column.
                const std::string full = FullCellLabel(store, i, j, handle);
                rows.Row(full == label.data() ? label.data() : full.c_str(),
                         {e->p, e->se, e->p - z * e->se, e->p + z * e->se}, {kPlain, kPlain, kPlain, kPlain},
                         full != label.data());
            }
        }
    }
}

void LayerHeading(const CellStore& store, int32_t layer) {
    std::array<char, print::kFullLabelBytes + 1> label{};
    host::ITOLABX_EX(store.FactorVars[0], store.Codes()(layer, 1), label.data(),
                     static_cast<int32_t>(label.size()), host::INQKS_EX());
    StatisticsMessage(kMsgLayer, 0, label.data());
}

} // namespace

bool SurveyItemsWanted(const char* print_items) {
    return host::LPRINT(print_items, "SVYN") || host::LPRINT(print_items, "RSCH") ||
           host::LPRINT(print_items, "SVSE");
}

void SurveyStatistics(const CellStore& store, const char* print_items, const AssociationOptions& options,
                      int32_t decimals, const DesignCovariance* design) {
    const bool base = host::LPRINT(print_items, "SVYN");
    const bool tests = host::LPRINT(print_items, "RSCH");
    const bool shares = host::LPRINT(print_items, "SVSE");
    const int32_t nf = store.NumFactors;
    if (!base && !tests && !shares) {
        return;
    }
    if (nf < 2 || nf > 3) {
        for (const char* item : kItems) {
            if (ItemNamed(print_items, item)) {
                NoteItem(item, nf == 1 ? ItemNote::OneWay : ItemNote::SurveyTables);
            }
        }
        return;
    }
    const int32_t layers = nf == 3 ? store.LevelCount[0] : 1;
    Layer layer;
    layer.R = store.LevelCount[nf - 2];
    layer.C = store.LevelCount[nf - 1];
    const int64_t k = static_cast<int64_t>(layer.R) * layer.C;
    if (k * layers > store.NumCells) {
        return;
    }
    const bool variances = tests || shares;
    if (variances && k > kMostDesignCells) {
        StatisticsMessage(kMsgTooManyCells, kMostDesignCells);
    }
    const bool variances_possible = variances && k <= kMostDesignCells;
    HostArray<double> weights_only; // the layer's covariance of a weights-only design
    if (variances_possible && design == nullptr && !weights_only.Assign(k * k)) {
        StatisticsMessage(kMsgMemory);
        return;
    }
    const double all_cases = Sum({store.CellCases, static_cast<std::size_t>(k * layers)});
    for (int32_t l = 1; l <= layers; ++l) {
        const auto offset = static_cast<std::size_t>((l - 1) * k);
        const auto size = static_cast<std::size_t>(k);
        layer.w = {store.CellFreq + offset, size};
        layer.q = {store.CellSquares + offset, size};
        layer.n = {store.CellCases + offset, size};
        layer.first_cell = static_cast<int32_t>(offset) + 1;
        if (layers > 1) {
            LayerHeading(store, l);
        }
        if (base) {
            PrintBase(layer, decimals);
        }
        if (!variances_possible) {
            continue;
        }
        std::span<const double> s;
        double nu = 0.0;
        if (design == nullptr) {
            if (!WeightsOnlyCovariance(layer.w, layer.q, all_cases, weights_only.span())) {
                continue;
            }
            s = weights_only.span();
            nu = Sum(layer.n) - 1.0;
        } else {
            s = {design->S + static_cast<std::size_t>(l - 1) * size * size, size * size};
            nu = design->Nu[l - 1];
        }
        if (tests) {
            PrintTests(layer, s, nu, design, decimals);
        }
        if (shares) {
            PrintProportions(store, layer, s, options, decimals);
        }
    }
}

} // namespace korva::stats
