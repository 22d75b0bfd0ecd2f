/*
 * Builds the screen of the user's own business card, from loading its data to drawing, sharing and
 * showing it as a QR code. MyCardState fetches the card and an optional template, keeps them with
 * the NFC and error state, and emits changed(); MyCardScreen answers by throwing its body away and
 * building a new one from that state. The free functions merge template and card into the data the
 * faces paint, with the template's values preferred. The first showEvent starts loading, and later
 * partner revisions, F5 or the retry button load again. Loads may overlap, so a generation number
 * decides which one may store its result.
 */
#include "zelto/screens/partners/my_card_screen.h"

#include "zelto/core/api.h"
#include "zelto/core/nav.h"
#include "zelto/core/nfc_bridge.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/partners/partner_detail_screen.h"
#include "zelto/screens/partners/partner_detail_state.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/qr_code.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"
#include "platform/preferences.h"
#include "platform/share.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

// Nullopt means the template has nothing to say for this key, while an empty string is a value
// given on purpose. Callers rely on the difference: an empty company_name blanks the company, a
// missing or null one falls back to the card.
std::optional<QString> cardTemplateText(const Json &map, const char *key) {
    if (!map.is_object()) return std::nullopt;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return std::nullopt;
    // The control character serves as the fallback, so a value without usable text can be told
    // from a text that is really empty.
    const QString text = asStr(*it, QStringLiteral("\x01"));
    if (text == u"\x01") return std::nullopt;  // the text "null"
    return text;
}

namespace {

// A preference that was never set reads as an empty string.
QString myCardSetting(const char *key) {
    return platform::Preferences::I().getString(QString::fromLatin1(key)).value_or(QString());
}

// The person's value when its trimmed text is not empty, else the card's; trimmed.
QString personOr(const Json &person, const char *key, const QString &cardValue) {
    // Blank counts as missing here, unlike in the company name and slogan below. A template value
    // of two spaces with a card value of " Ana " gives "Ana".
    const QString own = cardTemplateText(person, key).value_or(QString()).trimmed();
    return own.isEmpty() ? cardValue.trimmed() : own;
}

} // namespace

// Merges the template over the card. The person's fields fall back to the card one by one, postal,
// address and the other company texts come from the template alone, and company name and slogan
// have their own fallback chains. A template that is not an object or lacks a person still works,
// since each lookup then yields nothing.
BusinessCardData myCardData(const Json &t, const MyCard &card) {
    // Static because person is a reference that may bind to it; it also lets the lookups below run
    // without a separate case for a missing person.
    static const Json kEmpty = Json::object();
    const Json &person = t.is_object() && t.contains("person") && t["person"].is_object() ? t["person"] : kEmpty;
    const auto text = [&t](const char *key) { return cardTemplateText(t, key).value_or(QString()); };
    BusinessCardData d;
    d.name = personOr(person, "name", card.name);
    // The card has no counterpart to fall back on, so this text is taken as it stands, untrimmed;
    // the two links below follow the same rule.
    d.romanisedName = cardTemplateText(person, "romaji_name").value_or(QString());
    d.department = personOr(person, "department", card.department);
    d.title = personOr(person, "title", card.jobTitle);
    d.personalPhone = personOr(person, "phone", card.phone);
    d.email = personOr(person, "email", card.email);
    d.linkedinUrl = cardTemplateText(person, "linkedin_url").value_or(QString());
    d.instagramUrl = cardTemplateText(person, "instagram_url").value_or(QString());
    // Three steps: the template's value if the key holds text, even empty; then the card's
    // company; then the stored default.
    if (const auto company = cardTemplateText(t, "company_name")) d.companyName = *company;
    else d.companyName = card.company.isEmpty() ? myCardSetting("my_card_default_company") : card.company;
    d.postal = text("postal");
    d.address = text("address");
    d.companyPhone = text("phone");
    d.fax = text("fax");
    d.siteUrl = text("site_url");
    d.tagline = text("tagline");
    // The stored default applies only when a template arrived but has no slogan. With no template
    // at all, which is also how a failed request ends up, the slogan stays empty.
    if (const auto slogan = cardTemplateText(t, "slogan")) d.slogan = *slogan;
    else d.slogan = !t.is_object() || t.empty() ? QString() : myCardSetting("my_card_default_slogan");
    d.logoUrl = text("logo_url");
    d.wordmarkUrl = text("wordmark_url");
    // A division that is malformed or has no label still adds an empty string. That keeps this
    // list the same length and order as the one from myCardDivisionIcons, so an index means the
    // same division in both.
    if (t.is_object() && t.contains("divisions") && t["divisions"].is_array())
        for (const Json &division : t["divisions"])
            d.divisionLabels << (division.is_object() ? cardTemplateText(division, "label").value_or(QString()) : QString());
    return d;
}

