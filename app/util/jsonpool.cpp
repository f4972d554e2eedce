#include "app/util/jsonpool.h"

#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "app/util/jsonnode.h"

namespace {

// Size classes: 32 to 1024 bytes in steps of 16, then to 16 KiB in steps of 1024. Every class is a
// multiple of 16, so every block is aligned as malloc's are.
constexpr size_t kSmallStep = 16;
constexpr size_t kSmallLimit = 1024;
constexpr size_t kLargeStep = 1024;
constexpr int kSmallClasses = static_cast<int>((kSmallLimit - 32) / kSmallStep) + 1;  // 32 .. 1024
constexpr int kClasses = kSmallClasses + static_cast<int>((kJsonPoolLargest - kSmallLimit) / kLargeStep);

constexpr size_t kSlabBytes = 64 * 1024;
constexpr int kSlabShift = 16;
static_assert((size_t{1} << kSlabShift) == kSlabBytes, "slab shift");

inline int classOf(size_t size) {
  if (size <= 32) return 0;
  if (size <= kSmallLimit) return static_cast<int>((size - 32 + kSmallStep - 1) / kSmallStep);
  return kSmallClasses - 1 + static_cast<int>((size - kSmallLimit + kLargeStep - 1) / kLargeStep);
}

inline size_t classBytes(int c) {
  if (c < kSmallClasses) return 32 + static_cast<size_t>(c) * kSmallStep;
  return kSmallLimit + static_cast<size_t>(c - kSmallClasses + 1) * kLargeStep;
}

// A free block: its list link, and in the first block of a batch, the batch's tail, size and the
// next batch.
struct FreeBlock {
  FreeBlock* next;
  FreeBlock* nextBatch;
  FreeBlock* tail;
  uint32_t count;
};
static_assert(sizeof(FreeBlock) <= 32, "the smallest class holds a free block");

// Blocks a thread keeps of one class before it gives them back: about 64 KiB worth.
inline uint32_t batchOf(int c) {
  size_t n = (64 * 1024) / classBytes(c);
  return static_cast<uint32_t>(n < 4 ? 4 : n);
}

// The region: one reservation, carved into slabs of one class each.
struct Region {
  char* base = nullptr;
  char* end = nullptr;
  char* next = nullptr;  // first slab not yet carved
  uint8_t* slabClass = nullptr;
  std::mutex lock;
  FreeBlock* batches[kClasses] = {};  // batches given back by threads

  Region() {
    // Address space only: pages become memory as blocks are first written. Smaller when the
    // system refuses the first size.
    for (size_t bytes = size_t{1} << 30; bytes >= (size_t{64} << 20); bytes /= 4) {
      void* p = std::aligned_alloc(kSlabBytes, bytes);
      if (!p) continue;
      auto* table = static_cast<uint8_t*>(std::calloc(bytes >> kSlabShift, 1));
      if (!table) {
        std::free(p);
        continue;
      }
      base = static_cast<char*>(p);
      end = base + bytes;
      next = base;
      slabClass = table;
      break;
    }
  }
  // Never freed: blocks may be freed by static destructors after this one would run.
  bool owns(const void* p) const { return p >= base && p < end; }
};

Region& region() {
  static Region* r = new Region;
  return *r;
}

struct ClassCache {
  FreeBlock* head;
  FreeBlock* tail;
  uint32_t count;
  char* bump;  // blocks of a fresh slab not yet handed out
  char* bumpEnd;
};

struct ThreadCache {
  ClassCache cls[kClasses];
  bool registered;
};

thread_local ThreadCache t_cache;  // zero-initialised, no constructor: no guard on each access

pthread_key_t g_exitKey;
std::once_flag g_exitKeyOnce;

// A thread that ends gives its blocks back (its fresh slab remainders are dropped: at most one
// slab a class and thread).
void giveBack(void* cache) {
  auto* t = static_cast<ThreadCache*>(cache);
  Region& r = region();
  std::lock_guard<std::mutex> guard(r.lock);
  for (int c = 0; c < kClasses; ++c) {
    ClassCache& cc = t->cls[c];
    if (!cc.head) continue;
    cc.head->tail = cc.tail;
    cc.head->count = cc.count;
    cc.head->nextBatch = r.batches[c];
    r.batches[c] = cc.head;
    cc = ClassCache{};
  }
}

void registerThread(ThreadCache& t) {
  std::call_once(g_exitKeyOnce, [] { pthread_key_create(&g_exitKey, giveBack); });
  pthread_setspecific(g_exitKey, &t);
  t.registered = true;
}

// The slow path: a batch given back by some thread, else a fresh slab; null when the region is
// used up.
void* refill(int c) {
  ThreadCache& t = t_cache;
  if (!t.registered) registerThread(t);
  ClassCache& cc = t.cls[c];
  Region& r = region();
  if (!r.base) return nullptr;
  std::lock_guard<std::mutex> guard(r.lock);
  if (FreeBlock* batch = r.batches[c]) {
    r.batches[c] = batch->nextBatch;
    cc.head = batch->next;
    cc.tail = cc.head ? batch->tail : nullptr;
    cc.count = batch->count - 1;
    return batch;
  }
  if (r.next == r.end) return nullptr;
  char* slab = r.next;
  r.next += kSlabBytes;
  r.slabClass[(slab - r.base) >> kSlabShift] = static_cast<uint8_t>(c);
  size_t bytes = classBytes(c);
  cc.bump = slab + bytes;
  cc.bumpEnd = slab + (kSlabBytes / bytes) * bytes;
  return slab;
}

}  // namespace

void* jsonPoolAllocate(size_t size) {
  if (size > kJsonPoolLargest) return std::malloc(size);
  int c = classOf(size);
  ClassCache& cc = t_cache.cls[c];
  if (FreeBlock* b = cc.head) {
    cc.head = b->next;
    if (!cc.head) cc.tail = nullptr;
    --cc.count;
    return b;
  }
  if (cc.bump != cc.bumpEnd) {
    void* p = cc.bump;
    cc.bump += classBytes(c);
    return p;
  }
  if (void* p = refill(c)) return p;
  return std::malloc(size);
}

void jsonPoolFree(void* ptr) {
  if (!ptr) return;
  Region& r = region();
  if (!r.owns(ptr)) {
    std::free(ptr);
    return;
  }
  int c = r.slabClass[(static_cast<char*>(ptr) - r.base) >> kSlabShift];
  ThreadCache& t = t_cache;
  ClassCache& cc = t.cls[c];
  auto* b = static_cast<FreeBlock*>(ptr);
  b->next = cc.head;
  if (!cc.head) cc.tail = b;
  cc.head = b;
  if (++cc.count < 2 * batchOf(c)) return;
  // Too many kept: the whole list goes back as one batch.
  if (!t.registered) registerThread(t);
  std::lock_guard<std::mutex> guard(r.lock);
  b->tail = cc.tail;
  b->count = cc.count;
  b->nextBatch = r.batches[c];
  r.batches[c] = b;
  cc.head = nullptr;
  cc.tail = nullptr;
  cc.count = 0;
}

void jsonUsePool() {
  region();
  JsonHooks hooks{jsonPoolAllocate, jsonPoolFree};
  jsonInitHooks(&hooks);
}

bool jsonPoolActive() { return region().base != nullptr; }
