// The JSON block pool behind the node tree's hooks: blocks of every size, frees on other threads,
// trees parsed, printed and deleted through it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/util/jsonnode.h"
#include "app/util/jsonpool.h"

namespace {

// Installed once for the whole program: pool blocks must never reach the C runtime's free.
class JsonPoolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { jsonUsePool(); }
};

// Fills a block with a pattern of its own and checks it later: overlapping blocks would spoil it.
struct Block {
  unsigned char* p;
  size_t size;
  unsigned char mark;
  void fill() { std::memset(p, mark, size); }
  bool intact() const {
    for (size_t i = 0; i < size; ++i)
      if (p[i] != mark) return false;
    return true;
  }
};

TEST_F(JsonPoolTest, BlocksOfEverySizeAreAlignedSeparateAndReused) {
  ASSERT_TRUE(jsonPoolActive());
  std::vector<Block> blocks;
  for (size_t size = 0; size <= kJsonPoolLargest + 4096; size += (size < 2048 ? 1 : 97)) {
    auto* p = static_cast<unsigned char*>(jsonPoolAllocate(size));
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    blocks.push_back({p, size, static_cast<unsigned char>(blocks.size() * 31 + 7)});
    blocks.back().fill();
  }
  for (const Block& b : blocks) ASSERT_TRUE(b.intact()) << b.size;

  // A freed block is handed out again for the next block of its size.
  std::set<void*> freed;
  for (size_t i = 0; i < blocks.size(); i += 2) {
    freed.insert(blocks[i].p);
    jsonPoolFree(blocks[i].p);
  }
  for (size_t i = 1; i < blocks.size(); i += 2) ASSERT_TRUE(blocks[i].intact()) << blocks[i].size;
  void* again = jsonPoolAllocate(64);
  void* last64 = nullptr;
  for (size_t i = 0; i < blocks.size(); i += 2)
    if (blocks[i].size > 48 && blocks[i].size <= 64) last64 = blocks[i].p;
  EXPECT_EQ(again, last64);
  jsonPoolFree(again);
  for (size_t i = 1; i < blocks.size(); i += 2) jsonPoolFree(blocks[i].p);
  jsonPoolFree(nullptr);
}

TEST_F(JsonPoolTest, TreesParsePrintAndDeleteThroughThePool) {
  std::string doc = "[";
  for (int i = 0; i < 5000; ++i) {
    if (i) doc += ',';
    doc += "{\"id\":" + std::to_string(i) + ",\"name\":\"user " + std::string(i % 300, 'x') +
           "\",\"score\":" + std::to_string(i) + ".5,\"tags\":[true,false,null]}";
  }
  doc += "]";
  for (int round = 0; round < 3; ++round) {
    JsonNode* tree = jsonParse(doc.c_str());
    ASSERT_NE(tree, nullptr);
    char* text = jsonPrintUnformatted(tree);
    ASSERT_NE(text, nullptr);
    std::string printed = text;
    jsonFree(text);  // a printed text goes back through the hooks' free
    JsonNode* again = jsonParse(printed.c_str());
    ASSERT_NE(again, nullptr);
    char* second = jsonPrintUnformatted(again);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(printed, second);
    EXPECT_EQ(jsonArraySize(tree), 5000);
    EXPECT_STREQ(jsonObjectItem(jsonArrayItem(tree, 299), "name")->valueString,
                 ("user " + std::string(299, 'x')).c_str());
    jsonFree(second);
    jsonDelete(again);
    jsonDelete(tree);
  }
}

// Blocks made on one thread and freed on another, by threads that end while others go on: every
// block stays whole while it is alive, and the memory comes back for later blocks.
TEST_F(JsonPoolTest, BlocksFreedOnOtherThreadsAndByEndedThreadsStayWhole) {
  constexpr int kThreads = 6;
  constexpr int kPerThread = 20000;
  std::vector<std::vector<Block>> made(kThreads);
  std::atomic<bool> bad{false};
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> makers;
    for (int t = 0; t < kThreads; ++t) {
      makers.emplace_back([&, t] {
        std::vector<Block>& mine = made[t];
        mine.clear();
        for (int i = 0; i < kPerThread; ++i) {
          size_t size = 1 + static_cast<size_t>((i * 7919 + t * 104729) % 700);
          auto* p = static_cast<unsigned char*>(jsonPoolAllocate(size));
          if (!p) {
            bad = true;
            return;
          }
          mine.push_back({p, size, static_cast<unsigned char>(t * 40 + i)});
          mine.back().fill();
          if (i % 3 == 0) {  // some freed at once by the maker
            jsonPoolFree(mine.back().p);
            mine.pop_back();
          }
        }
      });
    }
    for (auto& m : makers) m.join();
    ASSERT_FALSE(bad);
    // Each thread frees another thread's blocks, checking them first.
    std::vector<std::thread> freers;
    for (int t = 0; t < kThreads; ++t) {
      freers.emplace_back([&, t] {
        for (Block& b : made[(t + 1) % kThreads]) {
          if (!b.intact()) bad = true;
          jsonPoolFree(b.p);
        }
      });
    }
    for (auto& f : freers) f.join();
    ASSERT_FALSE(bad);
  }
}

}  // namespace
