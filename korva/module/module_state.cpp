// The module-wide state (see module_state.hpp).
#include "korva/module/module_state.hpp"

#include "korva/cells/add_case.hpp"

#include <cstring>

namespace korva {

namespace {

//! The five blocks of static storage the host fills with its shared state.
alignas(16) unsigned char g_host_blocks[5][KORVA_HOST_BLOCK_BYTES];

// Each item is four characters, blank-padded, and a point. The three lists hold 10, 100 and 30
// characters, 140 together, which must stay within kPrintItemChars because BuildPrintItemList
// copies them unchecked.
constexpr const char* kLevel2Items = "FREQ.CHIS.";
constexpr const char* kLevel3Items =
    "STAT.LRCH.YATE.FISH.ODDS.YULE.COCH.MCNE.KAPP.PHI .CRAM.CONT.UNCE.LAMB.RHO .GAMM.TAUB.TAUC.SOME.MANT.";
constexpr const char* kLevel4Items = "EXPE.RESI.STAN.PERC.ROWP.COLP.";

} // namespace

ModuleState& State() {
    static ModuleState state;
    return state;
}

void RefreshHostSettings() {
    HostSettings& s = State().Settings;
    HostSettingsRecord record{};
    // The current list number goes in with the record and is copied back after the call, so a
    // value the host leaves alone is kept.
    record.host_list = s.HostList;
    for (int i = 0; i < 4; ++i) {
        record.blocks[i] = g_host_blocks[i];
    }
    host::GetGlobalVars(record, g_host_blocks[4], s.NameWidth, s.VariableLimit, s.TextLength);
    s.HostList = record.host_list;
}

bool EnsureModuleBuffers() {
    const HostSettings& s = State().Settings;
    ModuleBuffers& b = State().Buffers;
    // The capacity starts at -1, so the first call allocates even for a length of 0. Later calls
    // only grow the buffer.
    if (s.TextLength > b.TextCapacity) {
        if (!host::Resize(b.LabelSlots, s.TextLength)) {
            return false;
        }
        b.TextCapacity = s.TextLength;
    }
    if (s.VariableLimit > b.VariableCapacity) {
        // Both arrays share one capacity, recorded only when both have grown. If the second fails,
        // the next call resizes the two again.
        if (!host::Resize(b.CaseValues, s.VariableLimit) ||
            !host::Resize(b.CategorySnapshot, s.VariableLimit)) {
            return false;
        }
        b.VariableCapacity = s.VariableLimit;
    }
    return true;
}

void FreeModuleBuffers() {
    ModuleBuffers& b = State().Buffers;
    host::Free(b.LabelSlots);
    host::Free(b.CaseValues);
    host::Free(b.CategorySnapshot);
    // Without the reset to -1, EnsureModuleBuffers would take the freed buffers for large enough
    // and allocate nothing.
    b.TextCapacity = -1;
    b.VariableCapacity = -1;
}

void FreeCommandStorage() {
    CommandStorage& c = State().Command;
    CellStore& s = c.Cells;
    host::Free(s.FactorVars);
    host::Free(s.LevelCount);
    host::Free(s.LevelCursor);
    host::Free(s.CellFreq);
    host::Free(s.CellCases);
    host::Free(s.CellSquares);
    host::Free(s.LevelCodes);
    host::Free(s.FactorValues);
    host::Free(s.StatWork);
    host::Free(s.CellLevels);
    s.DirtyCells = 0;
    s.DirtyWork = 0;
    FreeCellIndex(s);
    host::Free(c.RowTotals);
    host::Free(c.ColumnTotals);
}

int32_t ReleaseCommandStorage() {
    FreeCommandStorage();
    const int32_t handle = host::INQKS_EX();
    // Only a positive handle is passed on to have its categories freed; the save state is set in
    // either case.
    if (handle > 0) {
        host::FRECAT_EX(handle, 0);
    }
    host::SETSAV_EX(2);
    return 0;
}

void BuildPrintItemList(int32_t print_level, std::array<char, kPrintItemChars + 1>& list) {
    // The blank fill comes first, then a NUL at the start, so a level below 2 leaves an empty
    // text. Each append moves the NUL on: level 2 gives "FREQ.CHIS." with the NUL at index 10 and
    // blanks after it.
    list.fill(' ');
    list[kPrintItemChars] = '\0';
    list[0] = '\0';
    size_t end = 0;
    auto append = [&](const char* items) {
        const size_t n = std::strlen(items);
        std::memcpy(list.data() + end, items, n);
        end += n;
        list[end] = '\0';
    };
    if (print_level >= 2) {
        append(kLevel2Items);
    }
    if (print_level >= 3) {
        append(kLevel3Items);
    }
    if (print_level == 4) {
        append(kLevel4Items);
    }
}

} // namespace korva
