/*
 * Supplies the row styles of the grids and the colouring of input boxes. The two Apply methods
 * install a function on the grid model that computes a row's style from its position, with the
 * shading setting read once at installation. After that setting changes they must be called again.
 */
#include "frame/ScreenStyles.h"

#include "platform/Settings.h"

#include <QPalette>
#include <QWidget>

namespace qd::frame {

platform::GridRowStyle ScreenStyles::OddStyle() {
    platform::GridRowStyle s;
    s.background = QColor(0xee, 0xf3, 0xfa);
    return s;
}

platform::GridRowStyle ScreenStyles::EvenStyle() {
    platform::GridRowStyle s;
    s.background = QColor(Qt::white);
    return s;
}

platform::GridRowStyle ScreenStyles::UnreadStyle() {
    platform::GridRowStyle s;
    s.bold = true;
    s.foreground = QColor(0x1f, 0x3a, 0x93);
    return s;
}

platform::GridRowStyle ScreenStyles::ReadStyle() {
    return {};
}

platform::GridRowStyle ScreenStyles::RequiredStyle() {
    platform::GridRowStyle s;
    s.background = QColor(0xff, 0xd0, 0xd0);
    return s;
}

platform::GridRowStyle ScreenStyles::emptyStyle() {
    return {};
}

platform::GridRowStyle ScreenStyles::OddEvenOf(int position) {
    // Positions count from 0: the first data row is even, the second odd (the shaded one).
    return position % 2 ? OddStyle() : EvenStyle();
}

// Without shading an empty function is installed, which also removes one left by an earlier call.
void ScreenStyles::ApplyOddEven(platform::GridModel& model, const platform::Settings& settings) {
    if (!settings.gridStyle()) {
        model.setRowStyleFunction({});
        return;
    }
    model.setRowStyleFunction([](int, int position) { return OddEvenOf(position); });
}

void ScreenStyles::ApplyContentStyle(platform::GridModel& model, const platform::Settings& settings,
                                     const platform::GridRowStyle& content) {
    const bool shading = settings.gridStyle();
    // Captures copies, so the function does not depend on the caller's style or settings staying
    // alive.
    model.setRowStyleFunction([content, shading](int, int position) {
        platform::GridRowStyle s = content;
        if (!shading)
            return s;
        // Both bands set a background, so with shading on it replaces the content's own, while
        // bold from the content stays: an unread row at position 3 is bold on the odd colour.
        const platform::GridRowStyle band = OddEvenOf(position);
        if (band.background.isValid())
            s.background = band.background;
        if (band.foreground.isValid())
            s.foreground = band.foreground;
        return s;
    });
}

// An invalid colour means unmarked: the base colour is taken back from the surrounding window's
// palette and the automatic fill is switched off.
void ScreenStyles::MarkBox(QWidget& box, const QColor& colour) {
    QPalette pal = box.palette();
    const QPalette window = box.window() ? box.window()->palette() : QPalette();
    pal.setColor(QPalette::Base, colour.isValid() ? colour : window.color(QPalette::Base));
    box.setPalette(pal);
    box.setAutoFillBackground(colour.isValid());
}

void ScreenStyles::MarkRequired(QWidget& box, bool required) {
    MarkBox(box, required ? RequiredStyle().background : QColor());
}

} // namespace qd::frame
