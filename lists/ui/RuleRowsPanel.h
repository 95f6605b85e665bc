#pragma once
// The four rule rows of the data filter and the report search: a field box, a rule box and a
// text box per row. A row's field decides its rules; a [None] row empties and disables the rows
// below it, so the rows in use are always the first ones.

#include "lists/FieldRules.h"
#include "lists/ReportFields.h"

#include <QList>
#include <QWidget>

#include <array>

class QComboBox;
class QLineEdit;

namespace qd::lists {

class RuleRowsPanel : public QWidget {
    Q_OBJECT
public:
    /// `numberPrefersExactly`: a number field selects "Is exactly" (the search) instead of the
    /// first rule (the filter).
    RuleRowsPanel(bool numberPrefersExactly, QWidget* parent = nullptr);

    /// Refills the four field boxes, sets every row to [None] and disables rows 2 to 4.
    void setFields(const QList<ReportField>& fields);
    const QList<ReportField>& fields() const { return m_fields; }

    /// Sets the rows in order as a user would: field (with its field-change step), rule, text.
    /// Field indexes outside the list count as [None]; a rule outside the box selects none.
    void setRows(const std::array<RuleRow, 4>& rows);
    std::array<RuleRow, 4> rows() const;

    /// Selects a field of a row and runs the row's field-change step.
    void setField(int row, int field);

    QComboBox* fieldBox(int row) const { return m_field[row]; }
    QComboBox* ruleBox(int row) const { return m_rule[row]; }
    QLineEdit* dataBox(int row) const { return m_data[row]; }

private:
    void FieldChange(int row);
    FieldKind kindOf(int row) const;

    bool m_numberPrefersExactly;
    QList<ReportField> m_fields;
    std::array<QComboBox*, 4> m_field{};
    std::array<QComboBox*, 4> m_rule{};
    std::array<QLineEdit*, 4> m_data{};
};

} // namespace qd::lists
