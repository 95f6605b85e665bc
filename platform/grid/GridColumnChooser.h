#pragma once
// The column chooser shown in customisation mode: every column the user may change, with a
// check mark for the shown ones. Closing it ends customisation mode.

#include <QDialog>

class QListWidget;

namespace qd::platform {

class GridModel;

class GridColumnChooser : public QDialog {
    Q_OBJECT
public:
    /// Lists the customisable columns of `model` (which must outlive the chooser).
    explicit GridColumnChooser(GridModel* model, QWidget* parent = nullptr);

    /// Re-reads the columns and their visibility.
    void refresh();

Q_SIGNALS:
    /// The chooser was closed by the user.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    GridModel* m_model;
    QListWidget* m_list;
    bool m_filling = false;
};

} // namespace qd::platform
