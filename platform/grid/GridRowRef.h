#pragma once
// Names one row of a grid view: nothing, a group row or a data row.

#include <QMetaType>
#include <QPersistentModelIndex>

namespace qd::platform {

struct GridRowRef {
    enum class Kind { None, Group, Data };
    Kind kind = Kind::None;
    int sourceRow = -1;          ///< data rows: the index in the model's rows; else -1
    QPersistentModelIndex index; ///< the row's model index (column 0); invalid for None

    bool isData() const { return kind == Kind::Data; }
    bool isGroup() const { return kind == Kind::Group; }
};

} // namespace qd::platform

Q_DECLARE_METATYPE(qd::platform::GridRowRef)
