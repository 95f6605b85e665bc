#pragma once
// The asset system's maintenance of single assets: "AstaDataModule.TXB_UpdateAsset" corrects an
// asset's details, "AstaDataModule.TXB_CreateMultipleAssets" registers 1 to 20 new assets alike
// at one location.
//
// Both take the session's own user (negated "UserId"), reach only the policies of the session's
// row scope and run in one transaction, audited in FernAudit. The asset system answers its own
// validation in "ErrorString" with "Success" "False": a plant-code pair that is not in the
// plant-code table, a copy count outside 1-20, a date that is not a date, a text longer than the
// form allows, a number field that is not a whole number. New assets are numbered here (id and
// item number). Fields the inspection side owns (exam dates, the last defect, the surveyors, the
// planned visit) are accepted and left as they are: the asset form shows them read-only.

#include "protocol/Wire.h"

namespace qd::server {

class RequestDispatcher;
class Store;
struct Session;

class AssetMaintenanceMethods {
public:
    explicit AssetMaintenanceMethods(Store& store);

    /// Outputs "Success" ("True"/"False" as text) and "ErrorString".
    protocol::Response updateAsset(const protocol::Request& r, const Session& s) const;
    protocol::Response createAssets(const protocol::Request& r, const Session& s) const;

    /// Registers the two methods with the dispatcher; `methods` must outlive it.
    static void registerWith(RequestDispatcher& dispatcher, const AssetMaintenanceMethods& methods);

private:
    Store& m_store;
};

} // namespace qd::server
