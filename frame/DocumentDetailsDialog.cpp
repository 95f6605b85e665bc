/*
 * Asks for a description and a storage choice for one file at a time, with a single dialog object
 * reused for a series of files. The caller runs Prepare for each file, then Run, and reads the
 * answers from the widgets, which hold them until the next Prepare. OK passes through the accept
 * override, which keeps the dialog open until there is a description. A runner shared by all
 * instances can take the place of the modal loop.
 */
#include "frame/DocumentDetailsDialog.h"

#include "platform/Dialogs.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qd::frame {

namespace {

// Returned by reference so that setTestRunner can replace it and Run can call it. As a static
// inside a function it is constructed at first use, independent of the start-up order of other
// files.
std::function<bool(DocumentDetailsDialog&)>& testRunner() {
    static std::function<bool(DocumentDetailsDialog&)> runner;
    return runner;
}

} // namespace

// Builds the widgets as children of the dialog, which deletes them with itself. Prepare comes last
// because it writes to the label, the edit and the radio buttons; it also gives a dialog nobody
// has prepared a defined state.
DocumentDetailsDialog::DocumentDetailsDialog(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TDocLinkDlg"));
    setWindowTitle(QStringLiteral("Document Details"));

    m_fileGroup = new QGroupBox(this);
    m_fileLabel = new QLabel(m_fileGroup);
    m_fileLabel->setObjectName(QStringLiteral("FileName"));
    m_fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fileLabel->setWordWrap(true);
    (new QVBoxLayout(m_fileGroup))->addWidget(m_fileLabel);

    auto* descriptionGroup = new QGroupBox(QStringLiteral("Document Description"), this);
    m_description = new QLineEdit(descriptionGroup);
    m_description->setObjectName(QStringLiteral("Description"));
    (new QVBoxLayout(descriptionGroup))->addWidget(m_description);

    auto* storageGroup = new QGroupBox(QStringLiteral("Storage Type"), this);
    m_stored = new QRadioButton(QStringLiteral("Document stored in database."), storageGroup);
    m_link = new QRadioButton(QStringLiteral("Document stored as link."), storageGroup);
    auto* storage = new QVBoxLayout(storageGroup);
    storage->addWidget(m_stored);
    storage->addWidget(m_link);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // The help role causes neither accepted nor rejected, so the button has its own connection and
    // the dialog stays open behind the message.
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &DocumentDetailsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DocumentDetailsDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        platform::Dialogs::information(
            this,
            QStringLiteral("Give the document a description; it is the name the document is "
                           "listed under. A document stored in the database is kept as a copy "
                           "of the file."),
            QStringLiteral("Document Details"));
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fileGroup);
    layout->addWidget(descriptionGroup);
    layout->addWidget(storageGroup);
    layout->addWidget(buttons);
    setMinimumWidth(420);
    Prepare(QString(), 1, 1);
}

void DocumentDetailsDialog::Prepare(const QString& fileName, int position, int count) {
    m_fileName = fileName;
    // One dialog serves every file of a drop: the last file's answer must not carry over.
    setResult(QDialog::Rejected);
    m_fileLabel->setText(fileName);
    m_fileGroup->setTitle(QStringLiteral("File Details [") + QString::number(position) +
                          QStringLiteral(" of ") + QString::number(count) + QLatin1Char(']'));
    m_description->clear();
    // The two radio buttons share a parent and exclude each other, so checking this one clears the
    // other.
    m_stored->setChecked(true);
    m_description->setFocus();
}

QString DocumentDetailsDialog::Description() const {
    return m_description->text();
}

void DocumentDetailsDialog::SetDescription(const QString& text) {
    m_description->setText(text);
}

bool DocumentDetailsDialog::StoreInDatabase() const {
    return m_stored->isChecked();
}

// Checks the opposite button instead of unchecking one: Qt ignores setChecked(false) on the
// checked button of an exclusive group.
void DocumentDetailsDialog::SetStoreInDatabase(bool on) {
    (on ? m_stored : m_link)->setChecked(true);
}

QString DocumentDetailsDialog::GroupCaption() const {
    return m_fileGroup->title();
}

// With a runner set, its return value is the answer as it stands; the dialog's own result code is
// not consulted.
bool DocumentDetailsDialog::Run() {
    if (testRunner())
        return testRunner()(*this);
    return exec() == QDialog::Accepted;
}

// Only an empty text is refused; spaces alone count as a description. The base call sets the
// result to Accepted and ends exec(), so returning before it leaves the dialog open.
void DocumentDetailsDialog::accept() {
    if (m_description->text().isEmpty()) {
        platform::Dialogs::warning(this, QStringLiteral("You must supply a description."),
                                   QStringLiteral("No Description"));
        return;
    }
    QDialog::accept();
}

void DocumentDetailsDialog::setTestRunner(std::function<bool(DocumentDetailsDialog&)> runner) {
    testRunner() = std::move(runner);
}

} // namespace qd::frame
