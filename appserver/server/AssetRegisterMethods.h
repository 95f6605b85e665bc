#pragma once
// The asset system's named methods over the asset register (store/RegisterSchema.h):
// "AstaDataModule.GetFernLocationListV2", "AstaDataModule.GetFernAssetList",
// "AstaDataModule.GetFernSearch", "AstaDataModule.TXB_DeleteAsset" and
// "AstaDataModule.TXB_MoveAssetLocation".
//
// What a caller may reach comes from its session alone: the policies of the account's row
// scope (set at login from the account's own row). The "TheSQL" text of the location list is
// never run; the "UserId" a call carries must name the session's own user (negated for the
// TXB_ methods), else the call is refused. Each call runs in one transaction; a move either
// moves every asset it names or none. Changes are written to FernAudit with the user, the time
// and, for a deletion, the reason. A deleted asset keeps its row (flagged) and its reports and
// documents; it no longer lists.

#include "protocol/Wire.h"

namespace qd::server {

class RequestDispatcher;
class Store;
struct Session;

class AssetRegisterMethods {
public:
    /// maxRows: the most rows one list or search answers with (the request may ask fewer).
    AssetRegisterMethods(Store& store, qint64 maxRows);

    protocol::Response locationList(const protocol::Request& r, const Session& s) const;
    protocol::Response assetList(const protocol::Request& r, const Session& s) const;
    protocol::Response search(const protocol::Request& r, const Session& s) const;
    /// Outputs "Success" ("True"/"False" as text) and "ErrorString".
    protocol::Response deleteAsset(const protocol::Request& r, const Session& s) const;
    protocol::Response moveAssets(const protocol::Request& r, const Session& s) const;

    /// Registers the five methods with the dispatcher; `methods` must outlive it.
    static void registerWith(RequestDispatcher& dispatcher, const AssetRegisterMethods& methods);

private:
    Store& m_store;
    qint64 m_maxRows;
};

} // namespace qd::server
