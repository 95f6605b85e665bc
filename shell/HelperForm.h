#pragma once
// The hidden helper form. It is never shown; it holds the fonts and the memo the item history
// measures its print-out with, and the three text helpers used by the list display rules.

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace qd::shell {

class HelperForm : public QWidget {
    Q_OBJECT
public:
    /// Creates the form hidden. Owned by the caller (program entry).
    explicit HelperForm(QWidget* parent = nullptr);
    ~HelperForm() override;

    /// The one helper form of the run (null before it is created and after it is destroyed).
    static HelperForm* instance();

    QLabel* HeaderFont = nullptr;     ///< font of report headers in the item history print-out
    QLabel* DateFont = nullptr;       ///< font of the date lines in the same print-out
    QPlainTextEdit* WWMemo = nullptr; ///< word-wrapping memo used to measure long texts

    /// Every "~~" becomes CR LF, scanning from the left ("~~~" gives CR LF then "~"), over the
    /// whole text whatever its length.
    static QString ExpandLineBreaks(const QString& text);
    /// Every CR and every LF becomes one blank.
    static QString FlattenLineBreaks(const QString& text);
    /// When `text` is longer than `limit` characters, its first `limit` characters followed by
    /// "..."; otherwise unchanged. Callers pass 40.
    static QString Shorten(const QString& text, int limit);
};

} // namespace qd::shell
