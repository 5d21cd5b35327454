// Large blocks given back to the system on threads of their own. Unmapping a block of many megabytes
// takes milliseconds (every page is freed and the other CPUs' address caches are told); a block handed
// here is freed while the caller goes on, several at once, and WaitForReleases (before the process
// ends) waits for those under way, so that the pages of the last command and of the data go back in
// parallel rather than one by one.
//
// Owner: host kernel (runtime). Callers: the module's memory, the dataset's columns, the application.
#pragma once

#include <cstddef>
#include <functional>

namespace hostk {

//! From this size on a block is worth a thread of its own.
constexpr std::size_t kReleaseApartBytes = std::size_t{8} << 20;

//! On a thread of its own (here when no thread can start): gives back the pages of bytes from block on,
//! a piece at a time (madvise, which leaves the process's other mappings free to change meanwhile, where
//! unmapping the block whole would hold them up), then runs release() (which frees the block).
void ReleaseApart(void* block, std::size_t bytes, std::function<void()> release);

//! Waits until every release handed over has ended (also declared for the application in
//! hostkernel/session.hpp).
void WaitForReleases();

} // namespace hostk