// Walks the divisions under the same conditions as myCardData and adds one entry for each, empty
// if there is no icon key. Skipping an entry here would shift the icons against the labels.
QStringList myCardDivisionIcons(const Json &t) {
    QStringList icons;
    if (t.is_object() && t.contains("divisions") && t["divisions"].is_array())
        for (const Json &division : t["divisions"])
            icons << (division.is_object() ? cardTemplateText(division, "icon").value_or(QString()) : QString());
    return icons;
}

// Prefers the public profile address, trimmed; if that is blank the whole vCard is encoded. With
// neither, the result is blank and rebuild() leaves the QR button out.
QString myCardQrPayload(const MyCard &card) {
    const QString profile = card.publicProfileUrl.trimmed();
    return profile.isEmpty() ? card.vcard : profile;
}

// ---- MyCardState

namespace {

// The template object of the back office's answer; any failure gives none.
QCoro::Task<Json> loadCardTemplate() {
    // The template is only an addition to the card, so any exception ends in the empty object
    // below and cannot make the card's own load fail.
    try {
        const Json answer = co_await Api::I().revaveGet(QStringLiteral("api/mobile/my_card.php"));
        if (answer.is_object() && answer.contains("template") && answer["template"].is_object())
            co_return answer["template"];
    } catch (...) {
    }
    co_return Json::object();
}

} // namespace

MyCardState::MyCardState(QObject *parent) : QObject(parent) {}

// Has to be called once for each state, since every call adds a listener; the screen's started_
// flag sees to that. A revision during a running load simply starts a newer one, which outdates
// the first.
void MyCardState::follow() {
    PartnersApi::revision().listen(this, [this](const int &) {
        framework::detach(load(), QStringLiteral("my card"));
    });
}

// Announces the loading state, asks the bridge, then fetches card and template at the same time.
// The old card_ stays in place until a new one has arrived, so a refresh or a failed refresh keeps
// showing the last usable card.
QCoro::Task<void> MyCardState::load() {
    // Taken before the first suspension. If a second load starts meanwhile, generation_ moves from
    // 1 to 2 and the first load, still holding 1, drops its result.
    const quint64 generation = ++generation_;
    loading_ = true;
    error_.reset();
    forbidden_ = false;
    emit changed();
    // The screen can be closed while a request is pending, and this state goes with it. After each
    // wait self must be checked before any member is touched.
    QPointer<MyCardState> self(this);
    bool supported = co_await NfcBridge::isSupported();
    bool on = supported ? co_await NfcBridge::isSupported() : false;
    if (!self) co_return;
    // A QCoro task runs as soon as it is created, so this request is already under way while the
    // card is being fetched.
    auto cardTemplate = loadCardTemplate();
    MyCard card;
    try {
        card = co_await PartnersApi::fetchMyCard();
    } catch (...) {
        // Kept as a pointer because it is used twice: rethrown below to look at its type, and
        // passed on to get the message.
        const std::exception_ptr error = std::current_exception();
        // The template is no longer needed, but its coroutine may still be running, so it is
        // handed over to finish by itself.
        framework::detach(std::move(cardTemplate), QStringLiteral("my card template"));
        // Only the newest load tells the screen what happened.
        if (!self || generation != self->generation_) co_return;
        loading_ = false;
        // Stored on failure too, because an older usable card may still be on screen with its NFC
        // row.
        nfcSupported_ = supported;
        nfcOn_ = on;
        bool auth = false;
        try {
            std::rethrow_exception(error);
        } catch (const ApiException &e) {
            // An authentication failure sets neither forbidden_ nor an error text. A plain 403
            // sets forbidden_ and also gets an error text, but rebuild() checks forbidden() first,
            // so the forbidden block is what appears.
            auth = e.status == 401 || e.authFailure;
            if (!auth && e.status == 403) forbidden_ = true;
        } catch (...) {
        }
        if (!auth) error_ = partnersError(error);
        emit changed();
        co_return;
    }
    // Awaited after the card, so a slow template delays the display; its failure only means an
    // empty object.
    Json loaded = co_await std::move(cardTemplate);
    if (!self || generation != self->generation_) co_return;
    // Card and template are replaced with no wait between them, so a rebuild cannot pair a new
    // card with an old template.
    card_ = std::move(card);
    template_ = std::move(loaded);
    nfcSupported_ = supported;
    nfcOn_ = on;
    loading_ = false;
    emit changed();
    // Hands the bridge the vCard just loaded, in place of the one from an earlier load. It comes
    // after changed() so the screen does not wait for it, and no member is used afterwards, so
    // self needs no further check.
    if (nfcOn_ && card_.isUsable()) co_await NfcBridge::setCard(Json(card_.vcard.toStdString()));
}

