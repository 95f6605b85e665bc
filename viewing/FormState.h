#pragma once
// A snapshot of a footer form's controls as the view found them on screen. The views fill it
// by walking their document; the annotation saver reads it and never touches widgets.

#include <QList>
#include <QString>

namespace qd::viewing {

struct FormControl {
    QString name;         ///< the control's NAME as written in the page
    QString type;         ///< "checkbox", "text", "textarea", "select" or "hidden" (lower case)
    bool checked = false; ///< check boxes: ticked now
    /// text/textarea/hidden: the current value (line breaks as the engine gives them, "\n" or
    /// CRLF); select: the text of the selected option (empty when nothing is selected).
    QString value;
    /// select only: true when the selected index now differs from the one selected when the
    /// form was loaded (compare with the option's defaultSelected / the index at load). A
    /// select the user never touched, or set back to its loaded choice, is false.
    bool changed = false;
};

struct FormState {
    QList<FormControl> controls; ///< in document order

    /// The first control named `name` (compared without case), optionally of `type`; null when
    /// there is none. The pointer is valid while `controls` is unchanged.
    const FormControl* find(const QString& name, const QString& type = {}) const;
    /// Indexes into `controls` of every control named `name` (without case) of `type` (any
    /// type when empty), in document order.
    QList<int> indexesOf(const QString& name, const QString& type = {}) const;
    /// True when a control named `name` of `type` exists.
    bool has(const QString& name, const QString& type = {}) const {
        return find(name, type) != nullptr;
    }
    /// The value of the first control named `name` (any type); empty when missing.
    QString value(const QString& name) const;
};

} // namespace qd::viewing
