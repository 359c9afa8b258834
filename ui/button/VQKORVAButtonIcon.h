#pragma once

#include <QString>

#include <cstdint>

// Indexes into the custom button's icon table; the named members are those the program uses.
enum VQKORVAButtonIcon : std::int32_t {
  VQKORVAButtonIconNone = 0,
  VQKORVAButtonIconEdit = 2,
  VQKORVAButtonIconCheck = 4,
  VQKORVAButtonIconUser = 6,
  VQKORVAButtonIconDelete = 12,
  VQKORVAButtonIconAdd = 14,
  VQKORVAButtonIconPause = 15,
  VQKORVAButtonIconPlay = 16,
};

// The string the icon font "SS Standard" draws for an index 0...16; the empty string for 0 and for
// indexes outside the table.
QString VQKORVAButtonIconString(std::int32_t icon);
constexpr std::int32_t kVQKORVAButtonIconCount = 17;
