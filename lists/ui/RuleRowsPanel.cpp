/*
 * Keeps four search rows in step, so that a row opens only once the one above it has a field. A
 * field change ends in FieldChange, reached through the box's signal or called directly after a
 * change made with signals blocked; it opens or closes the row below and refills the rule box.
 * kindOf looks the kind up in m_fields by box index, so the list and the box entries must keep the
 * same order, with [None] at index 0.
 */
#include "lists/ui/RuleRowsPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QSignalBlocker>

namespace qd::lists {

RuleRowsPanel::RuleRowsPanel(bool numberPrefersExactly, QWidget* parent)
    : QWidget(parent)
    , m_numberPrefersExactly(numberPrefersExactly) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        m_field[i] = new QComboBox(this);
        m_field[i]->setObjectName(QStringLiteral("SearchField") + n);
        m_field[i]->setMinimumContentsLength(18);
        m_field[i]->setMaxVisibleItems(20);
        m_rule[i] = new QComboBox(this);
        m_rule[i]->setObjectName(QStringLiteral("SearchRule") + n);
        m_rule[i]->setMinimumContentsLength(16);
        m_data[i] = new QLineEdit(this);
        m_data[i]->setObjectName(QStringLiteral("SearchData") + n);
        grid->addWidget(m_field[i], i, 0);
        grid->addWidget(m_rule[i], i, 1);
        grid->addWidget(m_data[i], i, 2);
        connect(m_field[i], &QComboBox::currentIndexChanged, this, [this, i] { FieldChange(i); });
    }
    grid->setColumnStretch(2, 1);
}

void RuleRowsPanel::setFields(const QList<ReportField>& fields) {
    m_fields = fields;
    QStringList captions;
    for (const ReportField& f : fields)
        captions << f.caption;
    // Clearing and filling a box moves its current index; without the blocker each move would run
    // FieldChange on a half-filled panel.
    for (QComboBox* box : m_field) {
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(captions);
        box->setCurrentIndex(0);
    }
    // Row 1's step cascades the [None] down and disables rows 2 to 4.
    FieldChange(0);
}

void RuleRowsPanel::setField(int row, int field) {
    if (row < 0 || row > 3)
        return;
    if (field < 0 || field >= m_field[row]->count())
        field = 0;
    {
        // Setting an unchanged index emits no signal, so the signal is blocked and FieldChange
        // called directly: the step runs exactly once either way.
        const QSignalBlocker block(m_field[row]);
        m_field[row]->setCurrentIndex(field);
    }
    FieldChange(row);
}

void RuleRowsPanel::setRows(const std::array<RuleRow, 4>& rows) {
    for (int i = 0; i < 4; ++i) {
        // The field goes first, because its step refills the rule box and decides whether the text
        // box is enabled.
        setField(i, rows[i].field);
        if (m_rule[i]->count() > 0)
            m_rule[i]->setCurrentIndex(rows[i].rule < m_rule[i]->count() ? rows[i].rule : -1);
        if (m_data[i]->isEnabled())
            m_data[i]->setText(rows[i].text);
    }
}

std::array<RuleRow, 4> RuleRowsPanel::rows() const {
    std::array<RuleRow, 4> out{};
    for (int i = 0; i < 4; ++i) {
        // A box without a selection reports -1, which becomes 0, the [None] entry. The rule is
        // passed on unclamped, so -1 there means that no rule is selected.
        out[i].field = std::max(0, m_field[i]->currentIndex());
        out[i].rule = m_rule[i]->currentIndex();
        out[i].text = m_data[i]->text();
    }
    return out;
}

FieldKind RuleRowsPanel::kindOf(int row) const {
    const int index = m_field[row]->currentIndex();
    return index > 0 && index < m_fields.size() ? m_fields[index].kind : FieldKind::None;
}

// On [None] the step calls itself for the row below: clearing row index 0 resets and disables 1,
// then 2, then 3, where the recursion ends.
void RuleRowsPanel::FieldChange(int row) {
    const bool none = kindOf(row) == FieldKind::None;
    if (row < 3) {
        if (!none) {
            m_field[row + 1]->setEnabled(true);
        } else {
            {
                const QSignalBlocker block(m_field[row + 1]);
                m_field[row + 1]->setCurrentIndex(0);
            }
            m_field[row + 1]->setEnabled(false);
            FieldChange(row + 1);
        }
    } else if (none) {
        // The last row disables itself on [None]; a field change of the row above enables it.
        const QSignalBlocker block(m_field[row]);
        m_field[row]->setCurrentIndex(0);
        m_field[row]->setEnabled(false);
    }
    QComboBox* rule = m_rule[row];
    // Refilled even if the new field has the same kind, so an earlier rule choice falls back to
    // the default; typed text survives unless the row becomes [None].
    rule->clear();
    if (none) {
        rule->setEnabled(false);
        m_data[row]->clear();
        m_data[row]->setEnabled(false);
        return;
    }
    const FieldKind kind = kindOf(row);
    rule->addItems(FieldRules::captions(kind));
    rule->setCurrentIndex(FieldRules::defaultRule(kind, m_numberPrefersExactly));
    rule->setEnabled(true);
    m_data[row]->setEnabled(true);
}

} // namespace qd::lists
