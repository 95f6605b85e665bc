#pragma once
// The document details dialog: asked for each file a user attaches (dropped on the item
// history, later chosen in the asset register) — its description and whether the document
// itself is stored. Shared by the screens of several folders, so it lives beside what they
// all know of the main window.

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace qd::frame {

class DocumentDetailsDialog : public QDialog {
    Q_OBJECT
public:
    explicit DocumentDetailsDialog(QWidget* parent = nullptr);

    /// Prepares the dialog for one file: its full path, its 1-based position among `count`
    /// files ("File Details [2 of 3]"); the description is emptied and "Document stored in
    /// database." chosen.
    void Prepare(const QString& fileName, int position, int count);

    QString FileName() const { return m_fileName; }
    QString Description() const;
    void SetDescription(const QString& text);
    /// True when "Document stored in database." is chosen.
    bool StoreInDatabase() const;
    void SetStoreInDatabase(bool on);
    QString GroupCaption() const;

    /// Shows the dialog modally; true when it was closed with OK. In tests a runner set by
    /// setTestRunner answers instead (it may fill the dialog and call accept()).
    bool Run();

    /// OK: refused with "You must supply a description." (caption "No Description") while the
    /// description is empty; the dialog then stays open.
    void accept() override;

    /// Test hook: answers Run() without showing the dialog; an empty function restores exec().
    static void setTestRunner(std::function<bool(DocumentDetailsDialog&)> runner);

private:
    QString m_fileName;
    QGroupBox* m_fileGroup = nullptr;
    QLabel* m_fileLabel = nullptr;
    QLineEdit* m_description = nullptr;
    QRadioButton* m_stored = nullptr;
    QRadioButton* m_link = nullptr;
};

} // namespace qd::frame