QCoro::Task<void> MyCardState::setNfc(bool on) {
    QPointer<MyCardState> self(this);
    if (on) {
        const bool set = co_await NfcBridge::setCard(Json(card_.vcard.toStdString()));
        if (!self) co_return;
        if (!set) {
            toast(zelto::tr("Não foi possível ligar o NFC.", "NFCをオンにできませんでした。", "Could not turn NFC on."));
            co_return;
        }
    } else {
        co_await NfcBridge::clearCard();
    }
    const bool state = co_await NfcBridge::isSupported();
    if (!self) co_return;
    nfcOn_ = state;
    emit changed();
}

// ---- MyCardScreen

namespace {

// Private-use code points: they show a picture only in the icon font and would be blank or boxes
// in a text font.
constexpr char32_t kMyCardForbiddenGlyph = 0xe10b;
constexpr char32_t kMyCardErrorGlyph = 0xe193;
constexpr char32_t kMyCardQrGlyph = 0xe1df;
constexpr char32_t kMyCardGlobeGlyph = 0xe0e8;
constexpr char32_t kMyCardPdfGlyph = 0xe0b2;
constexpr char32_t kMyCardShareGlyph = 0xe156;
constexpr char32_t kMyCardEditGlyph = 0xe1f9;
constexpr char32_t kMyCardNfcGlyph = 0xe3c3;

// The label has no parent yet; the layout it is added to gives it one. The style sheet sets
// colours only, so the font set here stays in force.
QLabel *myCardLabel(const QString &text, double px, QFont::Weight weight, const QColor &color, const QString &name) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);  // the card's name as it stands
    label->setObjectName(name);
    QFont font = kitFont(int(px), weight);
    // Replaces the truncated size given to kitFont with the rounded one: 11.5 is passed as 11 but
    // ends up as 12 pixels.
    font.setPixelSize(int(std::round(px)));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name()));
    return label;
}

// The rounded panel behind the faces.
class FacesPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xD5, 0xDD, 0xE8), 1));
        p.setBrush(QColor(0xE8, 0xED, 0xF3));
        // Inset by half a pixel so the one-pixel outline is centred on whole pixels and stays
        // inside the widget; on the bare rectangle its outer half would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// Filled marks the main action, white on blue; the others are outlined. The icon colour is chosen
// here as well because a style sheet's text colour does not tint an icon.
QPushButton *myCardButton(char32_t icon, const QString &label, bool filled, const QString &name) {
    auto *b = new QPushButton(lucideIcon(icon, filled ? Qt::white : QColor(0x0A, 0x58, 0xCA), 18), label);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    b->setStyleSheet(filled ? QStringLiteral("QPushButton{background:#0A58CA;color:white;border:none;border-radius:10px;"
                                             "font-weight:600;padding:12px;}")
                            : QStringLiteral("QPushButton{background:white;color:#0A58CA;border:1px solid #CBD5E1;"
                                             "border-radius:10px;font-weight:600;padding:12px;}"));
    return b;
}

} // namespace

// Above 720 the side margins hold the action column at about 560: a width of 1000 gives 220 on
// each side. At 720 or less the column fills the width but for 16 on each side.
int MyCardScreen::actionPadding(int windowWidth) { return windowWidth > 720 ? (windowWidth - 560) / 2 : 16; }

MyCardScreen::MyCardScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("my-card"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF8, 0xFA, 0xFC));
    setPalette(pal);
    // A child of the screen, so it is destroyed with it; its coroutines guard themselves against
    // that.
    state_ = new MyCardState(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The id is read at the moment of the click, not captured, since the card is not loaded yet
    // and may change with each load. An id of zero or less has no partner page to open.
    edit_ = new IconBtn(kMyCardEditGlyph, [this] {
        const qint64 id = state_->card().id;
        if (id > 0)
            framework::detach(Nav::push(this, new PartnerDetailScreen(id), QStringLiteral("partner/%1").arg(id)),
                              QStringLiteral("my card edit"));
    }, s(QStringLiteral("common_edit")), 36, 18);
    edit_->setObjectName(QStringLiteral("my-card-edit"));
    bar_ = new QAppBar(s(QStringLiteral("my_card_title")), {edit_}, this);
    bar_->setObjectName(QStringLiteral("my-card-bar"));
    column->addWidget(bar_);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(content_, 1);
    connect(state_, &MyCardState::changed, this, &MyCardScreen::rebuild);
    // Puts a first body in place before anything is loaded, so content_ is not empty until the
    // first changed().
    rebuild();
}

