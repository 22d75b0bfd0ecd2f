#pragma once
// What the live office needs from the application that hosts it: a data
// source for the office endpoint and the preferences, and a host object with
// the back-office address and the ways out of the office. The office never
// reaches the host's HTTP client itself.

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace orvane_sales_design_tv {

using Json = nlohmann::ordered_json;

// The office's data source. A failure whose text contains "403" means the
// user may not see the office (its no-access state).
class AiScreenSource {
public:
    virtual ~AiScreenSource() = default;

    // The reply map of the call `call` in `lang`, with `extra` query parameters.
    virtual QCoro::Task<Json> get(QString call, QString lang, Json extra = Json::object()) = 0;
    // The reply map of posting `body` to the call `call` in `lang`.
    virtual QCoro::Task<Json> post(QString call, QString lang, Json body) = 0;
    // A stored preference of the office, or none.
    virtual QCoro::Task<std::optional<QString>> prefGet(QString key) = 0;
    virtual QCoro::Task<void> prefSet(QString key, QString value) = 0;
};

struct SdtvHost {
    // The back office's base address, without a trailing "/"; relative image
    // paths are joined to it.
    QString baseUrl;
    // Opens a chat with the person `userId`; finishes when that chat is closed.
    std::function<QCoro::Task<void>(qint64 userId)> openPersonChat;
    // Leaves the office; empty when there is nowhere to go back to.
    std::function<void()> onBack;
};

} // namespace orvane_sales_design_tv
