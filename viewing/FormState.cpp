/*
 * Looks up controls in a form snapshot by name and, if given, type. All lookups share one matching
 * rule and scan in list order.
 */
#include "viewing/FormState.h"

namespace qd::viewing {

namespace {
// An empty type matches any control of that name.
bool matches(const FormControl& c, const QString& name, const QString& type) {
    return c.name.compare(name, Qt::CaseInsensitive) == 0 &&
           (type.isEmpty() || c.type.compare(type, Qt::CaseInsensitive) == 0);
}
} // namespace

// Iterates by reference, so the returned pointer refers to the stored control, not a copy.
const FormControl* FormState::find(const QString& name, const QString& type) const {
    for (const FormControl& c : controls)
        if (matches(c, name, type))
            return &c;
    return nullptr;
}

QList<int> FormState::indexesOf(const QString& name, const QString& type) const {
    QList<int> out;
    for (int i = 0; i < controls.size(); ++i)
        if (matches(controls[i], name, type))
            out << i;
    return out;
}

// A missing control and an empty one look the same here; use has to tell them apart.
QString FormState::value(const QString& name) const {
    const FormControl* c = find(name);
    return c ? c->value : QString();
}

} // namespace qd::viewing
