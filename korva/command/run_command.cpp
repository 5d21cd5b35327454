// The table driver (see run_command.hpp).
#include "korva/command/run_command.hpp"

#include "korva/cells/add_case.hpp"
#include "korva/cells/case_pass.hpp"
#include "korva/command/capacity.hpp"
#include "korva/command/parse_command.hpp"
#include "korva/export/saved_table.hpp"
#include "korva/hostapi/host.hpp"
#include "korva/module/item_notes.hpp"
#include "korva/module/module_state.hpp"
#include "korva/module/numbers.hpp"
#include "korva/print/case_summary.hpp"
#include "korva/print/vertical_table.hpp"
#include "korva/stats/layer_tables.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace korva {

namespace {

//! Resizes an array to count elements, refusing a byte size that cannot be represented.
template <typename T> bool SizeArray(T*& pointer, int64_t count) {
    if (count < 1 || count > std::numeric_limits<int64_t>::max() / static_cast<int64_t>(sizeof(T))) {
        return false;
    }
    return host::Resize(pointer, count);
}

int64_t Product(int64_t a, int64_t b) {
    if (a > 0 && b > std::numeric_limits<int64_t>::max() / a) {
        return -1;
    }
    return a * b;
}

//! The most bytes a group's tables may need for their cells (frequencies, level indexes, statistics
//! work): a lattice past it is refused as too large instead of being allocated.
constexpr int64_t kMostGroupBytes = int64_t{4} << 30;

int64_t GroupBytes(const CapacityEstimate& e, const CommandSettings& cmd) {
    const int64_t work_cols = std::max(3, cmd.NumFactors);
    const auto per_cell =
        static_cast<int64_t>(3 * sizeof(double) + work_cols * (sizeof(float) + sizeof(double)));
    return static_cast<int64_t>(e.MaxCells) * per_cell;
}

void MemoryFailure() {
    host::PRTERR_EX(kModuleNumber, number::kErrorMemory);
    FreeCommandStorage();
}

void LabelFailure() {
    host::PRTERR_EX(State().Settings.HostList, number::kErrorValueLabels);
    host::SETERR_EX(1);
    host::IOERR_EX();
}

void AnnounceVariable(int32_t variable, int32_t message, int32_t handle) {
    std::array<char, 256> name{};
    const int32_t width = std::clamp<int32_t>(State().Settings.NameWidth, 1, 255);
    name.fill(' ');
    host::INQVARNAME_EX(variable, name.data(), width, handle);
    host::NULLTERM_EX(name.data(), width);
    host::PRTMSG_EX(kHostList, message, 0, 0, name.data());
}

//! Sizes the group's arrays for the estimate; false on a memory failure.
bool SizeGroupStorage(CellStore& s, const CapacityEstimate& e, const int32_t* variables,
                      const CommandSettings& cmd) {
    s.MaxLevels = e.MaxLevels;
    s.MaxCells = e.MaxCells;
    if (!SizeArray(s.CellFreq, s.MaxCells) || !SizeArray(s.CellCases, s.MaxCells) ||
        !SizeArray(s.CellSquares, s.MaxCells)) {
        return false;
    }
    for (int32_t i = 2; i <= cmd.NumFactors; ++i) {
        s.FactorVars[i - 1] = variables[cmd.FirstCount + i - 2];
    }
    const int64_t work = Product(s.MaxCells, s.WorkCols);
    if (!SizeArray(s.LevelCodes, Product(std::max(s.MaxLevels, 1), s.NumFactors)) ||
        !SizeArray(s.FactorValues, s.NumFactors) || !SizeArray(s.StatWork, work) ||
        !SizeArray(s.CellLevels, work) || !SizeCellRadix(s)) {
        return false;
    }
    // Resized, each array keeps its elements up to the smaller size and has zeros past it.
    s.DirtyCells = std::min<int64_t>(s.DirtyCells, s.MaxCells);
    s.DirtyWork = std::min(s.DirtyWork, work);
    // The direct cell table's radices: each factor's level count in the group plus one (LevelCursor holds
    // the counts of the command's variables here), factor 1 the largest of the first factors'.
    int32_t first = 1;
    for (int32_t k = 1; k <= cmd.FirstCount; ++k) {
        first = std::max(first, s.LevelCursor[k - 1] + 1);
    }
    s.Index.CellRadix[0] = first;
    for (int32_t f = 2; f <= cmd.NumFactors; ++f) {
        s.Index.CellRadix[f - 1] = s.LevelCursor[cmd.FirstCount + f - 2] + 1;
    }
    return SizeCellIndex(s, kCellTableLimit, true);
}

void ClearTable(CellStore& s, const CommandSettings& cmd, char* text) {
    const int32_t text_length = State().Settings.TextLength;
    std::memset(text, ' ', static_cast<size_t>(text_length));
    std::memset(State().Buffers.LabelSlots, ' ', static_cast<size_t>(text_length));
    std::fill_n(s.LevelCodes, static_cast<int64_t>(std::max(s.MaxLevels, 1)) * s.NumFactors, 0);
    std::fill_n(s.LevelCount, s.NumFactors, 0);
    std::fill_n(s.LevelCursor, std::max(cmd.VariableCount, s.NumFactors), 0);
    // The cell arrays of a million cells take tens of megabytes: only what the last table may have
    // written is cleared, and the table about to run may write them anywhere.
    std::fill_n(s.CellFreq, s.DirtyCells, 0.0);
    std::fill_n(s.CellCases, s.DirtyCells, 0.0);
    std::fill_n(s.CellSquares, s.DirtyCells, 0.0);
    std::fill_n(s.CellLevels, s.DirtyWork, 0.0f);
    std::fill_n(s.StatWork, s.DirtyWork, 0.0);
    s.DirtyCells = s.MaxCells;
    s.DirtyWork = static_cast<int64_t>(s.MaxCells) * s.WorkCols;
    s.NumCells = 0;
}

enum class GroupOutcome { Next, StopCommand };

//! Saves the table just run; false on a memory failure.
bool SaveTable(CellStore& s, int32_t& header_pending) {
    CommandStorage& c = State().Command;
    if (host::INQSAV_EX() == 0) {
        host::SETSAV_EX(2);
    }
    if (!SizeArray(c.RowTotals, s.LevelCount[0]) ||
        !SizeArray(c.ColumnTotals, s.NumFactors > 1 ? s.LevelCount[1] : 1)) {
        return false;
    }
    WriteSavedTable(State().Buffers.LabelSlots, State().Buffers.CaseValues, s, c.RowTotals, c.ColumnTotals,
                    header_pending);
    return true;
}

//! The tables of the current BY group (steps 8.3 to 8.6 of a group).
GroupOutcome RunGroup(char* text, const int32_t* variables, int32_t file_variables, int32_t handle,
                      const CommandSettings& cmd, int32_t save_unit, int32_t& header_pending) {
    ModuleState& st = State();
    CellStore& s = st.Command.Cells;
    int32_t status = 0;
    if (host::GETCAT_EX(status, handle) == 0 || status != 0) {
        return GroupOutcome::Next;
    }
    for (int32_t i = 1; i <= cmd.VariableCount; ++i) { // LevelCursor holds the level counts here
        s.LevelCursor[i - 1] = host::NUMLEV_EX(variables[i - 1], handle);
    }
    const CapacityEstimate e = EstimateCapacity(s.LevelCursor, cmd.FirstCount, cmd.VariableCount);
    if (e.Overflow || GroupBytes(e, cmd) > kMostGroupBytes) {
        host::PRTERR_EX(kHostList, number::kErrorCapacity);
        return GroupOutcome::StopCommand;
    }
    if (e.MaxCells < 1 || cmd.VariableCount < cmd.NumFactors) {
        return GroupOutcome::Next;
    }
    if (!SizeGroupStorage(s, e, variables, cmd)) {
        MemoryFailure();
        return GroupOutcome::StopCommand;
    }
    CasePassInputs in;
    in.CaseText = text;
    in.LabelSlots = st.Buffers.LabelSlots;
    in.CaseValues = st.Buffers.CaseValues;
    in.NameWidth = st.Settings.NameWidth;
    in.ConfidenceLevel = cmd.ConfidenceLevel;
    in.PrintItemList = st.PrintItemList.data();
    in.ListOption = cmd.ListOption;
    in.Association = cmd.Association;
    MissingCases missing;
    if (CaseSummaryRequested(in.PrintItemList) || VerticalTableRequested(in.PrintItemList)) {
        in.Missing = &missing;
    }
    for (int32_t k = 1; k <= cmd.FirstCount; ++k) {
        if (host::GETLABC_EX(file_variables, st.Settings.VariableLimit, handle) == 0) {
            LabelFailure();
            return GroupOutcome::StopCommand;
        }
        s.FactorVars[0] = variables[k - 1];
        SetFirstFactorRadix(s, host::NUMLEV_EX(variables[k - 1], handle) + 1);
        ClearTable(s, cmd, text);
        RunCasePass(s, in);
        if (host::INQERR_EX()) {
            break;
        }
        if (save_unit > 0 && s.NumCells > 0 && !SaveTable(s, header_pending)) {
            MemoryFailure();
            return GroupOutcome::StopCommand;
        }
    }
    return GroupOutcome::Next;
}

//! Steps 3 to 9 of the command; the closing steps follow in RunCommand.
void RunParsedCommand(char* text, int32_t* variables, int32_t file_variables, int32_t handle,
                      const CommandSettings& cmd, int32_t frequency_variable, int32_t weight_variable) {
    ModuleState& st = State();
    CellStore& s = st.Command.Cells;
    s.NumFactors = cmd.NumFactors;
    s.WorkCols = std::max(3, cmd.NumFactors);
    if (!SizeArray(s.FactorVars, s.NumFactors) || !SizeArray(s.LevelCount, s.NumFactors) ||
        !SizeArray(s.LevelCursor, std::max(cmd.VariableCount, s.NumFactors))) {
        MemoryFailure();
        return;
    }
    int32_t status = 0;
    host::ADDCATS_EX(handle, cmd.VariableCount, variables, status);
    if (host::GETLABC_EX(file_variables, st.Settings.VariableLimit, handle) == 0) {
        LabelFailure();
        return;
    }
    if (host::GETBY_EX(handle) == 0) {
        host::PRTERR_EX(st.Settings.HostList, host::INQERR_EX_VALUE());
        FreeCommandStorage();
        return;
    }
    int32_t header_pending = 1;
    int32_t save_unit = host::INQKZ_EX();
    host::start_output_batch();
    for (;;) {
        host::DISPBY_EX(handle);
        if (frequency_variable > 0) {
            AnnounceVariable(frequency_variable, number::kMessageFrequency, handle);
        }
        if (weight_variable > 0) {
            AnnounceVariable(weight_variable, number::kMessageWeight, handle);
        }
        if (RunGroup(text, variables, file_variables, handle, cmd, save_unit, header_pending) ==
            GroupOutcome::StopCommand) {
            return;
        }
        host::SETERR_EX(0);
        if (host::NEXTBY_EX(handle) == 0) {
            break;
        }
    }
    if (save_unit > 0) {
        int32_t close_status = 0;
        host::SCLOSE_EX(save_unit, close_status);
        if (close_status != 0) {
            host::IOERR_EX();
            return;
        }
        save_unit = -1;
        host::SETKZ_EX(save_unit);
        host::SETSAV_EX(0);
    }
    host::SETERR_EX(0);
}

} // namespace

void RunCommand(char* text, int32_t* variables, int32_t file_variables) {
    host::SETSOR_EX(1);
    const int32_t handle = host::INQKS_EX();
    const int32_t saved_mode = host::INQCATM_EX(handle);
    const int32_t frequency_variable = host::INQIFR_EX(handle);
    const int32_t weight_variable = host::INQIWT_EX(handle);
    CommandSettings cmd;
    ResetItemNotes();
    stats::SetLayerStatistics(false);
    // An error state left over from an earlier command must not read as a failure of this one.
    host::SETERR_EX(0);
    const ParseOutcome parsed = ParseCommand(text, variables, file_variables, handle, cmd);
    if (parsed == ParseOutcome::HostFailed) {
        return;
    }
    if (parsed == ParseOutcome::Continue) {
        RunParsedCommand(text, variables, file_variables, handle, cmd, frequency_variable, weight_variable);
    }
    if (handle > 0) {
        host::clear_sample(handle);
    }
    host::end_output_batch();
    host::SETCATM_EX(handle, saved_mode);
}

} // namespace korva
