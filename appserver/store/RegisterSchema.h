#pragma once
// The asset register behind the asset system: locations, assets and the audit of every change.
//
// The register lives in the same SQLite file as the report store but in tables of its own
// (names beginning "Fern"), kept out of storeTables(): client SQL of no connection may read
// them, and their date columns do not take part in the client SQL translator's date handling.
// Only the asset-system methods (AssetRegisterMethods) read and write them, in trusted
// transactions, so a move or a delete and its audit row commit together with nothing else
// in between. Links to the report store: Global.AssetId = FernAssets.AssetInternalId,
// Global.FernLocId = FernLocations.LocationInternalId, FernLocations.PolicyNo = Global.PolNo.
//
// Dates follow the report store's convention (ISO text 'YYYY-MM-DD HH:MM:SS' in DATETIME
// columns). A deleted asset keeps its row with Deleted = 1 (and DeletedWhen), so the audit and
// the reports that name it stay meaningful; every read of the register skips deleted rows.

#include <sqlite3.h>

#include <string>
#include <vector>

namespace qd::server {

/// CREATE TABLE / CREATE INDEX statements of the register, each "IF NOT EXISTS".
const std::vector<std::string>& registerTableStatements();
const std::vector<std::string>& registerIndexStatements();

/// The location row's columns in result order (the select list of every location read).
inline constexpr const char* kRegisterLocationColumns =
    "l.PolicyNo, l.LocationInternalId, l.GroupName, l.LocationName, l.LocationAddress1, "
    "l.LocationAddress2, l.LocationAddress3, l.LocationAddress4, l.LocationPostcode, l.User1, "
    "l.User2, l.User3, l.ContractNo, l.ClientInternalId";

/// The asset row's columns in result order, without PNACount (which the search puts last).
inline constexpr const char* kRegisterAssetColumns =
    "a.VELItemNumber, a.ItemUserField1, a.ItemDescription, a.Manufacturer, a.SerialNumber, "
    "a.ExamDate, a.AssetInternalId, a.VELPlantCodePart1, a.VELPlantCodePart2, "
    "a.ManufactureDate, a.StatutoryThoroughFrequency, a.StatutoryInterimFrequency, "
    "a.DefectClassAtLastExam, a.StatutoryThoroughNextDate, a.StatutoryInterimNextDate, "
    "a.ItemUserField2, a.ItemUserField3, a.ItemUserField4, a.ItemUserField5, a.SafeLimit1, "
    "a.SafeLimit2, a.SituationDetail, a.PlannedStartDateTime, a.Model, a.ItemCount, "
    "a.PlanFrequency, a.ItemComments, a.ItemGroup, a.NextDate, a.StatutoryThoroughExamDate, "
    "a.StatutoryInterimExamDate, a.MobileItem, a.WrittenSchemeNumber, a.WrittenSchemeSize, "
    "a.FluidCode, a.LastExamDate, a.ActualSize, a.ElectronicWrittenScheme, a.HoldingSurveyor, "
    "a.NextInspectionSurveyor, a.NextNDTDate, a.PlannedFinishDateTime, a.PlanInterimFrequency";

/// Creates the register's tables (createTables) and indexes (createIndexes) when missing.
bool createRegisterTables(sqlite3* db, std::string* error);
bool createRegisterIndexes(sqlite3* db, std::string* error);

} // namespace qd::server
