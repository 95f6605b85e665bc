/*
 * Lays out a modal box of centred labels from top to bottom: product line, edition line, version
 * and a closing link. The edition label is created hidden and turned on by showEvent, so its state
 * depends on the box having been shown. The version text is set once in the constructor, and
 * versionText reads it back from the label.
 */
#include "shell/AboutBox.h"

#include "shell/VersionLabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qd::shell {

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Lumbrel"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);

    auto* product = new QLabel(QStringLiteral("Lumbrel - Electronic Reports"), this);
    QFont big = product->font();
    // The size is scaled from the label's own font, so it follows the desktop setting: 10 points
    // become 14.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    product->setFont(big);
    product->setAlignment(Qt::AlignCenter);
    layout->addWidget(product);

    m_internet = new QLabel(QStringLiteral("Internet Version"), this);
    m_internet->setObjectName(QStringLiteral("InternetLabel"));
    m_internet->setAlignment(Qt::AlignCenter);
    m_internet->setVisible(false); // made visible when the box is shown
    layout->addWidget(m_internet);

    m_version = new QLabel(VersionLabel::text(VersionLabel::compiledIn()), this);
    m_version->setObjectName(QStringLiteral("VersionLabel"));
    m_version->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_version);

    // "Close" is a label that acts as a link, as it always has in this box.
    auto* close = new QLabel(QStringLiteral("<a href=\"close\">Close</a>"), this);
    close->setObjectName(QStringLiteral("CloseLabel"));
    close->setAlignment(Qt::AlignCenter);
    // The keyboard flag lets the link be reached and activated without a mouse.
    close->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link target is only a marker. QLabel does not open links by itself unless told to, so
    // activating it just emits this signal.
    connect(close, &QLabel::linkActivated, this, &QDialog::accept);
    layout->addWidget(close);
}

QString AboutBox::versionText() const {
    return m_version->text();
}

void AboutBox::showEvent(QShowEvent* event) {
    m_internet->setVisible(true);
    QDialog::showEvent(event);
}

} // namespace qd::shell