// Qt sends a show event each time the screen reappears, for instance after a restored window;
// started_ keeps loading and listening to the first one.
void MyCardScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    framework::detach(state_->load(), QStringLiteral("my card"));
    state_->follow();
}

// F5 works only with a usable card on screen. Otherwise the key goes to the base class, and the
// error block offers its own retry button.
void MyCardScreen::keyPressEvent(QKeyEvent *event) {
    // The desktop's pull-to-refresh.
    if (event->key() == Qt::Key_F5 && state_->card().isUsable()) {
        framework::detach(state_->load(), QStringLiteral("my card"));
        return;
    }
    QWidget::keyPressEvent(event);
}

// A rebuild is costly and loses the scroll position, so it happens only when the faces must change
// between side by side and stacked.
void MyCardScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool side = std::min(width() - 28, 1240) >= kSideBySideFrom;
    if (side != sideBySide_ && state_->card().isUsable()) rebuild();
    // Checked after the possible rebuild, which replaces this layout; it is null while a spinner
    // or status block is shown.
    if (actionsColumn_) {
        const int pad = actionPadding(width());
        actionsColumn_->setContentsMargins(pad, 16, pad, 32);
    }
}

// Replaces the whole body by the first matching state: forbidden, loading without a card, no
// usable card, card. The order matters: forbidden hides even an older usable card, while loading
// or an error leaves such a card visible.
void MyCardScreen::rebuild() {
    edit_->setVisible(state_->card().id > 0);
    // Not a plain delete: the retry button's click runs load() up to its first changed(), so this
    // can execute inside a signal of a widget in the old body.
    if (body_) retireWidget(body_);
    body_ = nullptr;
    // The layout belongs to the body being removed, and resizeEvent would otherwise use a dangling
    // pointer.
    actionsColumn_ = nullptr;
    const MyCard &card = state_->card();
    if (state_->forbidden()) {
        body_ = new PartnersStatusBlock(kMyCardForbiddenGlyph, s(QStringLiteral("module_forbidden_title")),
                                        s(QStringLiteral("module_forbidden_body")));
    } else if (state_->loading() && !card.isUsable()) {
        body_ = new QWidget;
        body_->setObjectName(QStringLiteral("my-card-spinner"));
        auto *center = new QHBoxLayout(body_);
        center->addWidget(new Spinner(26), 0, Qt::AlignCenter);
    } else if (!card.isUsable()) {
        // After an authentication failure there is no error text, so the block then shows its
        // title and retry button with an empty body.
        body_ = new PartnersStatusBlock(kMyCardErrorGlyph, s(QStringLiteral("module_error_title")),
                                        state_->error().value_or(QString()), s(QStringLiteral("common_retry")),
                                        [this] { framework::detach(state_->load(), QStringLiteral("my card")); });
    } else {
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *page = new QWidget;
        auto *list = new QVBoxLayout(page);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        list->addWidget(facesArea());
        if (state_->nfcSupported()) list->addWidget(nfcRow());
        auto *actions = new QWidget;
        actionsColumn_ = new QVBoxLayout(actions);
        const int pad = actionPadding(width());
        actionsColumn_->setContentsMargins(pad, 16, pad, 32);
        actionsColumn_->setSpacing(0);
        if (!myCardQrPayload(card).trimmed().isEmpty()) {
            auto *qr = myCardButton(kMyCardQrGlyph, s(QStringLiteral("quenda_qr_code")), false, QStringLiteral("my-card-qr"));
            connect(qr, &QPushButton::clicked, this, [this] { showQr(); });
            actionsColumn_->addWidget(qr);
            actionsColumn_->addSpacing(10);
        }
        // The test is case-sensitive, covers https too and looks at the untrimmed text. The
        // address is captured by value, as a later load may replace the card behind the reference.
        if (card.publicProfileUrl.startsWith(u"http")) {
            auto *profile = myCardButton(kMyCardGlobeGlyph, s(QStringLiteral("quenda_public_profile")), false,
                                         QStringLiteral("my-card-profile"));
            connect(profile, &QPushButton::clicked, this, [url = card.publicProfileUrl] {
                framework::detach(Nav::openExternal(url), QStringLiteral("my card profile"));
            });
            actionsColumn_->addWidget(profile);
            actionsColumn_->addSpacing(10);
        }
        const QString pdf = cardTemplateText(state_->cardTemplate(), "pdf_url").value_or(QString());
        if (!pdf.isEmpty()) {
            auto *button = myCardButton(kMyCardPdfGlyph, zelto::tr("Baixar PDF", "PDFダウンロード", "Download PDF"), false,
                                        QStringLiteral("my-card-pdf"));
            connect(button, &QPushButton::clicked, this, [pdf] {
                framework::detach(Nav::openExternal(pdf), QStringLiteral("my card pdf"));
            });
            actionsColumn_->addWidget(button);
            actionsColumn_->addSpacing(10);
        }
        auto *share = myCardButton(kMyCardShareGlyph, s(QStringLiteral("my_card_share")), true, QStringLiteral("my-card-share"));
        // The explicit this is required: inside the lambda a bare share would name the local
        // button, not the method.
        connect(share, &QPushButton::clicked, this, [this] { this->share(); });
        actionsColumn_->addWidget(share);
        actionsColumn_->addSpacing(12);
        auto *hint = myCardLabel(s(QString::fromLatin1(state_->nfcSupported() ? "my_card_hint" : "my_card_hint_no_nfc")),
                                 12, QFont::Normal, palette::kSlateLight, QStringLiteral("my-card-hint"));
        hint->setWordWrap(true);
        actionsColumn_->addWidget(hint);
        list->addWidget(actions);
        list->addStretch(1);
        scroll->setWidget(page);
        body_ = scroll;
    }
    content_->addWidget(body_, 1);
}

