#pragma once
// The office notification preferences: which office events may be pushed
// to the user and the quiet hours. The form loads the push document with a
// GET of "push" and saves the edited "prefs" whole with a POST of "push";
// the answer of a save is the new document. Edits live only in the loaded
// document: closing the form drops them, a failed save keeps them on screen.
// Keys of "prefs" the form does not know travel back unchanged.
//
// Children for widget tests: "office-push-close", "office-push-message",
// "office-push-blocked", "office-push-enable", "office-push-type-<type>"
// (property "hint": whether it carries the off hint), "office-push-quiet",
// "office-push-from", "office-push-to", "office-push-save".

#include "orvane_sales_design_tv/office/office_json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace orvane_sales_design_tv {

class AiOfficeV2View;

class V3PushBody : public QWidget {
public:
    explicit V3PushBody(AiOfficeV2View &view, QWidget *parent = nullptr);

    const std::optional<Json> &document() const { return document_; }
    const QString &message() const { return message_; }
    bool busy() const { return busy_; }

    QCoro::Task<void> _load();
    QCoro::Task<void> _save();

private:
    void build();
    void refit();
    Json *prefs();

    QPointer<AiOfficeV2View> view_;
    std::optional<Json> document_;
    QString message_;
    bool busy_ = false;
    QVBoxLayout *column_ = nullptr;
    QWidget *scroll_ = nullptr;
};

} // namespace orvane_sales_design_tv
