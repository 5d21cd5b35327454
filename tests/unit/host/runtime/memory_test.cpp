// Module memory: resizing, zeroing, the limit and ownership.
#include "host/output/fixture.hpp"

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using hostk::testing::OutputTest;

class Memory : public OutputTest {
  protected:
    void TearDown() override {
        FreeModuleMemory(kOwner);
        FreeModuleMemory(kOther);
        hostk::SetMemoryLimit(0);
        OutputTest::TearDown();
    }
    static constexpr int32_t kOwner = 4;
    static constexpr int32_t kOther = 9;
};

TEST_F(Memory, ResizeKeepsContentsAndZeroesNewBytes) {
    void* p = nullptr;
    ASSERT_EQ(reallocate_mem_ex(&p, 4, 1, &kOwner), 1);
    std::memcpy(p, "abcd", 4);
    ASSERT_EQ(reallocate_mem_ex(&p, 1000, 1, &kOwner), 1);
    const auto* bytes = static_cast<const char*>(p);
    EXPECT_EQ(std::memcmp(bytes, "abcd", 4), 0);
    for (int i = 4; i < 1000; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    EXPECT_EQ(hostk::ModuleMemoryInUse(kOwner), 1000U);
    ASSERT_EQ(reallocate_mem_ex(&p, 2, 1, &kOwner), 1);
    EXPECT_EQ(std::memcmp(p, "ab", 2), 0);
    EXPECT_EQ(hostk::ModuleMemoryInUse(kOwner), 2U);
    free_mem_ex(&p);
    EXPECT_EQ(p, nullptr);
    free_mem_ex(&p); // null is accepted
    EXPECT_EQ(hostk::ModuleMemoryInUse(kOwner), 0U);
}

TEST_F(Memory, FailuresLeaveThePointerUnchanged) {
    void* p = nullptr;
    ASSERT_EQ(reallocate_mem_ex(&p, 10, 8, &kOwner), 1);
    void* const before = p;
    EXPECT_EQ(reallocate_mem_ex(&p, -1, 8, &kOwner), 0);
    EXPECT_EQ(reallocate_mem_ex(&p, 8, -1, &kOwner), 0);
    EXPECT_EQ(reallocate_mem_ex(&p, std::numeric_limits<int64_t>::max(), 16, &kOwner), 0); // overflow
    hostk::SetMemoryLimit(100);
    EXPECT_EQ(reallocate_mem_ex(&p, 13, 8, &kOwner), 0); // 104 bytes pass the limit
    EXPECT_EQ(p, before);
    EXPECT_EQ(reallocate_mem_ex(&p, 12, 8, &kOwner), 1); // 96 do not
    void* q = nullptr;
    EXPECT_EQ(reallocate_mem_ex(&q, 8, 1, &kOther), 0); // the limit holds for all owners together
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(reallocate_mem_ex(&q, 4, 1, &kOther), 1); // exactly the limit (96 + 4 = 100) fits
    EXPECT_EQ(hostk::ModuleMemoryInUse(kOwner) + hostk::ModuleMemoryInUse(kOther), 100U);
}

TEST_F(Memory, FreeModuleMemoryFreesOnlyThatOwner) {
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    ASSERT_EQ(reallocate_mem_ex(&a, 16, 1, &kOwner), 1);
    ASSERT_EQ(reallocate_mem_ex(&b, 32, 1, &kOwner), 1);
    ASSERT_EQ(reallocate_mem_ex(&c, 64, 1, &kOther), 1);
    EXPECT_EQ(hostk::ModuleMemoryInUse(kOwner), 48U);
    EXPECT_EQ(FreeModuleMemory(kOwner), 0);
    EXPECT_EQ(hostk::ModuleMemoryInUse(kOwner), 0U);
    EXPECT_EQ(hostk::ModuleMemoryInUse(kOther), 64U);
    free_mem_ex(&c);
}

TEST_F(Memory, LargeBlocksAreGivenBackApartAndCountedAtOnce) {
    // Blocks of many megabytes are freed on threads of their own: the accounting changes at once, and
    // the end of the session waits for them (a block freed twice or never is an error under ASan).
    constexpr int64_t kLarge = int64_t{24} << 20;
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(reallocate_mem_ex(&a, kLarge, 1, &kOwner), 1);
    ASSERT_EQ(reallocate_mem_ex(&b, kLarge, 1, &kOwner), 1);
    static_cast<char*>(a)[kLarge - 1] = 1;
    free_mem_ex(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(hostk::ModuleMemoryInUse(kOwner), static_cast<std::size_t>(kLarge));
    EXPECT_EQ(FreeModuleMemory(kOwner), 0);
    EXPECT_EQ(hostk::ModuleMemoryInUse(kOwner), 0U);
    hostk::EndSessionMemory();
}

} // namespace
