// The table printer: one cross-tabulation in one display kind, sent to the host's output tables.
//
// Owner: table printing. Callers: the per-table output sequence.
#pragma once

#include "korva/cells/cell_store.hpp"
#include "korva/cells/design_covariance.hpp"
#include "korva/command/association_options.hpp"

#include <cstdint>

namespace korva {

//! Display kinds.
enum class DisplayKind : int32_t {
    Freq = 1,
    Perc = 2,
    RowPercent = 3,
    ColumnPercent = 4,
    Expected = 5,
    Residual = 6,
    Standardized = 7,
    Intervals = 8,
    Adjusted = 9,             //!< adjusted standardized residuals, marked beyond a |z| (print item ADJR)
    AdjustedProbability = 10, //!< their two-sided probabilities, adjusted over the cells (ADJP)
    WilsonPercent = 11,       //!< Wilson limits of the percentages of the table total (PERI)
    WilsonRow = 12,           //!< of the row percentages (ROWI)
    WilsonColumn = 13,        //!< of the column percentages (COLI)
    ColumnLetters = 14,       //!< column percentages with the letters of the column-proportion tests (CLET)
};

//! Prints the complete, ordered table in the given kind. w1, w2, w3: work columns of at least NumCells
//! entries (columns 1 to 3 of StatWork); for Intervals w1 holds a copy of CellFreq on entry. Uses the store's
//! LevelCursor as the layer odometer. A user stop is reported through the host's error state. options: the
//! marks of kind Adjusted, the adjustments, levels and base of the association displays; design: the survey
//! design's covariance (null without a design), for the column-proportion tests.
void PrintTable(double* w1, double* w2, double* w3, CellStore& store, DisplayKind kind,
                float confidence_level, const AssociationOptions& options = {},
                const DesignCovariance* design = nullptr);

//! The factor line of a table's title: "Variable: name" of a one-way table, "Rows: ...   Columns: ..."
//! of the last two factors otherwise (with their labels under VLAB).
void PrintFactorNames(const CellStore& store, int32_t handle);

//! The heading of a layer for layer factor factor at level (an index into its level codes): the name and
//! the level's label in full (message 56).
void PrintLayerHeading(const CellStore& store, int32_t factor, int32_t level, int32_t handle);

} // namespace korva
