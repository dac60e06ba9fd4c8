#pragma once
// Where components live in memory. They are taken from slabs kept per size, so components
// made one after another lie one after another: the per-frame hook passes then read memory
// in order (the processor streams it) instead of hopping between the scene objects, names
// and handles that the general heap puts between them. Freed blocks are reused by the next
// component of the same size. Thread-safe: engines on several threads share the slabs.
// Under AddressSanitizer every block comes from the general heap, so use after free and
// leaks of components are still reported.
#include <cstddef>

namespace velmor::platform::component_pool {

void* Allocate(std::size_t bytes);
void Free(void* block, std::size_t bytes) noexcept;

} // namespace velmor::platform::component_pool
