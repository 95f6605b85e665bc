#pragma once
// Typed access to every setting of the client, with all defaults in one place.
//
// Settings is a thin view over a SettingsStore: it holds no copies, every getter reads the store
// and every setter writes it at once (atomically). Getters never throw: a missing value, a missing
// key or a value of another stored type (only possible after an outside edit) gives the default.
// Setters return false when the change could not be saved.
//
// Key paths: the main key "\Software\KVD\Q-docket" and its subkeys "Due", "Connection", "Filter"
// and the grid-layout subkeys (kTodayLayout, ...).

#include "platform/SettingsStore.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>

namespace qd::platform {

class SecretStore;

class Settings {
public:
    /// Subkey names below the main key.
    static constexpr const char* kDueKey = "Due";
    static constexpr const char* kConnectionKey = "Connection";
    static constexpr const char* kFilterKey = "Filter";
    /// Grid-layout subkeys of the lists.
    static constexpr const char* kTodayLayout = "Today3";
    static constexpr const char* kSearchLayout = "SearchGrid2a";
    static constexpr const char* kHistoryLayout = "HistoryGrid2a";
    static constexpr const char* kOverduesLayout = "Overdues2a";
    static constexpr const char* kNotAvailLayout = "NotAvail2a";
    static constexpr const char* kAlertsLayout = "Alerts2a";
    static constexpr const char* kMonthLayout = "Month2a";
    static constexpr const char* kDayLayout = "Day2a";
    static constexpr const char* kDueGraphLayout = "DueGraph2a";
    static constexpr const char* kLocationLayout = "ELocationV2";
    static constexpr const char* kAssetLayout = "EAssetV2";
    static constexpr const char* kAssetSearchLayout = "ESearchV2";

    /// Default window placement, used when none is saved or the saved one is refused.
    static constexpr int kDefaultWidth = 750;
    static constexpr int kDefaultHeight = 550;
    static constexpr int kDefaultLeft = 10;
    static constexpr int kDefaultTop = 10;

    /// How a setting is stored: boolean (0/1, read as "not 0"), flag (on only when 1), integer,
    /// float (8-byte double), text.
    enum class Kind { Boolean, Flag, Integer, Float, Text };

    /// One entry of the table of settings that have a default.
    struct Definition {
        QString key;  ///< "" for the main key, else the subkey name ("Due")
        QString name; ///< value name as written ("AutoClense")
        Kind kind;
        QVariant defaultValue; ///< bool, int, double or QString
    };
    /// Every setting with a fixed default, in the order of the settings table. Settings without a
    /// default (placement, account values, proxy values, filter) are not listed.
    static const QList<Definition>& definitions();

    /// A view over the shared stores (SettingsStore::shared(), SecretStore::shared(); the secret
    /// store is only made when the proxy password is first used).
    Settings();
    /// A view over store; the store must outlive this object. secrets is used for the proxy
    /// password (may be null: the password accessors then report failure / nullopt).
    explicit Settings(SettingsStore& store, SecretStore* secrets = nullptr);

    SettingsStore& store() const { return m_store; }
    /// True when the main key exists (a first start has none).
    bool mainKeyExists() const;
    /// True when the value exists in the subkey ("" = main key), whatever its type; for readers
    /// that take a value "only when it exists".
    bool hasValue(const QString& subkey, const QString& name) const;
    /// Generic read of a table entry by value name and key ("" = main key), default when absent.
    QVariant value(const QString& key, const QString& name) const;

    // --- Window placement (written by the main window when it closes) -----------------------
    std::optional<int> screenWidth() const;
    std::optional<int> screenHeight() const;
    std::optional<int> screenLeft() const;
    std::optional<int> screenTop() const;
    /// The saved placement when at least one of the four values exists (each absent one counts
    /// as 0); nullopt when none exists. Whether it fits the desktop is for the caller to decide.
    std::optional<QRect> savedPlacement() const;
    /// Writes "ScreenWidth", "ScreenHeight", "ScreenLeft", "ScreenTop" (main key created).
    bool setWindowPlacement(const QRect& geometry);
    /// "ScreenMaximized": whether the window was maximised when it closed (false when absent).
    /// The placement values then hold the size it returns to when no longer maximised.
    bool screenMaximized() const;
    bool setScreenMaximized(bool maximized);

    // --- User reference column titles (index 1..5) ------------------------------------------
    /// The stored title, or the list default "User Ref", "User Ref 2" ... "User Ref 5".
    QString userRefTitle(int index) const;
    /// userRefTitle(1) ... userRefTitle(5): the captions of the lists' user reference columns.
    QStringList userRefTitles() const;
    /// The stored title, nullopt when the value does not exist.
    std::optional<QString> storedUserRefTitle(int index) const;
    bool setUserRefTitle(int index, const QString& title);
    /// Defaults of the lists' captions: "User Ref", "User Ref 2" ... "User Ref 5".
    static QString defaultUserRefTitle(int index);
    /// Defaults of the configuration dialog's fields: "User Ref", "User Ref2" ... "User Ref5".
    static QString dialogDefaultUserRefTitle(int index);

