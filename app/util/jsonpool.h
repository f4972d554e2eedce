// A block pool for the JSON node tree, installed through its allocation hooks (jsonInitHooks) by
// a program that builds trees. Every node and every text stays one allocation and one free through
// the hooks, and a printed text is still freed with jsonFree; only where the blocks come from
// changes.
//
// Blocks up to kJsonPoolLargest bytes come in size classes from slabs of one reserved region, so a
// freed node is handed out again for the next node of its size, in the order it was freed, and
// trees of one size sit side by side in memory. Each thread keeps its own free lists and gives
// them back in batches, so no lock is taken per block. Larger blocks, and every block once the
// region is used up, come from the C runtime's malloc; the pool's free tells the two apart by
// address. Memory in the pool is kept for the pool's next blocks, never handed back.
#pragma once

#include <cstddef>

constexpr size_t kJsonPoolLargest = 16 * 1024;

void* jsonPoolAllocate(size_t size);
// Frees a block of jsonPoolAllocate (or of malloc); null is ignored.
void jsonPoolFree(void* ptr);

// Installs the pool as the JSON hooks. Call it before the first tree is made: a block taken from
// the pool must not reach the C runtime's free, so the hooks are not to be switched back while
// any tree or printed text of the pool is alive.
void jsonUsePool();

// The pool's reserved region is in use (false when it could not be reserved: every block then
// comes from malloc).
bool jsonPoolActive();
