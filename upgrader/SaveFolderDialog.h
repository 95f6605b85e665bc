#pragma once
// The folder dialog of the updater's save-elsewhere offer: folders only, buttons "&Ok" and
// "&Cancel".

#include <QFileDialog>

namespace qd::upgrader {

class SaveFolderDialog : public QFileDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Select locaion to save updates to";

    explicit SaveFolderDialog(QWidget* parent = nullptr);

    /// The chosen folder, empty when the dialog was cancelled.
    QString chosenFolder() const;
};

} // namespace qd::upgrader
