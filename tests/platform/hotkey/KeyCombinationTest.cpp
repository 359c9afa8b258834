// The stored form of a hot key, read back and refused when damaged.
#include "platform/hotkey/KeyCombination.h"

#include <gtest/gtest.h>

using platform::hotkey::KeyCombination;

TEST(KeyCombination, StoredFormReadsBackAndRejectsDamage) {
  const KeyCombination combination{40, KeyCombination::kCommandModifier};
  EXPECT_EQ(KeyCombination::fromArchived(combination.archived()), combination);
  for (const char* damaged : {"", "not json", "[]", R"({"keyCode":"40","modifierFlags":1048576})",
                              R"({"keyCode":400,"modifierFlags":1048576})",
                              R"({"keyCode":-1,"modifierFlags":0})", R"({"keyCode":40})"}) {
    EXPECT_FALSE(KeyCombination::fromArchived(damaged).has_value()) << damaged;
  }
}
