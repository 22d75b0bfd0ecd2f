#pragma once
// The live office's texts. The office ships none of its own: every text comes
// from the server's "copy" tables, looked up by key, and a key the tables lack
// shows as the key itself. Also the call language and the display names of
// rooms and factory processes, which are made of those texts and of the
// world's records.

#include "orvane_sales_design_tv/office/office_json.h"

#include <QString>

#include <utility>
#include <vector>

namespace orvane_sales_design_tv {

struct ORoom;
struct OWorld;
class OSim;

// Placeholder values of a text, applied in this order: "{name}" -> value.
using OfficeParams = std::vector<std::pair<QString, QString>>;

class OfficeTexts {
public:
    // `lang` is the view's language ("ja" is taken as "jp").
    explicit OfficeTexts(QString lang = QStringLiteral("pt"));

    // The language passed to every call of the data source: "jp" for "ja",
    // any other code as it stands.
    const QString &lang() const { return lang_; }
    static QString callLang(const QString &lang);

    // After the access call: its copy (a map; anything else counts as empty)
    // becomes the access copy and is laid over the current table.
    void applyAccessCopy(const Json &copy);
    // After the layout call: the table becomes the layout's copy with the
    // access copy laid over it, so the access copy wins key by key.
    void applyLayoutCopy(const Json &copy);

    // The access call's copy and the table the lookup reads.
    const Json &copy() const { return copy_; }
    const Json &texts() const { return texts_; }

    // The text of `key` (the key itself when the table lacks it) with every
    // "{name}" of a parameter replaced by its value. Placeholders without a
    // parameter stay; parameters without a placeholder are ignored. Never fails.
    QString tr(const QString &key, const OfficeParams &params = {}) const;

    // The display name of a room. `sim` gives the departments of the live
    // document (none before the simulation exists); `v3` is whether the
    // view's v3 layer exists.
    QString roomName(const ORoom &room, const OSim *sim, bool v3) const;
    // The display name of a factory process by its key: the label of the
    // world's station for it, else `name` itself.
    QString procName(const QString &name, const OWorld *world) const;

private:
    QString lang_;
    Json copy_ = Json::object();
    Json texts_ = Json::object();
};

} // namespace orvane_sales_design_tv
