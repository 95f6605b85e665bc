/*
 * Builds columns by starting from the defaults in the struct and changing only what differs for a
 * text, date or lookup column, so a new column is visible, customisable and at least 65 pixels
 * wide until the caller sets otherwise.
 */
#include "platform/grid/GridColumn.h"

namespace qd::platform {

GridColumn GridColumn::text(const QString& field, const QString& caption, GridDisplayRule rule) {
    GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.displayRule = std::move(rule);
    return c;
}

GridColumn GridColumn::date(const QString& field, const QString& caption) {
    GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.kind = GridColumnKind::Date;
    c.editor = GridEditorKind::Date;
    c.alignment = Qt::AlignCenter;
    return c;
}

GridColumn GridColumn::imageLookup(const QString& field, const QString& caption,
                                   QList<GridLookupItem> items) {
    GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    // The kind describes the stored key, not the icon and text shown for it.
    c.kind = GridColumnKind::Number;
    c.editor = GridEditorKind::ImageLookup;
    c.alignment = Qt::AlignCenter;
    c.lookup = std::move(items);
    return c;
}

} // namespace qd::platform
