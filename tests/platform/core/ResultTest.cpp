#include "platform/core/Result.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::Error;
using platform::Result;

Result<int> half(int n) {
  if (n % 2 != 0) return Error{QStringLiteral("%1 is odd").arg(n)};
  return n / 2;
}

Result<void> quarter(int n) {
  auto halved = half(n);
  if (!halved) return halved.error();
  if (auto again = half(*halved); !again) return again.error();
  return {};
}

TEST(Result, HoldsTheValueOrTheReasonAndHandsTheReasonOn) {
  const Result<int> four = half(8);
  ASSERT_TRUE(four.ok());
  EXPECT_EQ(*four, 4);

  const Result<int> odd = half(7);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().message, QStringLiteral("7 is odd"));

  EXPECT_TRUE(quarter(8).ok());
  const Result<void> failed = quarter(6);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, QStringLiteral("3 is odd"));
}

TEST(Result, MovesOutValuesThatCannotBeCopied) {
  Result<std::unique_ptr<int>> made = std::make_unique<int>(5);
  ASSERT_TRUE(made);
  std::unique_ptr<int> taken = std::move(made).value();
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, 5);
}

TEST(Result, CarriesAnErrorTypeWithACode) {
  enum class Code { Missing, Locked };
  struct CodedError {
    Code code;
    QString message;
  };
  const Result<QString, CodedError> locked = CodedError{Code::Locked, QStringLiteral("locked")};
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().code, Code::Locked);

  int calls = 0;
  platform::Completion<QString, CodedError> done = [&calls](Result<QString, CodedError> result) {
    ++calls;
    EXPECT_EQ(result.value(), QStringLiteral("secret"));
  };
  done(QStringLiteral("secret"));
  EXPECT_EQ(calls, 1);
}

}  // namespace
