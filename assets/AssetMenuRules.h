#pragma once
// Which items of the asset list's menu are shown and enabled, from the account's access level
// and the number of selected rows, and which commands may run on the current selection.

#include <array>

namespace qd::assets {

class AssetMenuRules {
public:
    /// The asset list's menu in order (separators are separate entries).
    enum Item {
        RefreshList,
        SepAfterRefresh,
        SaveList,
        EditDisplayedData,
        EmailList,
        SepAfterEmail,
        NewAssets,
        NewAssetsAsCopy,
        EditAsset,
        DeleteAssets,
        SepAfterDelete,
        AttachDocument,
        SepAfterAttach,
        MoveAssets,
        SepAfterMove,
        IssueScheme,
        ItemCount
    };

    struct State {
        std::array<bool, ItemCount> shown{};
        std::array<bool, ItemCount> enabled{};
    };

    /// The menu's state when it opens. Levels 30 or less and 100 or more see only the list
    /// items; 31 to 40 see the maintenance items with only editing (and a scheme issue for one
    /// row) enabled; 41 to 99 may change the register (at most 20 rows for a move, attach or
    /// delete; create, copy and edit for one row) but not issue schemes.
    static State compute(int accessLevel, int selectedCount);

    /// Preconditions checked again when a command runs (the menu may be stale).
    /// Edit and copy: exactly one selected row and a focused data row.
    static bool mayEditOrCopy(int selectedCount, bool focusedDataRow);
    /// Delete and attach: at least one selected row and a focused data row.
    static bool mayDeleteOrAttach(int selectedCount, bool focusedDataRow);
    /// Move and scheme issue: a focused data row.
    static bool mayMoveOrIssue(bool focusedDataRow);
};

} // namespace qd::assets
