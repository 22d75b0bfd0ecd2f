#pragma once
// What the live office needs from the application that hosts it: a data
// source for the back office's "office" endpoint and a few text preferences,
// and a host object with the back-office address and the ways out of the
// office. The office never reaches the host's HTTP client, preference store
// or navigation in any other way.

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace orvane_sales_design_tv {

using Json = nlohmann::ordered_json;

// The office's data source; the host owns it and keeps it alive as long as
// the view. Any operation may fail. A refused access fails with a text that
// contains "403" (the office tells a refusal from any other failure by that
// substring alone).
class OfficeDataSource {
public:
    virtual ~OfficeDataSource() = default;

    // The decoded answer of `call` in `lang`; the entries of `extra` are added
    // to the query after the call and the language.
    virtual QCoro::Task<Json> get(QString call, QString lang, Json extra = Json::object()) = 0;
    // The decoded answer of posting `body` (as JSON) to `call` in `lang`.
    virtual QCoro::Task<Json> post(QString call, QString lang, Json body) = 0;
    // A stored office preference, or none when the key was never stored.
    virtual QCoro::Task<std::optional<QString>> prefGet(QString key) = 0;
    // Stores an office preference. The office never awaits it and ignores
    // its failure.
    virtual QCoro::Task<void> prefSet(QString key, QString value) = 0;
};

// The office's preference keys.
namespace office_prefs {
inline const QString kCam = QStringLiteral("office.cam");      // "free", "floor" or "room"
inline const QString kFloor = QStringLiteral("office.floor");  // "1" .. "4", "fab", "yard" or "all"
inline const QString kRoom = QStringLiteral("office.room");    // the remembered room's key
// The cache of the last document of a kind ("mapa", "arte"), as JSON text.
inline QString docCache(const QString &kind) { return QStringLiteral("office.v3.") + kind; }
} // namespace office_prefs

// Made by the host for each build of the hosting page; the office only reads it.
struct SdtvHost {
    // The back office's base address without trailing slashes; relative
    // photo and logo paths are joined to it.
    QString base;
    // Opens the direct conversation with the person of that user id beside
    // the office. The office does not wait for it. Empty: no conversation.
    std::function<void(qint64 userId)> openChat;
    // Leaves the office; empty when the hosting page cannot go back.
    std::function<void()> onBack;
};

} // namespace orvane_sales_design_tv
