/*
 * Supplies the fixed texts and codes from which demo data is put together. The list functions
 * return a reference to a static list that is built on the first call and lives until the program
 * ends, so callers may keep the reference but not change the list. Functions that take a
 * discipline pick among several such lists with a switch. Nothing is random or stored between
 * calls: the same arguments give the same result, and variety has to come from the index or
 * variant a caller passes. The lists differ in length, so an index must be reduced by the size of
 * the list actually returned.
 */
#include "appserver/demo/DemoContent.h"

namespace qd::server {

// Some names hold apostrophes, an ampersand or full stops. Code that puts them into SQL must bind
// or quote them, and markup needs escaping. The 40 entries are distinct, so an index taken modulo
// the size repeats a name only from the 41st client on.
const QStringList& DemoContent::clientNames() {
    static const QStringList v = {
        "O'Neill Engineering",        "Ashcombe Foods Ltd",
        "Brightwater Dairies",        "D'Arcy Packaging",
        "Calder Valley Steel",        "Northgate Brewery",
        "Harrowfield Plastics",       "St. Bride's Hospital Trust",
        "Kestrel Logistics",          "Linwood Paper Mills",
        "Marsh & Fenwick Ltd",        "O'Brien Haulage",
        "Pennine Castings",           "Queensway Motors",
        "Riverside Laundry Services", "Severn Chemicals plc",
        "Thornbury Printing",         "Upton Cold Stores",
        "Valemount Textiles",         "Westfield Council Depot",
        "Yarrow Timber Co",           "Abbeyfield Bakery",
        "Blackrock Quarry Products",  "Carrick Boatyard",
        "Dunmore Distillers",         "Eastfield Garden Centre",
        "Fairhaven Leisure Centre",   "Glenbrook Creamery",
        "Hollins Precision Tools",    "Inchcape Fabrications",
        "McAleer's Joinery",          "Kilbride Water Treatment",
        "Longford Engineering",       "Moorside School",
        "Newbridge Metals",           "Oakhill Care Homes",
        "Portree Fish Processing",    "Rathmore Concrete",
        "Shannon Side Hotels",        "Tara Mills",
    };
    return v;
}

// Street names without a house number. This list and towns() both have 20 entries: one shared
// index gives only 20 different addresses, while two independent indexes give up to 400.
const QStringList& DemoContent::streets() {
    static const QStringList v = {
        "Station Road",  "Mill Lane",      "Canal Street", "Industrial Estate", "High Street",
        "Church Road",   "Dock Road",      "Quarry Lane",  "Riverside Way",     "Foundry Street",
        "Victoria Park", "Enterprise Way", "Harbour Road", "Kiln Lane",         "Forge Close",
        "Brewery Yard",  "Market Square",  "Abbey Road",   "North Parade",      "Tannery Row",
    };
    return v;
}

// Town and postcode share one string. Each town here is a single word, so the first space
// separates the two; a town of several words would break that. Both British and Irish postcode
// formats occur, so a check for the British pattern alone would turn some entries down.
const QStringList& DemoContent::towns() {
    static const QStringList v = {
        "Leeds LS11 5QT",   "Bristol BS3 4JJ",  "Cork T12 X2C4",     "Preston PR1 8BU",
        "Sheffield S9 2RX", "Derby DE21 6AA",   "Galway H91 E2K3",   "Stoke ST4 2RS",
        "Wigan WN5 9JQ",    "Norwich NR6 6EP",  "Limerick V94 K2T8", "Hull HU9 1TL",
        "Swansea SA1 8PR",  "Dundee DD2 4UH",   "Belfast BT3 9DT",   "Carlisle CA2 5BQ",
        "Ipswich IP3 0BL",  "Wexford Y35 R6F2", "Exeter EX2 7NP",    "Bolton BL3 6RH",
    };
    return v;
}

// Personal names are mixed with job titles and a department, so an entry cannot be split into
// title, initial and surname as a rule.
const QStringList& DemoContent::contacts() {
    static const QStringList v = {
        "Mr J. Hargreaves", "Ms A. Doyle",  "The Works Manager", "Mr P. O'Connor",
        "Mrs S. Whitfield", "The Engineer", "Mr K. Patel",       "Ms R. McCarthy",
        "Health & Safety",  "Mr D. Lloyd",  "Ms E. Kowalski",    "Facilities Manager",
    };
    return v;
}

// Names of places within a client's premises, not addresses. They carry no client name, so the
// same text can turn up under several clients and does not identify a site by itself.
const QStringList& DemoContent::siteNames() {
    static const QStringList v = {
        "Main Works",       "Boiler House", "Warehouse 2",  "Despatch Bay",
        "Press Shop",       "Canteen",      "Maintenance",  "Yard",
        "Paint Shop",       "Laboratory",   "Plant Room",   "Goods Inwards",
        "Compressor House", "Workshop A",   "Workshop B",   "Loading Dock",
        "Cold Store",       "Substation",   "Packing Hall", "Tool Room",
    };
    return v;
}

// Eight entries in one format, an initial, a full stop and a surname, with no two alike, so the
// text can tell them apart within the demo data.
const QStringList& DemoContent::inspectors() {
    static const QStringList v = {
        "R. Alder", "M. Birch",  "S. Hawthorn", "T. Rowan",
        "C. Hazel", "P. Linden", "J. Aspen",    "K. Willow",
    };
    return v;
}

// Seven free-standing texts. Their order carries no meaning in this code, but moving or inserting
// one changes what a caller gets for a given index.
const QStringList& DemoContent::statusStrings() {
    static const QStringList v = {
        "Awaiting quotation", "Repair ordered",       "Repaired",     "Item scrapped",
        "Item not in use",    "Referred to engineer", "Under review",
    };
    return v;
}

// One entry contains an apostrophe, so comments need the same quoting care as client names.
const QStringList& DemoContent::userComments() {
    static const QStringList v = {
        "Passed to maintenance for action.",
        "Quotation requested from the manufacturer.",
        "Item taken out of service pending repair.",
        "Repair completed, awaiting re-inspection.",
        "Discussed with the site engineer on the day.",
        "Spare parts on order; O'Neill's fitter booked.",
    };
    return v;
}

// The mapping cannot be reversed: Pressure and PowerPress both give B, so the letter alone does
// not tell the discipline. The letters are not all initials either, as Ventilation gives N.
QChar DemoContent::itemLetter(Discipline d) {
    switch (d) {
    case Discipline::Pressure:
    case Discipline::PowerPress:
        return QLatin1Char('B');
    case Discipline::Lifting:
        return QLatin1Char('L');
    case Discipline::Electrical:
        return QLatin1Char('E');
    case Discipline::Ventilation:
        return QLatin1Char('N');
    }
    // Reached only for a value outside the listed enumerators. The switch has no default label,
    // which lets a compiler warn when a new discipline is added but not handled.
    return QLatin1Char('B');
}

// The texts are the same as those in the second column of plantCodes(), so rows can be selected by
// comparing the two; change them together. They do not follow the enumerator names: Lifting gives
// "Machinery Item" and Ventilation gives "LEV Item".
QString DemoContent::disciplineName(Discipline d) {
    switch (d) {
    case Discipline::Pressure:
        return QStringLiteral("Pressure Item");
    case Discipline::Lifting:
        return QStringLiteral("Machinery Item");
    case Discipline::Electrical:
        return QStringLiteral("Electrical Item");
    case Discipline::Ventilation:
        return QStringLiteral("LEV Item");
    case Discipline::PowerPress:
        return QStringLiteral("Power Press Item");
    }
    // Unlike the list functions, which fall back to a real list, an unlisted discipline gets an
    // empty string here.
    return {};
}

// Pairs of a form number and its code. Numbers are unique across all five lists, codes are not:
// "IEE" is both 3009 and 3028, and "EO1" both 3030 and 3033. Look a form up by number.
const std::vector<ReportForm>& DemoContent::forms(Discipline d) {
    // The numbers have gaps, so a position is not a number: index 20 holds 21, but index 21 holds
    // 25.
    static const std::vector<ReportForm> pressure = {
        {1, "PS1"},    {2, "PS2"},     {3, "PS3"},   {4, "PS4"},    {5, "B1J"},     {6, "B17J"},
        {7, "B2J"},    {8, "B106J"},   {9, "BE17J"}, {10, "BE58J"}, {11, "BEE17J"}, {12, "BE56J"},
        {13, "BE2J"},  {14, "BE106J"}, {15, "BE1J"}, {16, "BE59J"}, {17, "BE55J"},  {18, "BE55AJ"},
        {19, "BE57J"}, {20, "BE60J"},  {21, "B99J"}, {25, "PS1J"},  {26, "PS2J"},   {27, "PS3J"},
        {28, "PS4J"},  {29, "FT3"},    {30, "DR6"},
    };
    // The numbers run from 1001 to 5003 and so enclose the electrical ones from 3001 to 3033. A
    // range test therefore cannot tell the discipline of a form; only membership in a list can.
    static const std::vector<ReportForm> lifting = {
        {1001, "L4"},     {1002, "LT4"},    {1003, "L3"},    {1004, "L2J"},  {1006, "L55J"},
        {1007, "L54AJR"}, {1008, "LE54JI"}, {1009, "LE55J"}, {1010, "LE4J"}, {1011, "L5J"},
        {1012, "LTE5J"},  {1013, "LE54J"},  {1014, "LE3J"},  {1015, "LE3"},  {1016, "LE4"},
        {1300, "LSE1"},   {5001, "L20J"},   {5002, "L30A"},  {5003, "L30B"},
    };
    static const std::vector<ReportForm> electrical = {
        {3001, "M1J"},   {3002, "EL1"},    {3003, "D4J"},   {3004, "EL2"},    {3005, "D6BCJ"},
        {3006, "D13J"},  {3007, "D6BCJL"}, {3009, "IEE"},   {3010, "D5J"},    {3011, "D8J"},
        {3012, "PAT1"},  {3020, "PUWER"},  {3021, "DE13J"}, {3022, "DE6BCJ"}, {3023, "DE6BCJL"},
        {3024, "DE8J"},  {3025, "DE4BJ1"}, {3026, "D4BJ"},  {3027, "ER1"},    {3028, "IEE"},
        {3029, "D4BJ1"}, {3030, "EO1"},    {3031, "EO2"},   {3032, "EO3"},    {3033, "EO1"},
    };
    static const std::vector<ReportForm> ventilation = {
        {4001, "OHS5"},
        {4002, "LEV1"},
        {4003, "LEV2"},
        {6002, "Unsup"},
    };
    static const std::vector<ReportForm> press = {
        {300, "PRESS"},
        {301, "PRESS1"},
        {302, "PRESS2"},
        {310, "PRESSNI"},
    };
    // By this point all five lists exist, since the first call builds each of them whatever
    // discipline it asks for.
    switch (d) {
    case Discipline::Pressure:
        return pressure;
    case Discipline::Lifting:
        return lifting;
    case Discipline::Electrical:
        return electrical;
    case Discipline::Ventilation:
        return ventilation;
    case Discipline::PowerPress:
        return press;
    }
    // An unlisted discipline gets the pressure forms, so the caller still receives a list that is
    // not empty.
    return pressure;
}

// The first three lists have ten entries, ventilation eight and press six. An index of 7 fits
// ventilation but not press, where taking it modulo the size gives 1, "Hydraulic Press 100t".
const QStringList& DemoContent::itemDescriptions(Discipline d) {
    static const QStringList pressure = {
        "Air Receiver 500 litre",
        "Steam Boiler (Shell Type)",
        "Calorifier",
        "Autoclave",
        "Compressed Air System",
        "Steam Header and Pipework",
        "Pressure Cooker Vessel",
        "Refrigeration Plant",
        "Hot Water Boiler",
        "Air Compressor and Receiver",
    };
    static const QStringList lifting = {
        "Electric Chain Hoist 1 tonne",
        "Overhead Travelling Crane 5t",
        "Fork Lift Truck",
        "Passenger Lift",
        "Goods Lift",
        "Mobile Elevating Work Platform",
        "Vehicle Tail Lift",
        "Pallet Truck",
        "Jib Crane 500kg",
        "Lifting Beam",
    };
    static const QStringList electrical = {
        "Main Distribution Board", "Sub Distribution Board DB2", "Lighting Circuits",
        "Emergency Lighting",      "Portable Appliances",        "Machine Control Panel",
        "Fire Alarm Panel",        "Socket Outlet Circuits",     "Three Phase Supply",
        "Earthing Arrangements",
    };
    static const QStringList ventilation = {
        "Extraction Booth",    "Welding Fume Extraction",
        "Spray Booth",         "Dust Collector",
        "Fume Cupboard",       "Wood Dust Extraction",
        "Grinding Extraction", "Solvent Vapour Extraction",
    };
    static const QStringList press = {
        "Mechanical Power Press 60t", "Hydraulic Press 100t", "Press Brake", "Guillotine",
        "Eccentric Press 30t",        "Pneumatic Press",
    };
    switch (d) {
    case Discipline::Pressure:
        return pressure;
    case Discipline::Lifting:
        return lifting;
    case Discipline::Electrical:
        return electrical;
    case Discipline::Ventilation:
        return ventilation;
    case Discipline::PowerPress:
        return press;
    }
    return pressure;
}

// Each list ends with "Unknown", which is ordinary text and not an empty value, so it is picked
// like a real name. With an even spread over the six pressure entries, one item in six has no
// known maker. The lists have between five and seven entries.
const QStringList& DemoContent::manufacturers(Discipline d) {
    static const QStringList pressure = {"Hamworthy",  "Atlas Copco", "Cochran",
                                         "Hydrotherm", "Boulter",     "Unknown"};
    static const QStringList lifting = {"Demag", "Yale",  "Toyota", "Linde",
                                        "Otis",  "Genie", "Unknown"};
    static const QStringList electrical = {"Schneider", "MK Electric", "Hager",
                                           "Crabtree",  "Wylex",       "Unknown"};
    static const QStringList ventilation = {"Nederman", "Donaldson", "Fumex", "Airbench",
                                            "Unknown"};
    static const QStringList press = {"Bruderer", "Schuler", "Amada", "Edwards Pearson", "Unknown"};
    switch (d) {
    case Discipline::Pressure:
        return pressure;
    case Discipline::Lifting:
        return lifting;
    case Discipline::Electrical:
        return electrical;
    case Discipline::Ventilation:
        return ventilation;
    case Discipline::PowerPress:
        return press;
    }
    return pressure;
}

// Long texts are written as neighbouring literals that the compiler joins, so the space at the end
// of a piece is needed and the comma alone ends an entry. A lost comma would silently merge two
// texts and shorten the list.
const QStringList& DemoContent::examinationTexts(Discipline d) {
    static const QStringList pressure = {
        "External examination of the vessel shell, ends and fittings. Safety valve lifted "
        "and reseated at the set pressure.",
        "Internal and external examination. Shell plates, welds and manway examined; "
        "pressure gauge compared against test gauge.",
        "Examination of the system in accordance with the written scheme of examination.",
    };
    static const QStringList lifting = {
        "Thorough examination of the load bearing parts, hook, chain and brake. Function "
        "tested without load.",
        "Thorough examination including structure, ropes, limits and controls. Load test "
        "not required.",
        "Thorough examination of forks, chains, mast and carriage.",
    };
    static const QStringList electrical = {
        "Periodic inspection and testing of the fixed installation. Sample of circuits "
        "tested at 25%.",
        "Visual inspection and test of portable appliances presented.",
        "Inspection of the distribution equipment and protective devices.",
    };
    // Two entries here and two for presses, against three for the other disciplines.
    static const QStringList ventilation = {
        "Thorough examination and test of the local exhaust ventilation system. Capture "
        "velocities measured at each hood.",
        "Static pressures measured at the fan inlet and each branch; filter condition noted.",
    };
    static const QStringList press = {
        "Thorough examination of the press and its guards. Interlocks and brake tested.",
        "Examination of the guarding arrangements and the stopping performance.",
    };
    switch (d) {
    case Discipline::Pressure:
        return pressure;
    case Discipline::Lifting:
        return lifting;
    case Discipline::Electrical:
        return electrical;
    case Discipline::Ventilation:
        return ventilation;
    case Discipline::PowerPress:
        return press;
    }
    return pressure;
}

// Severity chooses the kind of text and discipline the subject. For Lifting, severity 2 gives the
// general observations, 3 gives liftingT with defects to be put right within a stated time, and 4
// gives liftingI with defects that call for action at once. Values outside 1 to 4 are not
// rejected: 0 or less acts like 2, and 5 or more like 4.
const QStringList& DemoContent::defects(Discipline d, int severity) {
    // Worded without reference to a kind of plant, because these serve every discipline.
    static const QStringList obs = {
        "Paintwork deteriorating; recommend repainting at next shutdown.",
        "Identification plate illegible; recommend renewal.",
        "Minor surface corrosion noted; monitor at next examination.",
        "Records of maintenance should be kept on site.",
    };
    // Each text in the lists ending in T names its own period, such as 28 days. A due date stored
    // beside it would have to be made to agree, as nothing here returns the period as a number.
    static const QStringList pressureT = {
        "Safety valve weeping; overhaul within 1 month.",
        "Pressure gauge reading inaccurate; replace within 28 days.",
        "Drain valve seized; free or replace within 2 months.",
    };
    static const QStringList pressureI = {
        "Safety valve failed to lift at set pressure. Do not use until repaired.",
        "Severe corrosion of the shell at the base. Remove from service immediately.",
    };
    static const QStringList liftingT = {
        "Hook safety catch damaged; replace within 1 month.",
        "Chain worn at load sheave; renew within 3 months.",
        "Upper limit switch sluggish; adjust within 14 days.",
    };
    static const QStringList liftingI = {
        "Brake fails to hold the load. Do not use until repaired.",
        "Wire rope has broken wires in excess of the discard criteria. Immediate repair.",
    };
    static const QStringList electricalT = {
        "No RCD protection to socket outlets in the workshop; install within 3 months.",
        "Insulation resistance low on circuit 4; investigate within 1 month.",
    };
    static const QStringList electricalI = {
        "Exposed live conductors at DB2. Isolate immediately.",
        "Earth continuity failed on the machine frame. Do not use.",
    };
    static const QStringList ventilationT = {
        "Capture velocity below design at hood 3; rebalance within 1 month.",
        "Filter loading high; replace filters within 28 days.",
    };
    // A single entry, as for presses: every index modulo the size is 0, so all such defects read
    // the same. No list here is empty, which keeps that modulo from dividing by zero.
    static const QStringList ventilationI = {
        "Fan not running; system ineffective. Stop the process until repaired.",
    };
    static const QStringList pressT = {
        "Guard interlock slow to operate; adjust within 7 days.",
        "Stopping performance marginal; service the brake within 14 days.",
    };
    static const QStringList pressI = {
        "Interlock guard can be opened during the stroke. Do not use.",
    };
    // Decided before the switch, so the discipline has no influence on observations.
    if (severity <= 2)
        return obs;
    // After the return above only 3 and higher are left, so false here means exactly 3.
    const bool immediate = severity >= 4;
    switch (d) {
    case Discipline::Pressure:
        return immediate ? pressureI : pressureT;
    case Discipline::Lifting:
        return immediate ? liftingI : liftingT;
    case Discipline::Electrical:
        return immediate ? electricalI : electricalT;
    case Discipline::Ventilation:
        return immediate ? ventilationI : ventilationT;
    case Discipline::PowerPress:
        return immediate ? pressI : pressT;
    }
    // The fallback is the general list, as its texts suit an unknown discipline, where the other
    // functions fall back to pressure.
    return obs;
}

// The interval in months between thorough examinations, varied by a number such as a running
// index. The values are written out here and not read from plantCodes(), so changing a frequency
// there has no effect on this function.
int DemoContent::thoroughMonths(Discipline d, int variant) {
    switch (d) {
    case Discipline::Pressure:
        // Even variants give 14 and odd ones 26. A negative odd variant also gives 26, because its
        // remainder is -1 and so not zero.
        return variant % 2 ? 26 : 14;
    case Discipline::Lifting:
        // Here the odd variant has the shorter interval: 0 gives 12 and 1 gives 6.
        return variant % 2 ? 6 : 12;
    case Discipline::Electrical:
        // One variant in three gets the long interval: 0 and 3 give 36, while 1, 2, 4 and 5 give
        // 12.
        return variant % 3 == 0 ? 36 : 12;
    case Discipline::Ventilation:
        // The variant is ignored here and for presses, so all their items share one interval.
        return 14;
    case Discipline::PowerPress:
        return 12;
    }
    return 12;
}

// Loose lifting gear, kept apart from the lifting list in itemDescriptions(), so neither list
// offers the other's entries. The load or size is part of the text and not available as a number.
const QStringList& DemoContent::tackleDescriptions() {
    static const QStringList v = {
        "Single leg chain sling 2t",
        "Webbing sling 1t x 2m",
        "Shackle 3.25t",
        "Eyebolt M16",
        "Lifting clamp 1t",
        "Two leg chain sling 3.15t",
        "Round sling 2t x 3m",
        "Spreader beam 5t",
        "Plate clamp 500kg",
    };
    return v;
}

// The first column is unique and identifies a row. The minor code does not: "BOOTH" stands under
// both LEV and SPRAY, and "MECHANICAL" under PRESS and GUILLOT. Frequencies are text because the
// leading zeros count: "000024" turned into a number and back would become "24". Row 211 is the
// one with the short text "6", and also the only one ending in "0". The last two rows have
// discipline texts that disciplineName() never returns, so a selection by discipline leaves 601
// and 602 out.
const std::vector<PlantCode>& DemoContent::plantCodes() {
    // Several rows share a discipline and major code, as the asset system's table does; one row
    // carries a short statutory-frequency text that the asset form must reject.
    static const std::vector<PlantCode> v = {
        {"101", "Pressure Item", "AIR", "RECEIVER", "000024", "12", 1, "1"},
        {"102", "Pressure Item", "AIR", "COMPRESSOR", "000024", "12", 1, "1"},
        {"103", "Pressure Item", "AIR", "DRYER", "000024", "12", 0, "1"},
        {"104", "Pressure Item", "STEAM", "BOILER SHELL", "006014", "12", 1, "1"},
        {"105", "Pressure Item", "STEAM", "CALORIFIER", "000026", "12", 1, "1"},
        {"106", "Pressure Item", "STEAM", "PIPEWORK", "000026", "24", 1, "1"},
        {"107", "Pressure Item", "REFRIG", "SYSTEM", "000026", "12", 1, "1"},
        {"108", "Pressure Item", "AUTOCLAVE", "VESSEL", "000014", "12", 1, "1"},
        {"201", "Machinery Item", "CRANE", "OVERHEAD", "000012", "12", 0, "1"},
        {"202", "Machinery Item", "CRANE", "JIB", "000012", "12", 0, "1"},
        {"203", "Machinery Item", "HOIST", "CHAIN", "000012", "6", 0, "1"},
        {"204", "Machinery Item", "HOIST", "ROPE", "000012", "6", 0, "1"},
        {"205", "Machinery Item", "FLT", "COUNTERBALANCE", "000012", "12", 0, "1"},
        {"206", "Machinery Item", "FLT", "REACH", "000012", "12", 0, "1"},
        {"207", "Machinery Item", "LIFT", "PASSENGER", "000006", "6", 0, "1"},
        {"208", "Machinery Item", "LIFT", "GOODS", "000012", "6", 0, "1"},
        {"209", "Machinery Item", "MEWP", "SCISSOR", "000006", "6", 0, "1"},
        {"210", "Machinery Item", "TACKLE", "SLINGS", "000006", "6", 0, "1"},
        {"211", "Machinery Item", "TACKLE", "SHACKLES", "6", "6", 0, "0"},
        {"301", "Electrical Item", "INSTALL", "FIXED", "000060", "36", 0, "1"},
        {"302", "Electrical Item", "INSTALL", "INDUSTRIAL", "000036", "12", 0, "1"},
        {"303", "Electrical Item", "PAT", "PORTABLE", "000012", "12", 0, "1"},
        {"304", "Electrical Item", "EMERG", "LIGHTING", "000012", "12", 0, "1"},
        {"305", "Electrical Item", "DB", "DISTRIBUTION", "000036", "12", 0, "1"},
        {"401", "LEV Item", "LEV", "BOOTH", "000014", "12", 1, "1"},
        {"402", "LEV Item", "LEV", "DUST", "000014", "12", 1, "1"},
        {"403", "LEV Item", "LEV", "FUME", "000014", "12", 1, "1"},
        {"404", "LEV Item", "SPRAY", "BOOTH", "000014", "12", 1, "1"},
        {"501", "Power Press Item", "PRESS", "MECHANICAL", "003012", "12", 1, "1"},
        {"502", "Power Press Item", "PRESS", "HYDRAULIC", "003012", "12", 1, "1"},
        {"503", "Power Press Item", "PRESS", "BRAKE", "003012", "12", 1, "1"},
        {"504", "Power Press Item", "GUILLOT", "MECHANICAL", "003012", "12", 1, "1"},
        {"601", "Consultancy Item", "SURVEY", "SITE", "000000", "0", 0, "1"},
        {"602", "Cons Pressure Item", "WSE", "WRITTEN SCHEME", "000000", "0", 1, "1"},
    };
    return v;
}

} // namespace qd::server
