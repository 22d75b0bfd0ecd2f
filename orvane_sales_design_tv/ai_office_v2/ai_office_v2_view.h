#pragma once
// The live office view in its first form: it asks its source for the office
// state and shows the reply, the no-access state when the failure's text
// contains "403", or another failure with a retry. The people the reply
// lists can be talked to through the host; the host's back action, when
// given, is a control of the view. While not active the view would pause its
// frame clock; this form draws no frames, so it only keeps the flag.
//
// Children for widget tests: "office-status" (the text of the loading,
// no-access and failure states), "office-retry", "office-reply",
// "office-back", "office-person-" + a user id.

#include "orvane_sales_design_tv/source/office_data_source.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orvane_sales_design_tv {

class AiOfficeV2View : public QWidget {
    Q_OBJECT
public:
    // The call the view starts with.
    static inline const QString kStateCall = QStringLiteral("state");

    // `lang` is the language of the office's texts and calls ("jp" for
    // Japanese; "ja" is taken as "jp"); `v3` is shown in the performance
    // line only; `active` is whether the hosting page is the visible one.
    AiOfficeV2View(std::shared_ptr<OfficeDataSource> source, QString lang, SdtvHost host, bool v3, bool active,
                   QWidget *parent = nullptr);

    OfficeDataSource *source() const { return source_.get(); }
    const QString &lang() const { return lang_; }
    const SdtvHost &host() const { return host_; }
    bool v3() const { return v3_; }
    bool active() const { return active_; }
    void setActive(bool active) { active_ = active; }

    // What the view shows: "loading", "reply", "no-access" or "error".
    const QString &state() const { return state_; }
    // Asks the source again.
    void reload();

private:
    QCoro::Task<void> load();
    void showState(const QString &state, const QString &text);
    void showReply(const Json &reply);
    QString text(const char *pt, const char *ja, const char *en) const;

    std::shared_ptr<OfficeDataSource> source_;
    QString lang_;
    SdtvHost host_;
    bool v3_ = true;
    bool active_ = true;
    int loads_ = 0;
    QString state_;
    QLabel *status_ = nullptr;
    QPushButton *retry_ = nullptr;
    QWidget *people_ = nullptr;
    QVBoxLayout *peopleLayout_ = nullptr;
    QLabel *reply_ = nullptr;
    QWidget *replyArea_ = nullptr;
};

} // namespace orvane_sales_design_tv
