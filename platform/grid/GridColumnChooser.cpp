/*
 * Shows the customisable columns as a check list and keeps it in step with the model. A click
 * reaches setColumnVisible(), and the model's columnVisibilityChanged signal leads back to
 * refresh(), which rebuilds the list; m_filling keeps that rebuild from being taken for clicks.
 */
#include "platform/grid/GridColumnChooser.h"

#include "platform/grid/GridModel.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace qd::platform {

GridColumnChooser::GridColumnChooser(GridModel* model, QWidget* parent)
    : QDialog(parent, Qt::Tool)
    , m_model(model)
    , m_list(new QListWidget(this)) {
    setWindowTitle(tr("Customize"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    // Close has the reject role; going through close() runs closeEvent(), which sends closed().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_filling)
            return;
        m_model->setColumnVisible(item->data(Qt::UserRole).toInt(),
                                  item->checkState() == Qt::Checked);
    });
    connect(m_model, &GridModel::columnVisibilityChanged, this, &GridColumnChooser::refresh);
    resize(240, 360);
    refresh();
}

void GridColumnChooser::refresh() {
    m_filling = true;
    m_list->clear();
    const QList<GridColumn>& cols = m_model->columns();
    for (int c = 0; c < cols.size(); ++c) {
        if (!cols[c].customizable)
            continue;
        auto* item = new QListWidgetItem(
            cols[c].caption.isEmpty() ? cols[c].fieldName : cols[c].caption, m_list);
        // Skipped columns make list rows differ from model columns: with column 1 skipped, the
        // second entry carries 2.
        item->setData(Qt::UserRole, c);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Setting the check state fires itemChanged, hence m_filling.
        item->setCheckState(cols[c].visible ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

void GridColumnChooser::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    Q_EMIT closed();
}

} // namespace qd::platform
