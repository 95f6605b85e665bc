/*
 * Answers where batch-saved files go: the folder kept in the batch state, or one taken from a save
 * dialog.
 */
#include "viewing/ui/BatchSaveFolder.h"

#include "platform/Dialogs.h"
#include "viewing/HtmlReportText.h"
#include "viewing/ui/BatchState.h"

#include <QDir>
#include <QFileInfo>

namespace qd::viewing {

QString BatchSaveFolder::Ensure(BatchState& state, QWidget* parent, const QString& presetName,
                                int reportNumber) {
    // A reference into the state, assigned after the cancel check, so a cancelled dialog leaves it
    // empty and the next call asks again.
    QString& folder = state.saveFolder;
    if (!folder.isEmpty())
        return folder;
    const QString chosen = platform::Dialogs::saveFileName(
        parent, QStringLiteral("Save As"), presetName, QStringLiteral("Adobe Acrobat (*.pdf)"));
    if (chosen.isEmpty())
        throw ViewingError(QStringLiteral("No folder was chosen for the batch save: report %1 "
                                          "and the reports after it were not saved.")
                               .arg(reportNumber));
    folder = QDir::toNativeSeparators(QFileInfo(chosen).absolutePath());
    // A drive root such as "C:\" already ends with the separator.
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

} // namespace qd::viewing
