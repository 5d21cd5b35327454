// The case pass: counts the cases of the current BY group into a table, completes and orders it, and runs
// the table's output sequence.
//
// Owner: cell accumulation. Callers: the table driver (once per table of every BY group).
#pragma once

#include "korva/cells/cell_store.hpp"
#include "korva/cells/design_covariance.hpp"
#include "korva/command/association_options.hpp"

#include <cstdint>

namespace korva {

//! What the driver hands to the case pass besides the CellStore.
struct MissingCases;

struct CasePassInputs {
    char* CaseText = nullptr;                 //!< the host's text buffer (string values of a case)
    char* LabelSlots = nullptr;               //!< the module's 12-character text slots
    double* CaseValues = nullptr;             //!< numeric values of the current case, one per variable
    int32_t NameWidth = 12;                   //!< width of a name or label
    float ConfidenceLevel = 0.0f;             //!< CONFI level, 0 when absent
    const char* PrintItemList = nullptr;      //!< the default print items ("FREQ.CHIS."), NUL-terminated
    int32_t ListOption = 0;                   //!< 1 when the command has LIST
    AssociationOptions Association;           //!< settings of the association extensions
    const DesignCovariance* Design = nullptr; //!< the survey design's covariance (null: weights only)
    MissingCases* Missing = nullptr;          //!< the case summary's missing cases (null: no summary)
};

//! Counts, completes, orders and shows one table. The outcome is the filled store and the host's error
//! state: clear when the table was shown (or the file had no case), set when it was abandoned.
void RunCasePass(CellStore& store, const CasePassInputs& inputs);

} // namespace korva
