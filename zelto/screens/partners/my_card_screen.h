#pragma once
// The signed-in user's own business card: the card record from the card
// service and the card template from the back office, loaded side by side
// (a failing template still draws the card from the record), both faces
// drawn in code, the QR code of the public profile (or of the server's
// vCard), the public profile and PDF links, sharing the vCard, and the NFC
// hand-over where the bridge supports it (never on the desktop). It loads
// once when first shown and once per change of PartnersApi::revision; each
// load is tagged so that only the newest one is applied.
//
// Children for widget tests: "my-card-bar" with "my-card-edit";
// "my-card-faces" with "business-card-front", "business-card-back";
// "my-card-nfc"; "my-card-qr", "my-card-profile", "my-card-pdf",
// "my-card-share", "my-card-hint"; "partners-status-block", "my-card-spinner".
// The QR dialog: "my-card-qr-dialog" with "qr-code" or "my-card-qr-error".

#include "zelto/api/partners_api.h"
#include "zelto/screens/partners/business_card_faces.h"

#include "framework/observable.h"

#include <QObject>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace zelto {

class QAppBar;

// The template's text of `key`: absent, null and "null" give none.
std::optional<QString> cardTemplateText(const Json &map, const char *key);
// The faces' data from the template and the card.
BusinessCardData myCardData(const Json &cardTemplate, const MyCard &card);
// The icon keys of the template's divisions, parallel to their labels.
QStringList myCardDivisionIcons(const Json &cardTemplate);
// What the QR code holds: the trimmed public profile address, else the server's vCard.
QString myCardQrPayload(const MyCard &card);

class MyCardState : public QObject {
    Q_OBJECT
public:
    explicit MyCardState(QObject *parent = nullptr);

    const MyCard &card() const { return card_; }
    const Json &cardTemplate() const { return template_; }
    bool loading() const { return loading_; }
    bool forbidden() const { return forbidden_; }
    const std::optional<QString> &error() const { return error_; }
    bool nfcSupported() const { return nfcSupported_; }
    bool nfcOn() const { return nfcOn_; }
    BusinessCardData data() const { return myCardData(template_, card_); }

    // Loads the card and the template; an older load finishing later is dropped.
    QCoro::Task<void> load();
    // Listens to PartnersApi::revision: one load per change.
    void follow();
    QCoro::Task<void> setNfc(bool on);

signals:
    void changed();

private:
    MyCard card_;
    Json template_ = Json::object();
    bool loading_ = true;
    bool forbidden_ = false;
    std::optional<QString> error_;
    bool nfcSupported_ = false;
    bool nfcOn_ = false;
    quint64 generation_ = 0;
};

class MyCardScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 760;
    explicit MyCardScreen(QWidget *parent = nullptr);
    MyCardState &state() { return *state_; }
    // Writes "my_card.vcf" to the temporary folder and shares the vCard text.
    void share();
    // Opens the QR dialog (not modal in tests: it is returned shown).
    QWidget *showQr();
    // The horizontal margin of the action column at a window width.
    static int actionPadding(int windowWidth);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // F5 reloads, as pulling down does on a phone.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    QWidget *facesArea();
    QWidget *nfcRow();

    MyCardState *state_ = nullptr;
    bool started_ = false;
    QAppBar *bar_ = nullptr;
    QWidget *edit_ = nullptr;
    QVBoxLayout *content_ = nullptr;
    QWidget *body_ = nullptr;
    QVBoxLayout *actionsColumn_ = nullptr;
    bool sideBySide_ = false;
};

} // namespace zelto
