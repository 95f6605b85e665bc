/*
 * Turns a grid layout into compact JSON and back, and keeps that text as a binary value in the
 * settings store. store() writes what toBytes() yields, and load() hands the bytes it reads to
 * fromBytes(). The reader rejects bytes that are no JSON object or carry another version, but is
 * lenient inside: a missing or mistyped entry is skipped or gets a default, so the rest of the
 * layout is still restored.
 */
#include "platform/grid/GridLayoutState.h"

#include "platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qd::platform {

namespace {

// Written by toBytes() and compared by fromBytes(); raising it makes fromBytes() refuse layouts
// stored with the old number.
constexpr int kFormatVersion = 1;
constexpr int kMaxWidth = 10000;

QString orderName(Qt::SortOrder o) {
    return o == Qt::DescendingOrder ? QStringLiteral("desc") : QStringLiteral("asc");
}

QJsonArray levelsToJson(const QList<GridLayoutState::Level>& levels) {
    QJsonArray a;
    for (const auto& l : levels)
        a.append(QJsonObject{{"field", l.field}, {"order", orderName(l.order)}});
    return a;
}

QList<GridLayoutState::Level> levelsFromJson(const QJsonArray& a) {
    QList<GridLayoutState::Level> out;
    for (const QJsonValue& v : a) {
        // An array element that is no object turns into an empty object here, so it has no field
        // name and is skipped below.
        const QJsonObject o = v.toObject();
        const QString field = o.value("field").toString();
        if (field.isEmpty())
            continue;
        // An order other than the exact text "desc", a missing one included, reads as ascending.
        out.append({field, o.value("order").toString() == QLatin1String("desc")
                               ? Qt::DescendingOrder
                               : Qt::AscendingOrder});
    }
    return out;
}

} // namespace

QByteArray GridLayoutState::toBytes() const {
    QJsonArray cols;
    for (const Column& c : columns)
        cols.append(QJsonObject{{"field", c.field}, {"visible", c.visible}, {"width", c.width}});
    const QJsonObject root{{"version", kFormatVersion},
                           {"columns", cols},
                           {"grouping", levelsToJson(grouping)},
                           {"sorting", levelsToJson(sorting)},
                           {"find", findText}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<GridLayoutState> GridLayoutState::fromBytes(const QByteArray& bytes) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    // A missing or non-numeric version reads as 0 and is rejected as well.
    if (root.value("version").toInt() != kFormatVersion)
        return std::nullopt;
    GridLayoutState s;
    for (const QJsonValue& v : root.value("columns").toArray()) {
        const QJsonObject o = v.toObject();
        Column c;
        c.field = o.value("field").toString();
        if (c.field.isEmpty())
            continue;
        c.visible = o.value("visible").toBool(true);
        // The lower bound is -1, the mark for a width not recorded: -50 becomes -1, 20000 becomes
        // 10000, and a missing width becomes -1.
        c.width = std::clamp(o.value("width").toInt(-1), -1, kMaxWidth);
        s.columns.append(c);
    }
    s.grouping = levelsFromJson(root.value("grouping").toArray());
    s.sorting = levelsFromJson(root.value("sorting").toArray());
    s.findText = root.value("find").toString();
    return s;
}

bool GridLayoutState::store(SettingsStore& settings, const QString& keyPath) const {
    std::optional<SettingsKey> key = settings.openKey(keyPath, true);
    return key && key->writeBinary(QString::fromLatin1(kValueName), toBytes());
}

std::optional<GridLayoutState> GridLayoutState::load(SettingsStore& settings,
                                                     const QString& keyPath) {
    std::optional<SettingsKey> key = settings.openKeyReadOnly(keyPath);
    if (!key)
        return std::nullopt;
    const QString name = QString::fromLatin1(kValueName);
    // Checked before reading, so the bytes of a value of another type are not parsed as a layout.
    if (key->valueType(name) != SettingsValueType::Binary)
        return std::nullopt;
    const std::optional<QByteArray> bytes = key->readBinary(name);
    return bytes ? fromBytes(*bytes) : std::nullopt;
}

} // namespace qd::platform
