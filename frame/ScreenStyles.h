#pragma once
// The main window's named styles. Every screen draws its rows and its required fields with
// these, so the whole program shades alike and a colour changes in one place.

#include "platform/grid/GridModel.h"

#include <QColor>

class QWidget;

namespace qd::platform {
class Settings;
}

namespace qd::frame {

class ScreenStyles {
public:
    /// Data rows in odd and even places of their group when grid shading is on.
    static platform::GridRowStyle OddStyle();
    static platform::GridRowStyle EvenStyle();
    /// Rows of a report the user has not read / has read.
    static platform::GridRowStyle UnreadStyle();
    static platform::GridRowStyle ReadStyle();
    /// A field or property row that must be filled and is not; `emptyStyle` is the normal one.
    static platform::GridRowStyle RequiredStyle();
    static platform::GridRowStyle emptyStyle();

    /// With the "Grid shading" setting on, odd and even data rows of `model` take OddStyle and
    /// EvenStyle; with it off, rows keep the view's own colours.
    static void ApplyOddEven(platform::GridModel& model, const platform::Settings& settings);
    /// Every data row of `model` takes `content` (a window's content style, such as ReadStyle);
    /// with "Grid shading" on, the OddStyle/EvenStyle colours of its place are laid over it.
    static void ApplyContentStyle(platform::GridModel& model, const platform::Settings& settings,
                                  const platform::GridRowStyle& content);
    /// The OddStyle/EvenStyle part of a row's style, for windows that style rows further.
    static platform::GridRowStyle OddEvenOf(int position);

    /// Colours an input box as required (`required` true) or back to the window colour.
    static void MarkRequired(QWidget& box, bool required);
    /// Colours an input box with an explicit colour (an invalid colour restores the window's).
    static void MarkBox(QWidget& box, const QColor& colour);
};

} // namespace qd::frame
