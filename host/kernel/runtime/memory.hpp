// Module memory: blocks tracked per owner, with an optional limit on the bytes held by all modules.
//
// Owner: host kernel output. Callers: ops_output.cpp (reallocate_mem_ex, free_mem_ex, FreeModuleMemory)
// and session_output.cpp (SetMemoryLimit, ModuleMemoryInUse).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostk::out {

//! Resizes *pointer (null: a new block) to count x size bytes for owner, keeping the contents up to the
//! smaller size and zeroing new bytes. False, with *pointer unchanged, when count or size is negative,
//! their product overflows, *pointer is no block of this kernel, or the limit would be passed.
bool Reallocate(void** pointer, int64_t count, int64_t size, int32_t owner);
//! Frees the block (null is accepted) and sets *pointer to null.
void Free(void** pointer);
//! Frees every block of owner.
void FreeOwner(int32_t owner);
std::size_t InUse(int32_t owner);
void SetLimit(std::size_t bytes);

} // namespace hostk::out
