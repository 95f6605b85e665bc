/*
 * Checks, case by case, whether a saved window rectangle is used again or replaced by the default
 * one. Each table row pairs a saved placement, or none, with a desktop rectangle and says which
 * outcome is expected. The rows feed one parameterized test, and each row's name becomes part of
 * the test's name.
 */
#include "shell/WindowPlacement.h"

#include <gtest/gtest.h>

#include <ostream>

using qd::shell::SavedPlacement;
using qd::shell::WindowPlacement;

namespace {

struct PlacementCase {
    const char* name;
    std::optional<SavedPlacement> saved;
    QRect desktop;
    bool takesSaved;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlacementCase; failures then show the row's name instead of its raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

const QRect kOneMonitor(0, 0, 1920, 1080);
// A second monitor to the left of the primary one: the desktop starts at a negative x.
const QRect kLeftSecond(-1280, 0, 1280 + 1920, 1080);

// The far edges must lie strictly inside the desktop: 1120 + 800 = 1920 is refused on a desktop
// 1920 wide, 1119 + 800 = 1919 is taken. A negative left is refused even where the desktop reaches
// that far. In the huge row, left plus width exceeds the range of a 32-bit int, so a wrapped sum
// would look small enough to fit.
const PlacementCase kCases[] = {
    {"no main key", std::nullopt, kOneMonitor, false},
    {"fits", SavedPlacement{100, 50, 800, 600}, kOneMonitor, true},
    {"origin", SavedPlacement{0, 0, 800, 600}, kOneMonitor, true},
    {"right edge touches desktop edge", SavedPlacement{1120, 0, 800, 600}, kOneMonitor, false},
    {"one pixel inside right edge", SavedPlacement{1119, 0, 800, 600}, kOneMonitor, true},
    {"bottom edge touches desktop edge", SavedPlacement{0, 480, 800, 600}, kOneMonitor, false},
    {"monitor no longer attached", SavedPlacement{2000, 100, 800, 600}, kOneMonitor, false},
    {"negative left on left monitor", SavedPlacement{-1000, 100, 800, 600}, kLeftSecond, false},
    {"negative top", SavedPlacement{100, -5, 800, 600}, kOneMonitor, false},
    {"all values absent", SavedPlacement{0, 0, 0, 0}, kOneMonitor, false},
    {"zero width", SavedPlacement{10, 10, 0, 600}, kOneMonitor, false},
    {"huge values do not wrap", SavedPlacement{2147483000, 10, 2147483000, 600}, kOneMonitor,
     false},
    {"second monitor to the right", SavedPlacement{2000, 100, 800, 600},
     QRect(0, 0, 1920 + 1920, 1080), true},
};

class WindowPlacementRules : public testing::TestWithParam<PlacementCase> {};

TEST_P(WindowPlacementRules, ChoosesSavedOrDefault) {
    const PlacementCase& c = GetParam();
    const QRect chosen = WindowPlacement::choose(c.saved, c.desktop);
    // The saved value is dereferenced only in this branch, so a row without one must have
    // takesSaved false.
    if (c.takesSaved) {
        EXPECT_EQ(chosen, QRect(c.saved->left, c.saved->top, c.saved->width, c.saved->height));
    } else {
        EXPECT_EQ(chosen, QRect(10, 10, 750, 550));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WindowPlacementRules, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PlacementCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "no main key" becomes "no_main_key". Names must still differ after
                             // this replacement.
                             std::string n = info.param.name;
                             for (char& ch : n) {
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return n;
                         });

} // namespace