    // --- Main key, booleans --------------------------------------------------------------------
    bool gridStyle() const;            ///< default false
    bool autoClense() const;           ///< default true
    bool upgradeCheckRequired() const; ///< default true
    bool hideUpgradeConfigure() const; ///< default false; the client never writes it
    bool includeThor() const;          ///< default true
    bool includeWork() const;          ///< default true
    bool includePlan() const;          ///< default false
    bool searchTackle() const;         ///< default false
    bool currentReports() const;       ///< default true
    bool setGridStyle(bool on);
    bool setAutoClense(bool on);
    bool setUpgradeCheckRequired(bool on);
    bool setIncludeThor(bool on);
    bool setIncludeWork(bool on);
    bool setIncludePlan(bool on);
    bool setSearchTackle(bool on);
    bool setCurrentReports(bool on);

    // --- Main key, flags (on only when the stored integer is 1; written as 1 or 0) -------------
    bool batchDuplexPadding() const;      ///< default off
    bool localMapiSend() const;           ///< default off
    bool includeCommentOnExtract() const; ///< default off
    bool identDisplay() const;            ///< default off
    bool emailPdf() const;                ///< default off
    bool setBatchDuplexPadding(bool on);
    bool setLocalMapiSend(bool on);
    bool setIncludeCommentOnExtract(bool on);
    bool setIdentDisplay(bool on);
    bool setEmailPdf(bool on);

    // --- Main key, numbers -------------------------------------------------------------------
    int emailType() const;        ///< 0 excel, 1 csv, 2 html (default 2); stored as is
    double printScale() const;    ///< default 1.3
    int resultLimit() const;      ///< rows per list query, 0 = no limit; default 5000
    int timeOut() const;          ///< server time-out in seconds; default 60
    int slack() const;            ///< overdue slack in days; default 0
    int todayDays() const;        ///< recent list day choice 0..4; default 2
    int todayReceiveType() const; ///< 0 reports, 1 items; default 0
    int repairLevel() const;      ///< least severity in the actions tab; default 3
    bool setEmailType(int type);
    bool setPrintScale(double scale);
    bool setResultLimit(int limit);
    bool setTimeOut(int seconds);
    bool setSlack(int days);
    bool setTodayDays(int choice);
    bool setTodayReceiveType(int type);
    bool setRepairLevel(int level);

    // --- Login values ----------------------------------------------------------------------
    /// "Use secure connection" as the login screen starts: the stored "UseSSL" when it exists;
    /// true when the main key exists without it; false when there is no main key.
    bool useSsl() const;
    std::optional<bool> storedUseSsl() const;
    std::optional<QString> accountName() const;
    std::optional<int> accountCode() const;
    std::optional<bool> emailConfig() const;
    std::optional<QString> styleName() const;
    bool setUseSsl(bool on);
    bool setAccountName(const QString& name);
    bool setAccountCode(int userId);
    bool setEmailConfig(bool on);
    bool setStyleName(const QString& brand);

    // --- Subkey "Due": the graph's choices ----------------------------------------------------
    bool dueThorough() const;  ///< "Thorough", default true
    bool dueNextExam() const;  ///< "NextExam", default true
    bool dueNextPlan() const;  ///< "NextPlan", default true
    bool dueHistorics() const; ///< "Historics", default false
    bool dueIgnored() const;   ///< "Ignored", default false
    bool setDueThorough(bool on);
    bool setDueNextExam(bool on);
    bool setDueNextPlan(bool on);
    bool setDueHistorics(bool on);
    bool setDueIgnored(bool on);

    // --- Subkey "Connection": manual proxy ----------------------------------------------------
    /// "ManualProxy" (host:port); nullopt when absent.
    std::optional<QString> manualProxy() const;
    std::optional<QString> proxyUsername() const;
    /// An empty text deletes the value (and a missing value is no error).
    bool setManualProxy(const QString& hostPort);
    bool setProxyUsername(const QString& user);
    /// The proxy password, read through the SecretStore; a clear-text value found under
    /// "\Connection\ProxyPassword" (older installations) is returned and moved into the secret
    /// store at once. nullopt when there is none or no SecretStore was given.
    std::optional<QString> proxyPassword() const;
    /// Stores the password protected; an empty text deletes it. Also removes any clear-text
    /// value. False without a SecretStore or when the secret could not be stored.
    bool setProxyPassword(const QString& password);

    // --- Subkey "Filter": the saved data filter ----------------------------------------------
    struct SavedFilter {
        std::optional<bool> enabled;                      ///< "Enabled"
        std::optional<int> orFilter;                      ///< "OrFilter" (1 = or)
        std::optional<int> reportTypes;                   ///< "ReportTypes"
        std::array<std::optional<int>, 4> searchField;    ///< "SearchField1".."4"
        std::array<std::optional<int>, 4> searchRule;     ///< "SearchRule1".."4"
        std::array<std::optional<QString>, 4> searchData; ///< "SearchData1".."4"
    };
    /// The stored filter values; each is nullopt when absent (the reader decides its default).
    SavedFilter savedFilter() const;
    /// Writes every value that is set (creates the subkey); absent ones are left alone.
    bool setSavedFilter(const SavedFilter& filter);

    // --- Grid layouts -----------------------------------------------------------------------
    /// True when the layout subkey exists below the main key.
    bool hasGridLayout(const QString& subkey) const;
    /// The layout bytes stored as Binary "Layout" in the subkey; nullopt when absent.
    std::optional<QByteArray> gridLayout(const QString& subkey) const;
    bool setGridLayout(const QString& subkey, const QByteArray& layout);

private:
    SecretStore* secrets() const;

    SettingsStore& m_store;
    SecretStore* m_secrets;
    bool m_sharedSecrets = false;
};

} // namespace qd::platform