// Builds the panel with both faces and records in sideBySide_ which arrangement it chose, which
// resizeEvent compares against to decide on a rebuild.
QWidget *MyCardScreen::facesArea() {
    const BusinessCardData data = state_->data();
    // 28 is the outer margin of 14 on both sides. A width of 400 gives 372, a width below 320 is
    // treated as 320 and gives 292, and the result stops at 1240.
    const int available = std::min(std::max(width(), 320) - 28, 1240);
    sideBySide_ = available >= kSideBySideFrom;
    auto *outer = new QWidget;
    auto *outerRow = new QHBoxLayout(outer);
    outerRow->setContentsMargins(14, 14, 14, 14);
    auto *panel = new FacesPanel;
    panel->setObjectName(QStringLiteral("my-card-faces"));
    panel->setMaximumWidth(1240);
    const int inset = sideBySide_ ? 28 : 16;
    const int faceMax = sideBySide_ ? 560 : 520;
    // The cast gives both branches of the conditional a common type; two different layout pointers
    // would not compile.
    QBoxLayout *faces = sideBySide_ ? static_cast<QBoxLayout *>(new QHBoxLayout(panel)) : new QVBoxLayout(panel);
    faces->setContentsMargins(inset, inset, inset, inset);
    faces->setSpacing(sideBySide_ ? 26 : 18);
    const auto face = [&](QWidget *view, const QString &caption, const char *name) {
        auto *holder = new QWidget;
        holder->setObjectName(QString::fromLatin1(name));
        holder->setMaximumWidth(faceMax);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(myCardLabel(caption, 12, QFont::DemiBold, palette::kSlate, QStringLiteral("my-card-caption")));
        column->addWidget(view);
        faces->addWidget(holder, 1, Qt::AlignHCenter | Qt::AlignTop);
        // A layout gives an aligned item no more than its size hint, so this minimum is what lets
        // a face use the room. Side by side with 1000 available, each gets (1000 - 56 - 26) / 2 =
        // 459; with 1240 the sum is 579 and faceMax holds it at 560. Stacked with 372 available,
        // it is 372 - 32 = 340.
        holder->setMinimumWidth(std::min(faceMax, sideBySide_ ? (available - 2 * inset - 26) / 2 : available - 2 * inset));
    };
    face(new BusinessCardFront(data, myCardDivisionIcons(state_->cardTemplate())), zelto::tr("Frente", "表面", "Front"),
         "my-card-front");
    face(new BusinessCardBack(data), zelto::tr("Verso", "裏面", "Back"), "my-card-back");
    outerRow->addWidget(panel, 1, Qt::AlignHCenter);
    return outer;
}

