/*
 * Turns keys, rooms and factory processes into the words the office shows. The access copy is kept
 * apart in copy_, so that it can be laid over texts_ again when a layout copy replaces that table.
 * Lookups read texts_ alone; names of departments, products, games and stations come from the
 * records first and fall back to a table text, the key or the name passed in.
 */
#include "orvane_sales_design_tv/ai_office_v2/office_texts.h"

#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/office_world.h"

#include <optional>

namespace orvane_sales_design_tv {

namespace {

// The entry `key` of a record in its text form, or none when the record is
// not a map or lacks the entry.
std::optional<QString> entryText(const Json &record, const char *key) {
    if (!record.is_object())
        return std::nullopt;
    const auto it = record.find(key);
    // A null entry counts as missing, so callers go on to their next fallback.
    if (it == record.end() || it->is_null())
        return std::nullopt;
    return jsonText(*it);
}

std::optional<QString> entryText(const std::optional<Json> &record, const char *key) {
    if (!record)
        return std::nullopt;
    return entryText(*record, key);
}

// The first of the entries that a record has, in its text form.
std::optional<QString> firstEntryText(const std::optional<Json> &record, std::initializer_list<const char *> keys) {
    // The test is on the optional, not on its text: an entry holding an empty string still ends
    // the search.
    for (const char *key : keys)
        if (auto text = entryText(record, key))
            return text;
    return std::nullopt;
}

// Guarantees an object, because it.key() in the overlay loops throws on arrays and plain values.
Json asMap(const Json &v) { return v.is_object() ? v : Json::object(); }

} // namespace

OfficeTexts::OfficeTexts(QString lang) : lang_(callLang(lang)) {}

QString OfficeTexts::callLang(const QString &lang) {
    return lang == QLatin1String("ja") ? QStringLiteral("jp") : lang;
}

void OfficeTexts::applyAccessCopy(const Json &copy) {
    copy_ = asMap(copy);
    // Keys that only an earlier access copy had stay in texts_ until the next layout copy rebuilds
    // it.
    for (auto it = copy_.begin(); it != copy_.end(); ++it)
        texts_[it.key()] = it.value();
}

void OfficeTexts::applyLayoutCopy(const Json &copy) {
    texts_ = asMap(copy);
    for (auto it = copy_.begin(); it != copy_.end(); ++it)
        texts_[it.key()] = it.value();
}

QString OfficeTexts::tr(const QString &key, const OfficeParams &params) const {
    QString text = key;
    const auto it = texts_.find(key.toStdString());
    if (it != texts_.end())
        text = jsonText(*it);
    // Replacements run one after another on the same string, so a value may hold a later
    // placeholder: with a = "{b}" and b = "x", "{a}" ends as "x".
    for (const auto &[name, value] : params)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

QString OfficeTexts::roomName(const ORoom &room, const OSim *sim, bool v3) const {
    const QString &key = room.key;
    if (key.startsWith(QLatin1String("dept:"))) {
        bool ok = false;
        const qint64 id = key.mid(5).toLongLong(&ok);
        if (ok && sim) {
            const auto list = sim->live.find("departments");
            // The call language is turned back for the record's field: "jp" reads name_ja, "en"
            // reads name_en.
            const std::string nameKey = "name_" + (lang_ == QLatin1String("jp") ? std::string("ja") : lang_.toStdString());
            if (list != sim->live.end() && list->is_array())
                for (const Json &dept : *list) {
                    if (!dept.is_object())
                        continue;
                    const auto did = dept.find("id");
                    if (did == dept.end() || !did->is_number() || did->get<double>() != static_cast<double>(id))
                        continue;
                    // A department with neither name does not end the loop; the general department
                    // text follows.
                    if (auto name = entryText(dept, nameKey.c_str()))
                        return *name;
                    if (auto name = entryText(dept, "name_pt"))
                        return *name;
                }
        }
        return tr(QStringLiteral("room_department"));
    }
    if (key.startsWith(QLatin1String("dxc:")))
        return tr(QStringLiteral("room_clients"));
    if (key.startsWith(QLatin1String("saas:")))
        return entryText(room.product, "name").value_or(key);
    if (key.startsWith(QLatin1String("game:")))
        return entryText(room.game, "name").value_or(key.mid(5));
    // Keys with "fabp:" also start with "f"; with upper at 0 they pass by here and reach their own
    // branch.
    if (room.upper > 0 && key.startsWith(QLatin1Char('f'))) {
        const OfficeParams level{{QStringLiteral("f"), QString::number(room.upper)}};
        return tr(key.endsWith(QLatin1String("lobby")) ? QStringLiteral("ov3_upper_lobby")
                                                       : QStringLiteral("ov3_upper_corridor"),
                  level);
    }
    if (key.startsWith(QLatin1String("fabp:"))) {
        if (!room.station)
            return tr(QStringLiteral("room_fab"));
        return firstEntryText(room.station, {"label", "name", "key"}).value_or(QString());
    }
    if (key == QLatin1String("server") && v3)
        return tr(QStringLiteral("ov3_room_builds"));
    return tr(QStringLiteral("room_") + key);
}

QString OfficeTexts::procName(const QString &name, const OWorld *world) const {
    if (!world)
        return name;
    for (const OFabStation &station : world->fab.stations) {
        // A station without a key gives an empty optional, which differs from any name, even an
        // empty one.
        if (entryText(station.proc, "key") != name)
            continue;
        return firstEntryText(station.proc, {"label", "name"}).value_or(name);
    }
    return name;
}

} // namespace orvane_sales_design_tv
