// The one owner, UniqueResource: every resource is closed exactly once,
// whatever happens to its owner (moved, reset, handed on, refilled through
// an out-parameter).
#include <vector>

#include "frame/raii.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

std::vector<int> closed;
void Close(int* resource) { closed.push_back(*resource); }
using Owner = UniqueResource<int*, Close>;

class Raii : public ::testing::Test {
 protected:
  void SetUp() override { closed.clear(); }
  int one_ = 1, two_ = 2, three_ = 3;
};

TEST_F(Raii, MovingHandsTheResourceOnAndClosesItOnce) {
  {
    Owner first(&one_);
    Owner second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), &one_);
    Owner third(&two_);
    third = std::move(second);  // two is closed, one moves on
    EXPECT_EQ(closed, std::vector<int>{2});
    EXPECT_EQ(third.get(), &one_);
  }
  EXPECT_EQ(closed, (std::vector<int>{2, 1}));
}

TEST_F(Raii, ResetReleaseAndPut) {
  {
    Owner owner(&one_);
    owner.reset(&two_);
    EXPECT_EQ(closed, std::vector<int>{1});
    int* handed = owner.release();  // the caller closes it now
    EXPECT_EQ(handed, &two_);
    EXPECT_FALSE(owner.valid());
    owner.reset(&three_);
    *owner.put() = &one_;  // an out-parameter: what was held is closed first
    EXPECT_EQ(closed, (std::vector<int>{1, 3}));
  }
  EXPECT_EQ(closed, (std::vector<int>{1, 3, 1}));
}

TEST_F(Raii, KernelHandlesKnowBothEmptyValues) {
  UniqueHandle none(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(none);
  none.reset();  // closes nothing
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  const HANDLE raw = event.get();
  UniqueHandle moved(std::move(event));
  moved.reset();
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(raw, &flags));  // closed by the owner
}

}  // namespace
}  // namespace corvane::test
