#pragma once
// The grid's column header: sections move and resize as usual; pulling a section down out of the
// header starts a drag that the group-by box accepts (grouping by that column).

#include <QHeaderView>

namespace qd::platform {

class GridHeaderView : public QHeaderView {
    Q_OBJECT
public:
    /// MIME type of a dragged column; the data is the model column as decimal text.
    static constexpr const char* kColumnMimeType = "application/x-qdocket-grid-column";

    explicit GridHeaderView(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_pressedSection = -1;
    QPoint m_pressPos;
};

} // namespace qd::platform
