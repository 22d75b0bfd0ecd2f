#pragma once
// The entry to the live office: the page "screen:office", without a header
// of the app's own (the office draws its controls). It hands the office view
// a fresh OfficeV3Source, the interface language in the server's form and a
// host with the back-office address, the chat with a person (at the right
// edge of the window) and the way back when its navigator can pop.
//
// The view is built when the page first shows, and again under a new key
// ("office-" + language) when the language changes. Its active flag follows
// the page area: false while this page is kept but another one is shown.
// Before it builds the view it gives the office the reception's persona.

#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"
#include "orvane_sales_design_tv/office/office_v3.h"

#include "framework/clock.h"

#include <QPointer>
#include <QWidget>

namespace zelto {

class OfficeScreen : public QWidget {
    Q_OBJECT
public:
    // The person's chat is this wide, or as wide as a window narrower than 720.
    static constexpr int kPersonChatWidth = 460;
    static constexpr int kPersonChatFullFrom = 720;
    // It slides in from the right edge in this time.
    static constexpr framework::Duration kPersonChatSlide{200};
    static int personChatWidth(int windowWidth);
    // The agent the office's first reception attendant stands for: its look
    // key (also the seed of its character) and the name shown for it.
    static const orvane_sales_design_tv::OV3Persona &receptionPersona();

    explicit OfficeScreen(QWidget *parent = nullptr);

    // The office view (nullptr before the page first shows).
    orvane_sales_design_tv::AiOfficeV2View *view() const { return view_; }
    // The back office's base address as the office gets it (no trailing "/").
    static QString baseUrl();
    // Whether the page is the one shown (or outside the page area).
    bool pageActive() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void updateActive();
    // Opens the direct conversation with `userId` and shows it beside the
    // office while the office is still shown; finishes when it is closed (at
    // once when it could not open).
    static QCoro::Task<void> personChat(QPointer<OfficeScreen> screen, qint64 userId);

    QPointer<orvane_sales_design_tv::AiOfficeV2View> view_;
};

} // namespace zelto
