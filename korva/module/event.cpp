// The module's entry points and the frame of every command event (see event.hpp).
#include "korva/module/event.hpp"

#include "korva/command/run_command.hpp"
#include "korva/hostapi/host.hpp"
#include "korva/module/module_state.hpp"
#include "korva/module/numbers.hpp"

#include <array>
#include <cstring>
#include <new>

namespace korva {

namespace {

const char* const kCommandNames[1] = {"TABULATE"};
const int32_t kCommandNumbers[1] = {1};
constexpr int32_t kTabulate = 1;

//! The tests' fault at the start of a run; none in the product.
void (*run_hook)() = nullptr;

constexpr bool IsReleaseAction(int32_t action) {
    return action == -19 || action == -43 || action == -46 || action == -47 || action == -48 ||
           action == -50 || action == -52;
}

void WriteCommandTable(unsigned char* info) {
    unsigned char* at = info + kInfoCommandsOffset;
    const char* const* names = kCommandNames;
    const int32_t* numbers = kCommandNumbers;
    const int32_t count = 1;
    const int32_t zero = 0;
    std::memcpy(at, &names, sizeof names);
    std::memcpy(at + 8, &numbers, sizeof numbers);
    std::memcpy(at + 16, &count, sizeof count);
    std::memcpy(at + 20, &zero, sizeof zero);
    std::memcpy(at + 24, &zero, sizeof zero);
    std::memcpy(at + 28, &zero, sizeof zero);
}

//! The print items of each level as HELP shows them: what each level prints. The level lists hold RESI,
//! which no display answers to (the residuals are DEVI), so it is left out of what HELP shows.
void ListOptions() {
    std::array<char, kPrintItemChars + 1> current{};
    const char* from = State().PrintItemList.data();
    std::size_t end = 0;
    constexpr auto kChars = static_cast<std::size_t>(kPrintItemChars);
    for (std::size_t i = 0; i + 5 <= kChars && from[i] != '\0'; i += 5) {
        if (std::strncmp(from + i, "RESI.", 5) != 0) {
            std::memcpy(current.data() + end, from + i, 5);
            end += 5;
        }
    }
    current[end] = '\0';
    host::PRINT_OPT("", "FREQ.CHIS.",
                    "STAT.LRCH.YATE.FISH.ODDS.YULE.COCH.MCNE.KAPP.PHI .CRAM.CONT.UNCE.LAMB.RHO .GAMM.TAUB."
                    "TAUC.SOME.MANT.",
                    "EXPE.STAN.PERC.ROWP.COLP.", current.data(), 30, 4);
}

//! The steps of an event after the snapshot; a halt of the host unwinds out of here.
void HandleAction(int32_t action, int32_t handle, char* text, int32_t* variables, int32_t command,
                  int32_t* file_variables) {
    if (action == kActionRun) {
        if (handle < 0) {
            host::PRTERR_EX(State().Settings.HostList, number::kErrorNoDataFile);
        } else if (command != kTabulate) {
            host::PRTERR_EX(State().Settings.HostList, number::kErrorCommandNumber, command);
        } else {
            const int32_t count = host::INQFNV_EX(handle);
            if (file_variables != nullptr) {
                *file_variables = count;
            }
            if (run_hook != nullptr) {
                run_hook();
            }
            RunCommand(text, variables, count);
        }
    } else if (action == kActionListOptions) {
        ListOptions();
    } else if (IsReleaseAction(action)) {
        ReleaseCommandStorage();
    }
}

} // namespace

void SetRunHookForTests(void (*hook)()) {
    run_hook = hook;
}

int32_t InitModule(int32_t& status, unsigned char* info) {
    RefreshHostSettings();
    ModuleState& st = State();
    st.Buffers = ModuleBuffers{};
    st.Command = CommandStorage{};
    if (!EnsureModuleBuffers()) {
        FreeModuleBuffers();
        FreeCommandStorage();
        host::PRTERR_EX(kModuleNumber, number::kErrorLoadBuffers);
        status = 1;
        return 1;
    }
    if (info != nullptr) {
        WriteCommandTable(info);
    }
    BuildPrintItemList(host::INQPRT_EX(), st.PrintItemList);
    ReleaseCommandStorage();
    status = 0;
    return 0;
}

int32_t FreeModule() {
    const int32_t handle = host::INQKS_EX();
    if (handle > 0) {
        host::FRECAT_EX(handle, 1);
    }
    FreeModuleBuffers();
    FreeCommandStorage();
    ModuleState& st = State();
    st.CrossingMarks = nullptr; // released with all of the module's memory
    st.CrossingCapacity = 0;
    return host::FreeModuleMemory();
}

int32_t HandleEvent(int32_t action, char* text, int32_t* variables, int32_t command,
                    int32_t* file_variables) {
    int32_t recovery_point = 0;
    host::set_halt_ex(&recovery_point);
    bool snapshot_taken = false;
    int32_t handle = -1;
    ModuleBuffers& b = State().Buffers;
    try {
        RefreshHostSettings();
        if (!EnsureModuleBuffers()) {
            host::PRTERR_EX(State().Settings.HostList, number::kErrorBuffers);
        } else {
            handle = host::INQKS_EX();
            int32_t status = 0;
            host::INQCATS_EX(handle, b.SnapshotCount, b.CategorySnapshot, status);
            snapshot_taken = true;
            HandleAction(action, handle, text, variables, command, file_variables);
        }
    } catch (const std::bad_alloc&) {
        // The module's own allocation failed (the host's operations report their own): the command ends
        // with the module's memory error, then the closing steps run.
        try {
            host::PRTERR_EX(kModuleNumber, number::kErrorMemory);
            host::SETERR_EX(1);
        } catch (...) {
            // A halt while the error is reported ends the report.
        }
    } catch (...) {
        // A halt of the host kernel: only the closing steps run.
    }
    if (snapshot_taken) {
        try {
            if (handle > 0) {
                host::clear_sample(handle);
            }
            int32_t status = 0;
            host::SETCATS_EX(handle, b.SnapshotCount, b.CategorySnapshot, status);
        } catch (...) {
            // A halt during the closing steps ends them.
        }
    }
    return host::remove_halt_ex();
}

} // namespace korva
