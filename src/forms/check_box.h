#pragma once
// Check boxes: a one-position field that shows "X" or "_", behind which a
// mark string of the record keeps "X" or a blank. Space toggles a box (and,
// the field being full, moves on); every other way out leaves it alone.

#include <array>
#include <cstddef>
#include <utility>

#include "card/record.h"
#include "kit/kit.h"

namespace plov {

enum class MarkString { kGameTypes, kPlatforms };

// The mark string's characters (15 or 20 positions and a terminator).
char* MarkText(MarkString marks);

// Hook bodies for the box at 0-based position index of a mark string.
void CheckBoxEnterAt(char* marks, int index);
void CheckBoxLeaveAt(char* marks, int index);

// The entry and exit hooks of one box: hooks take no arguments, so each box
// gets its own pair, bound at compile time to its mark string and position.
template <MarkString Marks, int Index>
void CheckBoxEnter() {
  CheckBoxEnterAt(MarkText(Marks), Index);
}

template <MarkString Marks, int Index>
void CheckBoxLeave() {
  CheckBoxLeaveAt(MarkText(Marks), Index);
}

struct CheckBoxHooks {
  kit::Hook enter;
  kit::Hook leave;
};

template <MarkString Marks, std::size_t... Index>
constexpr std::array<CheckBoxHooks, sizeof...(Index)> MakeCheckBoxHooks(
    std::index_sequence<Index...>) {
  return {{{&CheckBoxEnter<Marks, static_cast<int>(Index)>,
            &CheckBoxLeave<Marks, static_cast<int>(Index)>}...}};
}

// The hooks of boxes 0 .. Count-1 of a mark string.
template <MarkString Marks, std::size_t Count>
inline constexpr std::array<CheckBoxHooks, Count> kCheckBoxHooks =
    MakeCheckBoxHooks<Marks>(std::make_index_sequence<Count>{});

// A check box's display cell: one character and its terminator.
using BoxCell = std::array<char, 2>;

// Declares a box: its label line "[ ] name" at labelCol, the field one
// column right of it, and its hooks.
void DefineCheckBox(int row, int labelCol, const char* name, BoxCell& cell, int number,
                    const CheckBoxHooks& hooks);

}  // namespace plov
