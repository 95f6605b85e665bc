#include "upgrader/SaveFolderDialog.h"

#include <QDir>

namespace qd::upgrader {

SaveFolderDialog::SaveFolderDialog(QWidget* parent)
    : QFileDialog(parent, QString::fromLatin1(kCaption), QDir::homePath()) {
    setObjectName(QStringLiteral("TSelectSaveLocation"));
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    // Qt's own dialog, so that the folder tree and the button texts are ours on every desktop.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setLabelText(QFileDialog::Accept, QStringLiteral("&Ok"));
    setLabelText(QFileDialog::Reject, QStringLiteral("&Cancel"));
}

QString SaveFolderDialog::chosenFolder() const {
    const QStringList files = selectedFiles();
    return result() == QDialog::Accepted && !files.isEmpty() ? files.first() : QString();
}

} // namespace qd::upgrader
