/*
 * Builds a static page in the constructor: three centred labels stacked in a vertical layout, with
 * nothing that reacts to input.
 */
#include "shell/LoginPlaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qd::shell {

LoginPlaceholder::LoginPlaceholder(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LoginScreen"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    // Shares the spare height 1:2 with the stretch added last, so the text sits above the middle:
    // 300 spare pixels leave 100 above and 200 below.
    layout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Q-Docket"), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Electronic Inspection Reports"), this);
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);
    auto* note = new QLabel(QStringLiteral("Signing in is not available yet."), this);
    note->setObjectName(QStringLiteral("LoginNote"));
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    layout->addStretch(2);
}

} // namespace qd::shell
