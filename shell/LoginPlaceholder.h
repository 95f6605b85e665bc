#pragma once
// The screen docked where the login screen goes when this build has none: it names the
// product and says that signing in is not available yet.

#include <QWidget>

namespace qd::shell {

class LoginPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit LoginPlaceholder(QWidget* parent = nullptr);
};

} // namespace qd::shell
