// The module-wide state: host settings, the module buffers, the default print items, the per-command
// storage and the crossing marks, with the operations that refresh, grow and free them.
//
// Owner: module shell. Callers: the command entry (module/event.cpp), the parser and the table driver.
// All memory is taken from the host under the module number. The state is global to the loaded module and
// used by one event at a time.
#pragma once

#include "korva/cells/cell_store.hpp"
#include "korva/hostapi/host.hpp"
#include "korva/stats/exact_tests.hpp"

#include <array>
#include <cstdint>

namespace korva {

//! The host settings, refreshed before every event.
struct HostSettings {
    int32_t NameWidth = 12;      //!< characters of a name, label or command word
    int32_t VariableLimit = 256; //!< variables of a data file and of a command
    int32_t TextLength = 3072;   //!< characters of each text buffer
    int32_t HostList = 0;        //!< list of the general command errors
};

//! Buffers that live from InitEntry to FreeEntry. Capacities are -1 while nothing is allocated.
struct ModuleBuffers {
    char* LabelSlots = nullptr;          //!< [text length] 12-character slots of the listing and saved table
    double* CaseValues = nullptr;        //!< [variable limit] numeric values of the current case
    int32_t* CategorySnapshot = nullptr; //!< [variable limit] the data file's category settings
    int32_t TextCapacity = -1;
    int32_t VariableCapacity = -1;
    int32_t SnapshotCount = 0;
};

//! The driver's storage of one command: the CellStore arrays (and their index) and the saved-table work.
struct CommandStorage {
    CellStore Cells;
    double* RowTotals = nullptr;
    double* ColumnTotals = nullptr;
};

inline constexpr int32_t kPrintItemChars = 151;

struct ModuleState {
    HostSettings Settings;
    ModuleBuffers Buffers;
    CommandStorage Command;
    //! The default print items, a NUL-terminated text at the start of 151 blank characters + a byte.
    std::array<char, kPrintItemChars + 1> PrintItemList{};
    //! "*" for a variable-list entry followed by a "*" on the command line, else "+".
    char* CrossingMarks = nullptr;
    int32_t CrossingCapacity = 0;
    //! The EXACT and MONTE options of the command being run (defaults when absent).
    stats::ExactOptions ExactTests;
};

ModuleState& State();

//! Takes the host settings (GetGlobalVars) into State().Settings.
void RefreshHostSettings();
//! Grows the module buffers to the current settings; false when an allocation failed.
[[nodiscard]] bool EnsureModuleBuffers();
void FreeModuleBuffers();
//! Frees every per-command array (also those never allocated).
void FreeCommandStorage();
//! FreeCommandStorage, then the data file's categories are freed and the save state set to 2. Returns 0.
int32_t ReleaseCommandStorage();
//! Fills list (kPrintItemChars + 1 characters) with the default print items of a print level.
void BuildPrintItemList(int32_t print_level, std::array<char, kPrintItemChars + 1>& list);

} // namespace korva
