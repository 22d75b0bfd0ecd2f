#pragma once
// The notification-types screen: one general switch for all rich
// notifications and, under it, a switch per type. The document and its
// changes go through the host's loader and applier, so the screen knows no
// endpoint. One change is applied at a time: every switch is disabled while
// a change is under way, and a refused change puts the switches back.
//
// Children for widget tests: "rich-loading", "rich-error" with "rich-retry",
// the rows "rich-general" and "rich-<type key>" (each a PushSwitchRow).

#include "orvane_push_kit/orvane_push_backend.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace orvane_push_kit {

class OrvaneNotificationTypesScreen : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<Json>(QString lang)>;
    using Applier = std::function<QCoro::Task<Json>(std::optional<bool> general, Json changes, QString lang)>;

    OrvaneNotificationTypesScreen(QString lang, Loader loader, Applier applier, QWidget *parent = nullptr);

    // "ja" for ja* and jp*, "pt" for pt*, else "en": the texts and what both callbacks get.
    QString _lang() const;
    const std::optional<Json> &document() const { return doc_; }
    bool loading() const { return _loading; }
    bool error() const { return _error; }
    bool saving() const { return _saving; }

    QCoro::Task<void> _load();
    // Shows the change at once and applies it; nothing while another runs.
    QCoro::Task<void> _apply(Json changes = Json::object(), std::optional<bool> general = std::nullopt);

private:
    QString _t(const char *pt, const char *ja, const char *en) const;
    void rebuild();
    void _body(const Json &document);

    QString lang_;
    Loader loader_;
    Applier applier_;
    std::optional<Json> doc_;
    bool _loading = true;
    bool _error = false;
    bool _saving = false;
    QLabel *title_ = nullptr;
    QVBoxLayout *body_ = nullptr;
};

} // namespace orvane_push_kit
