/*
 * Works out the menu state by starting with everything hidden and disabled and switching entries
 * on by access level, then by row count. Separate checks test the selection again when a command
 * runs.
 */
#include "assets/AssetMenuRules.h"

namespace qd::assets {

AssetMenuRules::State AssetMenuRules::compute(int level, int n) {
    State s;
    for (Item i : {RefreshList, SepAfterRefresh, SaveList, EditDisplayedData, EmailList}) {
        s.shown[i] = true;
        s.enabled[i] = true;
    }
    // Attach keeps its initial state (hidden and disabled) unless a level below shows it.
    if (level <= 30 || level >= 100)
        return s;

    for (Item i :
         {SepAfterEmail, NewAssets, NewAssetsAsCopy, EditAsset, DeleteAssets, SepAfterDelete,
          AttachDocument, SepAfterAttach, MoveAssets, SepAfterMove, IssueScheme})
        s.shown[i] = true;
    for (Item i : {SepAfterEmail, SepAfterDelete, SepAfterAttach, SepAfterMove})
        s.enabled[i] = true;

    // Move, attach, delete and the create items stay visible but disabled here, because only their
    // shown flags were set above.
    if (level <= 40) {
        s.enabled[EditAsset] = true;
        s.enabled[IssueScheme] = n < 2;
        return s;
    }
    s.shown[IssueScheme] = false;
    s.enabled[MoveAssets] = n <= 20;
    s.enabled[AttachDocument] = n <= 20;
    // Zero rows also counts as single, so edit can be enabled with nothing selected; mayEditOrCopy
    // then refuses it.
    const bool single = n < 2;
    s.enabled[NewAssets] = single;
    s.enabled[NewAssetsAsCopy] = single;
    s.enabled[EditAsset] = single;
    s.enabled[DeleteAssets] = n <= 20;
    return s;
}

bool AssetMenuRules::mayEditOrCopy(int n, bool focusedDataRow) {
    return n == 1 && focusedDataRow;
}

bool AssetMenuRules::mayDeleteOrAttach(int n, bool focusedDataRow) {
    return n >= 1 && focusedDataRow;
}

bool AssetMenuRules::mayMoveOrIssue(bool focusedDataRow) {
    return focusedDataRow;
}

} // namespace qd::assets