// Shows the state as it was at the last rebuild; a later changed() replaces the row rather than
// updating it.
QWidget *MyCardScreen::nfcRow() {
    auto *row = new QFrame;
    row->setObjectName(QStringLiteral("my-card-nfc"));
    row->setStyleSheet(QStringLiteral("#my-card-nfc{background:white;border-top:1px solid #E2E8F0;"
                                      "border-bottom:1px solid #E2E8F0;}"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    const bool on = state_->nfcOn();
    auto *icon = new QLabel(lucideGlyph(kMyCardNfcGlyph));
    icon->setFont(lucideFont(18));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(38, 38);
    icon->setStyleSheet(on ? QStringLiteral("background:#DBEAFE;color:#0A58CA;border-radius:10px;")
                           : QStringLiteral("background:#F1F5F9;color:#94A3B8;border-radius:10px;"));
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->addWidget(myCardLabel(s(QStringLiteral("my_card_nfc_share")), 14, QFont::DemiBold, palette::kInk,
                                 QStringLiteral("my-card-nfc-title")));
    texts->addWidget(myCardLabel(s(QString::fromLatin1(on ? "my_card_nfc_on" : "my_card_nfc_off")), 11.5, QFont::Normal,
                                 palette::kSlateLight, QStringLiteral("my-card-nfc-state")));
    line->addLayout(texts, 1);
    auto *toggle = new QCheckBox;
    toggle->setObjectName(QStringLiteral("my-card-nfc-switch"));
    // Set before the signal is connected, otherwise building a row that is on would itself call
    // setNfc.
    toggle->setChecked(on);
    connect(toggle, &QCheckBox::toggled, this, [this](bool v) { framework::detach(state_->setNfc(v), QStringLiteral("nfc")); });
    line->addWidget(toggle);
    return row;
}

// Writes the vCard file first, then offers the text to the system's share sheet. If there is no
// sheet or it reports false, a copy is saved instead. An exception from any of these steps ends in
// the toast.
void MyCardScreen::share() {
    const MyCard &card = state_->card();
    try {
        const QByteArray bytes = card.vcard.toUtf8();
        writeShareFile(QStringLiteral("my_card.vcf"), bytes);
        platform::Share &sheet = platform::Share::I();
        if (sheet.available() && sheet.shareText(card.vcard, card.name)) return;
        saveShareCopy(bytes, QStringLiteral("my_card.vcf"), this);
    } catch (...) {
        toast(s(QStringLiteral("quenda_share_error")));
    }
}

// Opens the dialog without blocking and returns it; the pointer is valid only until the dialog
// closes, because it deletes itself then.
QWidget *MyCardScreen::showQr() {
    const MyCard &card = state_->card();
    const QString payload = myCardQrPayload(card);
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("my-card-qr-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(s(QStringLiteral("quenda_qr_code")));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 16, 20, 12);
    column->addWidget(myCardLabel(s(QStringLiteral("quenda_qr_code")), 16, QFont::DemiBold, palette::kInk,
                                  QStringLiteral("my-card-qr-title")));
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("my-card-qr-box"));
    box->setFixedWidth(280);
    box->setStyleSheet(QStringLiteral("#my-card-qr-box{background:white;border:1px solid #E2E8F0;border-radius:12px;}"));
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(10, 10, 10, 10);
    // Tried before the view is created: an empty matrix means the payload gave no code, for
    // example a vCard too long for one, and a text is shown in its place.
    if (QrMatrix::encode(payload).isEmpty()) {
        auto *error = myCardLabel(s(QStringLiteral("quenda_share_error")), 13, QFont::Normal, palette::kSlateLight,
                                  QStringLiteral("my-card-qr-error"));
        error->setAlignment(Qt::AlignCenter);
        error->setWordWrap(true);
        error->setContentsMargins(20, 20, 20, 20);
        inner->addWidget(error);
    } else {
        auto *code = new QrCodeView(payload, 250);
        // The box is 280 wide with margins of 10, which leaves 260 for a code of 250.
        code->setFixedSize(250, 250);
        inner->addWidget(code, 0, Qt::AlignCenter);
    }
    column->addWidget(box, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto *name = myCardLabel(card.name, 14, QFont::DemiBold, palette::kInk, QStringLiteral("my-card-qr-name"));
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    auto *close = new QPushButton(s(QStringLiteral("common_close")));
    close->setObjectName(QStringLiteral("my-card-qr-close"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
    return dialog;
}

} // namespace zelto
