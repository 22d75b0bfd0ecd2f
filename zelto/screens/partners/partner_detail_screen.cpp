/*
 * Shows one business card, lets its fields be edited in place and offers its images, links and
 * actions. PartnerDetailState holds the card, the edited texts and the busy flag; its changed
 * signal redraws the body, while editChanged only updates marks, so the editors survive typing.
 * The first show starts the load, and rebuild picks one of four bodies: forbidden, spinner, error
 * or card. Handlers that wait for a dialog or a download hold a QPointer, since the page may close
 * meanwhile. PartnerImageViewer is a separate black page that shows one face with zoom.
 */
#include "zelto/screens/partners/partner_detail_screen.h"

#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/screens/partners/partner_row.h"
#include "zelto/screens/partners/partner_screens.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/chip_flow.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace zelto {

namespace {

constexpr char32_t kDetailStarGlyph = 0xe176;       // star
constexpr char32_t kDetailPencilGlyph = 0xe1f9;     // pencil
constexpr char32_t kDetailSaveGlyph = 0xe14d;       // save
constexpr char32_t kDetailOpenGlyph = 0xe0b9;       // external-link
constexpr char32_t kDetailLockGlyph = 0xe10b;       // lock
constexpr char32_t kDetailUsersGlyph = 0xe1a4;      // users
constexpr char32_t kDetailAlertGlyph = 0xe193;      // triangle-alert
constexpr char32_t kDetailBuildingGlyph = 0xe1cc;   // building
constexpr char32_t kDetailChevronGlyph = 0xe06f;    // chevron-right
constexpr char32_t kDetailImagePlusGlyph = 0xe1f7;  // image-plus
constexpr char32_t kDetailReplaceGlyph = 0xe3db;    // replace
constexpr char32_t kDetailTrashGlyph = 0xe18e;      // trash-2
constexpr char32_t kDetailShareGlyph = 0xe156;      // share-2
constexpr char32_t kDetailContactGlyph = 0xe09c;    // contact
constexpr char32_t kDetailGlobeGlyph = 0xe0e8;      // globe
constexpr char32_t kDetailCopyGlyph = 0xe09e;       // copy
constexpr char32_t kDetailSendGlyph = 0xe241;       // badge-check
constexpr char32_t kDetailLayersGlyph = 0xe529;     // layers

const QColor kDetailBlue{0x0A, 0x58, 0xCA};
const QColor kDetailAmber{0xF5, 0x9E, 0x0B};
const QColor kDetailGreen{0x16, 0xA3, 0x4A};
const QColor kDetailRed{0xDC, 0x26, 0x26};
const QColor kDetailFaceBorder{0xE2, 0xE8, 0xF0};
// Width over height: a face 720 wide is 456 high (720 / 1.58 = 455.7, rounded).
constexpr double kDetailCardRatio = 1.58;

// Keeps the alpha: HexArgb writes #AARRGGBB, which Qt style sheets accept, so kDetailBlue becomes
// #ff0a58ca.
QString detailCss(const QColor &c) { return c.name(QColor::HexArgb); }

// The card's texts show as they stand, also where they look like markup.
QLabel *detailText(const QString &value, int px, QFont::Weight weight, const QColor &color, const QString &name,
             QWidget *parent = nullptr) {
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    label->setFont(kitFont(px, weight));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(detailCss(color)));
    return label;
}

// The fixed size policy keeps the icon at its glyph's size, so spare width in a row goes to the
// other items.
QLabel *detailGlyph(char32_t icon, int px, const QColor &color, QWidget *parent = nullptr) {
    auto *label = new QLabel(lucideGlyph(icon), parent);
    label->setFont(lucideFont(px));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(detailCss(color)));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QWidget *detailDivider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#E2E8F0;border:none;"));
    return line;
}

// A face with the card's proportions: its child fills it.
class DetailCardBox : public QWidget {
public:
    // The face is made once the box has a width, so that its picture is
    // decoded for about that size; it follows the box's later sizes.
    DetailCardBox(std::function<QWidget *(QWidget *, QRect)> make, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), make_(std::move(make)), onTap_(std::move(onTap)) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setSizePolicy(policy);
        // A starting height of 456 for the widest box, until the first resize brings the real
        // width.
        setFixedHeight(heightForWidth(720));
        if (onTap_) setCursor(Qt::PointingHandCursor);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(std::round(w / kDetailCardRatio)); }
    QSize sizeHint() const override { return {720, heightForWidth(720)}; }

protected:
    // Setting the height can bring a second resize event. The comparison ends that loop, because
    // the height depends on the width alone: at 400 wide it becomes 253, and the next pass finds
    // it right.
    void resizeEvent(QResizeEvent *) override {
        // The layout gives the width; the card's proportions give the height.
        if (height() != heightForWidth(width())) setFixedHeight(heightForWidth(width()));
        // Runs once: later resizes find child_ set and only move it. The one-pixel inset leaves
        // the border drawn in paintEvent visible around the face.
        if (!child_ && make_) {
            child_ = make_(this, rect().adjusted(1, 1, -1, -1));
            child_->show();
        }
        if (child_) child_->setGeometry(rect().adjusted(1, 1, -1, -1));
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kDetailFaceBorder, 1));
        p.setBrush(QColor(0xF1, 0xF5, 0xF9));
        // Half a pixel in, so that the one-pixel pen lies on whole pixels and isn't cut at the
        // widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        QWidget::mouseReleaseEvent(event);
        // A release outside the box doesn't count, so a press can be called off by dragging away.
        if (onTap_ && rect().contains(event->position().toPoint())) onTap_();
    }

private:
    std::function<QWidget *(QWidget *, QRect)> make_;
    QWidget *child_ = nullptr;
    std::function<void()> onTap_;
};

QLineEdit *detailLineEditor(const QString &value) {
    auto *edit = new QLineEdit(value);
    edit->setFont(kitFont(14));
    return edit;
}

} // namespace

// Builds only the lasting frame: bar, action row and content slot. No card is requested until
// showEvent; the rebuild at the end draws the state as it stands before that.
PartnerDetailScreen::PartnerDetailScreen(qint64 id, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("partner-detail"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF8, 0xFA, 0xFC));
    setPalette(pal);
    // The state is a child of the screen and ends with it, so the connections below never outlive
    // either side.
    state_ = new PartnerDetailState(id, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    actions_ = new QWidget;
    actionsRow_ = new QHBoxLayout(actions_);
    actionsRow_->setContentsMargins(0, 0, 0, 0);
    actionsRow_->setSpacing(2);
    bar_ = new QAppBar(s(QStringLiteral("partners_detail_title")), {actions_}, this);
    bar_->setObjectName(QStringLiteral("partner-detail-bar"));
    // While editing, the bar's back ends edit mode instead of leaving.
    bar_->setOnBack([this] { back(); });
    column->addWidget(bar_);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(content_, 1);

    connect(state_, &PartnerDetailState::changed, this, &PartnerDetailScreen::rebuild);
    connect(state_, &PartnerDetailState::editChanged, this, &PartnerDetailScreen::refreshEditMarks);
    connect(state_, &PartnerDetailState::openCard, this, &PartnerDetailScreen::openCard);
    // Pops only when this page is on top; otherwise the page opened above it would be closed in
    // its place.
    connect(state_, &PartnerDetailState::closeRequested, this, [this] {
        if (auto *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) nav->pop();
    });
    rebuild();
}

void PartnerDetailScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A page is shown again when the one above it closes. The flag keeps that from loading the
    // card a second time.
    if (started_) return;
    started_ = true;
    framework::detach(state_->open(false), QStringLiteral("partner detail"));
}

void PartnerDetailScreen::keyPressEvent(QKeyEvent *event) {
    // Taken only while editing, where the key drops the edit. Otherwise it goes on to the base
    // class, which passes it up to whoever closes pages.
    if ((event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape) && state_->editing()) {
        state_->cancelEdit();
        return;
    }
    // The desktop's pull-to-refresh: a quiet reload of a card on screen.
    if (event->key() == Qt::Key_F5 && state_->detail() && !state_->forbidden()) {
        framework::detach(state_->open(true), QStringLiteral("partner detail"));
        return;
    }
    QWidget::keyPressEvent(event);
}

void PartnerDetailScreen::mousePressEvent(QMouseEvent *event) {
    // Taken here, the press does not reach the shell, which would pop the page.
    if (event->button() == Qt::BackButton && state_->editing()) {
        state_->cancelEdit();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// The bar's counterpart of the Escape key: the first call leaves edit mode and keeps the page, the
// next one leaves the page.
void PartnerDetailScreen::back() {
    if (state_->editing()) {
        state_->cancelEdit();
        return;
    }
    if (auto *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) nav->pop();
}

// Opens the other card as a page of its own with its own state, so going back finds this one as it
// was left.
void PartnerDetailScreen::openCard(qint64 id) {
    framework::detach(Nav::push(this, new PartnerDetailScreen(id), QStringLiteral("partner/%1").arg(id)),
                      QStringLiteral("partner detail"));
}

void PartnerDetailScreen::openImage(const QString &url, const QString &title) {
    framework::detach(Nav::push(this, new PartnerImageViewer(url, title), QStringLiteral("partner_image")),
                      QStringLiteral("partner image"));
}

// Rebuilds the bar's buttons from the state. Without a card the row stays empty; in edit mode it
// holds the save button or the spinner, and otherwise the star, the pencil and the web link, each
// where the card allows it.
void PartnerDetailScreen::rebuildActions() {
    while (QLayoutItem *item = actionsRow_->takeAt(0)) {
        if (item->widget()) retireWidget(item->widget());
        delete item;
    }
    const auto &detail = state_->detail();
    const bool editing = state_->editing();
    const bool busy = state_->busy();
    if (!detail) return;
    // Drafts and edit mode have no star. While a request runs, the star stays in view but is
    // disabled.
    if (!editing && !detail->row.isDraft()) {
        const bool fav = detail->row.favorite;
        auto *star = new IconBtn(kDetailStarGlyph, [this] {
            framework::detach(state_->toggleFavorite(), QStringLiteral("partner favourite"));
        }, s(QStringLiteral("quenda_filter_favorite")), 36, 18, fav, fav ? std::optional<QColor>(kDetailAmber) : std::nullopt);
        star->setObjectName(QStringLiteral("partner-detail-favorite"));
        star->setEnabled(!busy);
        actionsRow_->addWidget(star);
    }
    if (detail->canEdit) {
        if (!editing) {
            auto *edit = new IconBtn(kDetailPencilGlyph, [this] { state_->startEdit(); }, s(QStringLiteral("common_edit")));
            edit->setObjectName(QStringLiteral("partner-detail-edit"));
            actionsRow_->addWidget(edit);
        } else if (busy) {
            // A save in progress puts the spinner where the button was, so a second save can't be
            // started from the bar.
            auto *spin = new Spinner(18);
            spin->setObjectName(QStringLiteral("partner-detail-saving"));
            actionsRow_->addWidget(spin);
        } else {
            // With nothing changed there is nothing to save, so the button starts disabled;
            // refreshEditMarks switches it as the user types.
            const bool any = !state_->changedValues().isEmpty();
            auto *save = new IconBtn(kDetailSaveGlyph, [this] {
                framework::detach(state_->save(), QStringLiteral("partner save"));
            }, s(QStringLiteral("common_save")), 36, 18, any);
            save->setObjectName(QStringLiteral("partner-detail-save"));
            save->setEnabled(any);
            actionsRow_->addWidget(save);
        }
    }
    // The prefix test lets http and https through; an empty address gives no button.
    if (!editing && detail->webUrl.startsWith(u"http")) {
        // Copied for the callback, because detail refers to the state's own card, which a reload
        // can replace while the button still exists.
        const QString url = detail->webUrl;
        auto *open = new IconBtn(kDetailOpenGlyph, [url] {
            framework::detach(Nav::openExternal(url), QStringLiteral("partner web"));
        }, zelto::tr("Abrir no Quenda", "Quendaで開く", "Open in Quenda"));
        open->setObjectName(QStringLiteral("partner-detail-open-web"));
        actionsRow_->addWidget(open);
    }
}

// Updates the change dots and the save button in place. A full rebuild here would replace the
// editor under the user's cursor with each keystroke.
void PartnerDetailScreen::refreshEditMarks() {
    // Finds the dots by the object names that editForm gives them, so the two must agree.
    // Read-only fields have no editor and no dot; findChild returns null for them and they are
    // passed over.
    for (const PartnerField &f : partnerFields()) {
        const QString key = QString::fromLatin1(f.formKey);
        if (auto *dot = findChild<QWidget *>(QStringLiteral("partner-edit-dot-") + key))
            dot->setVisible(state_->changedValues().contains(key));
    }
    if (auto *save = findChild<IconBtn *>(QStringLiteral("partner-detail-save"))) {
        const bool any = !state_->changedValues().isEmpty();
        save->setEnabled(any);
        save->setActive(any);
    }
}

// Draws the whole body anew from the state. The order of the tests matters: forbidden comes first,
// so a card loaded earlier is no longer shown once access is refused; spinner and error page come
// only while there is no card, so a failed reload keeps the card and adds a banner.
void PartnerDetailScreen::rebuild() {
    const auto &detail = state_->detail();
    bar_->setSubtitle(detail ? detail->row.name : QString());
    rebuildActions();
    // Keep the place in the page across a rebuild.
    int scrolled = 0;
    if (auto *old = body_ ? body_->findChild<QScrollArea *>(QStringLiteral("partner-detail-scroll")) : nullptr)
        scrolled = old->verticalScrollBar()->value();
    // After the scroll position has been read from it. The old body may hold the button whose
    // click led here, so it is retired, not deleted on the spot.
    if (body_) retireWidget(body_);
    body_ = new QWidget(this);
    auto *column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    content_->addWidget(body_, 1);

    if (state_->forbidden()) {
        column->addWidget(new PartnersStatusBlock(kDetailLockGlyph, s(QStringLiteral("module_forbidden_title")),
                                                  s(QStringLiteral("module_forbidden_body"))), 1);
        return;
    }
    // Only the first load shows this spinner; a reload leaves the card on screen.
    if (!detail && state_->loading()) {
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("partner-detail-spinner"));
        auto *center = new QHBoxLayout(holder);
        center->addWidget(new Spinner(28), 0, Qt::AlignCenter);
        column->addWidget(holder, 1);
        return;
    }
    // Neither a card nor a load in progress: the error page, whose retry button repeats the
    // opening load. A state without a message gives an empty text.
    if (!detail) {
        column->addWidget(new PartnersStatusBlock(kDetailAlertGlyph, s(QStringLiteral("module_error_title")),
                                                  state_->error().value_or(QString()), s(QStringLiteral("common_retry")),
                                                  [this] {
                                                      framework::detach(state_->open(false), QStringLiteral("partner detail"));
                                                  }),
                          1);
        return;
    }
    if (state_->error())
        column->addWidget(new PartnersErrorBanner(*state_->error(), [this] { state_->clearError(); }));
    // Shows that a request is running outside edit mode; in edit mode the spinner in the bar does
    // this.
    if (state_->busy() && !state_->editing()) {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("partner-detail-progress"));
        // A range of 0 to 0 makes QProgressBar show a moving bar without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(3);
        column->addWidget(progress);
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("partner-detail-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("partner-detail-page"));
    auto *list = new QVBoxLayout(page);
    list->setContentsMargins(0, 0, 0, 32);
    list->setSpacing(0);
    list->addWidget(cardsBlock());
    // The chip rows stand 16 in from the sides.
    const auto inset = [list](QWidget *chips) {
        auto *holder = new QWidget;
        auto *row = new QVBoxLayout(holder);
        row->setContentsMargins(16, 4, 16, 8);
        row->addWidget(chips);
        list->addWidget(holder);
    };
    // The image chips stay available in edit mode; sharing, actions and history are left out
    // there.
    if (detail->canManageImage) inset(mediaManager());
    if (!state_->editing())
        if (QWidget *share = shareRow()) inset(share);
    list->addWidget(header());
    // Either block may stand here under the same object name. fieldsBlock returns null for a card
    // without any filled field, and then nothing is added.
    if (QWidget *fields = state_->editing() ? editForm() : fieldsBlock()) list->addWidget(fields);
    if (!state_->editing()) {
        if (QWidget *actions = actionsBlock()) list->addWidget(actions);
        if (QWidget *history = historyBlock()) list->addWidget(history);
    }
    // Takes the spare height, so that a short card stays at the top of the page.
    list->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);
    scroll->verticalScrollBar()->setValue(scrolled);
}

// Puts the front, and the back where there is one, in boxes that follow the window's width between
// 240 and 720 pixels. A tap opens the picture in the viewer.
QWidget *PartnerDetailScreen::cardsBlock() {
    const PartnerDetail &d = *state_->detail();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 8);
    column->setSpacing(12);
    const QString name = d.row.name;
    // Stays empty for a card without a picture: the box then shows no hand cursor and ignores
    // taps.
    std::function<void()> frontTap;
    if (d.row.hasCard) frontTap = [this, url = d.row.frontUrl, name] { openImage(url, name); };
    // The row is captured by value because the box calls this later, at its first resize, when the
    // state may already hold another card.
    auto *front = new DetailCardBox([row = d.row](QWidget *parent, QRect box) {
        auto *face = new PartnerCardFace(row, 56, 720, parent);
        face->setGeometry(box);
        face->setCornerRadius(12);
        return face;
    }, frontTap);
    front->setObjectName(QStringLiteral("partner-detail-front"));
    front->setMaximumWidth(720);
    column->addWidget(front, 0, Qt::AlignHCenter);
    if (partnerHasBack(d)) {
        const QString backUrl = partnerBackUrl(d);
        auto *back = new DetailCardBox([backUrl](QWidget *parent, QRect box) {
            auto *image = new NetImage(parent);
            image->setGeometry(box);
            image->setBox(box.width(), box.height());
            image->setFit(ImageFit::Cover);
            // As wide as the box can get, so a wider picture isn't kept larger than it is ever
            // drawn here.
            image->setCacheWidth(720);
            // The app's headers, only where the address is on its own servers.
            image->setAuthAddress(backUrl);
            auto *failed = new QWidget;
            failed->setStyleSheet(QStringLiteral("background:#F1F5F9;"));
            image->setErrorView(failed);
            image->setUrl(backUrl);
            return image;
        }, [this, backUrl, name] { openImage(backUrl, name); });
        back->setObjectName(QStringLiteral("partner-detail-back"));
        back->setMaximumWidth(720);
        column->addWidget(back, 0, Qt::AlignHCenter);
    }
    for (int i = 0; i < column->count(); ++i)
        if (QWidget *w = column->itemAt(i)->widget()) w->setMinimumWidth(240);
    return box;
}

// Offers to add or replace each side and to delete those that exist. A card with only a front gets
// three chips: replace the front, add the back, delete the front.
QWidget *PartnerDetailScreen::mediaManager() {
    const PartnerDetail &d = *state_->detail();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("partner-detail-media"));
    auto *flow = new ChipFlowLayout(box, 8);
    const bool busy = state_->busy();
    // During a request the chip gets an empty function in place of its action, so a second image
    // change can't start from here.
    const auto chip = [&](char32_t icon, const QString &label, std::function<void()> tap, bool danger, const char *name) {
        auto *c = new PartnerActionChip(icon, label, busy ? std::function<void()>() : std::move(tap), danger, box);
        c->setObjectName(QString::fromLatin1(name));
        flow->addWidget(c);
    };
    const bool front = d.row.hasCard;
    const bool backSide = partnerHasBack(d);
    const auto sideChip = [&](bool back, bool present, const char *name) {
        // An existing side reads as the replace text, a dot and the side's name; a missing one
        // shows the side's name alone beside the add icon.
        const QString side = s(QString::fromLatin1(back ? "quenda_back_image" : "quenda_front_image"));
        chip(present ? kDetailReplaceGlyph : kDetailImagePlusGlyph,
             present ? s(QStringLiteral("quenda_replace_image")) + QStringLiteral(" · ") + side : side,
             [this, back] {
                 // The file dialog runs after the click: a reload under it rebuilds the chips.
                 afterClick(this, [this, back] { framework::detach(replaceImage(back), QStringLiteral("partner image")); });
             },
             false, name);
    };
    sideChip(false, front, "partner-media-front");
    sideChip(true, backSide, "partner-media-back");
    if (front)
        chip(kDetailTrashGlyph, s(QStringLiteral("quenda_front_image")),
             [this] { framework::detach(confirmDeleteImage(false), QStringLiteral("partner image")); }, true,
             "partner-media-delete-front");
    if (backSide)
        chip(kDetailTrashGlyph, s(QStringLiteral("quenda_back_image")),
             [this] { framework::detach(confirmDeleteImage(true), QStringLiteral("partner image")); }, true,
             "partner-media-delete-back");
    return box;
}

// Returns null when there is nothing to share, so that rebuild adds no empty padded row.
QWidget *PartnerDetailScreen::shareRow() {
    const PartnerDetail &d = *state_->detail();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("partner-detail-share"));
    auto *flow = new ChipFlowLayout(box, 8);
    // Counts the chips added; the test at the end relies on it.
    int n = 0;
    const auto chip = [&](char32_t icon, const QString &label, std::function<void()> tap, const char *name) {
        auto *c = new PartnerActionChip(icon, label, std::move(tap), false, box);
        c->setObjectName(QString::fromLatin1(name));
        flow->addWidget(c);
        ++n;
    };
    if (d.row.hasCard)
        chip(kDetailShareGlyph, s(QStringLiteral("quenda_share_image")),
             [this] { framework::detach(shareImage(), QStringLiteral("partner share")); }, "partner-share-image");
    if (!d.vcard.trimmed().isEmpty())
        chip(kDetailContactGlyph, s(QStringLiteral("quenda_share_vcard")), [this] { shareVcard(); }, "partner-share-vcard");
    if (d.publicProfileUrl.startsWith(u"http"))
        chip(kDetailGlobeGlyph, s(QStringLiteral("quenda_public_profile")), [url = d.publicProfileUrl] {
            framework::detach(Nav::openExternal(url), QStringLiteral("partner profile"));
        }, "partner-share-profile");
    // The box has no parent yet, so nobody else would free it.
    if (n == 0) {
        delete box;
        return nullptr;
    }
    return box;
}

QWidget *PartnerDetailScreen::header() {
    const PartnerDetail &d = *state_->detail();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("partner-detail-header"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(6);
    if (!d.nameKana.trimmed().isEmpty())
        column->addWidget(detailText(d.nameKana, 12, QFont::Normal, palette::kSlateLight, QStringLiteral("partner-detail-kana")));
    auto *name = detailText(d.row.name.trimmed().isEmpty() ? QStringLiteral("—") : d.row.name, 22, QFont::Bold, palette::kInk,
                      QStringLiteral("partner-detail-name"));
    name->setWordWrap(true);
    // Lets the name be marked with the mouse for copying.
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(name);
    // A card made out to a company can carry the company as its name; comparing the trimmed texts
    // keeps the same words from appearing twice.
    const QString company = d.row.company.trimmed();
    if (!company.isEmpty() && company != d.row.name.trimmed()) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("partner-detail-company"));
        row->setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(detailGlyph(kDetailBuildingGlyph, 14, kDetailBlue));
        line->addWidget(detailText(company, 14, QFont::DemiBold, kDetailBlue, QStringLiteral("partner-detail-company-name")));
        // A count of 1 is this card alone and says nothing new, so the number appears from 2 on.
        if (d.companyCount > 1) {
            auto *count = new Pill(QString::number(d.companyCount), kDetailBlue, palette::kTint);
            count->setObjectName(QStringLiteral("partner-detail-company-count"));
            line->addWidget(count);
        }
        line->addWidget(detailGlyph(kDetailChevronGlyph, 14, kDetailBlue));
        line->addStretch(1);
        // A tap opens the company's cards on top.
        struct Tap : QObject {
            std::function<void()> run;
            bool eventFilter(QObject *, QEvent *e) override {
                // Acts on the release and returns false, so the event still reaches the row as
                // usual.
                if (e->type() == QEvent::MouseButtonRelease) run();
                return false;
            }
        };
        auto *tap = new Tap;
        // Makes the row the filter's owner, so both go together when the body is replaced.
        tap->setParent(row);
        // The company is copied, since this runs long after header() has returned.
        tap->run = [this, company] {
            framework::detach(Nav::push(this, new PartnersScreen(company), QStringLiteral("partners_company")),
                              QStringLiteral("partner company"));
        };
        row->installEventFilter(tap);
        column->addWidget(row);
    }
    const QStringList chips = partnerChips(d);
    if (!chips.isEmpty()) {
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("partner-detail-chips"));
        auto *flow = new ChipFlowLayout(holder, 6);
        for (const QString &c : chips) flow->addWidget(new Pill(c, palette::kSlate, palette::kTint, false, {}, holder));
        column->addWidget(holder);
    }
    const QString meta = partnerMetaLine(d);
    if (!meta.isEmpty()) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("partner-detail-meta"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 0);
        line->setSpacing(6);
        // Two figures mark a card shared with the team; any other visibility shows the lock.
        line->addWidget(detailGlyph(d.row.visibilityState == u"team" ? kDetailUsersGlyph : kDetailLockGlyph, 13, palette::kSlateLight));
        auto *label = detailText(meta, 12, QFont::Normal, palette::kSlateLight, QStringLiteral("partner-detail-meta-text"));
        label->setWordWrap(true);
        line->addWidget(label, 1);
        column->addWidget(row);
    }
    return box;
}

// Lists the filled fields for reading, in the order of partnerFields, or returns null when all are
// blank.
QWidget *PartnerDetailScreen::fieldsBlock() {
    const PartnerDetail &d = *state_->detail();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("partner-detail-fields"));
    box->setAutoFillBackground(true);
    // The selector names this box alone, so its white background isn't handed down to the lines
    // inside it.
    box->setStyleSheet(QStringLiteral("#partner-detail-fields{background:#FFFFFF;}"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    int lines = 0;
    for (const PartnerField &f : partnerFields()) {
        const QString key = QString::fromLatin1(f.formKey);
        const QString value = partnerValueOf(d, key);
        if (value.trimmed().isEmpty()) continue;
        // Tests the count before raising it, so a divider stands between lines but not above the
        // first: three filled fields get two dividers.
        if (lines++ > 0) column->addWidget(detailDivider(box));
        std::function<void()> tap;
        // Looks at the first character, so linkKind must point to a string, even an empty one. An
        // empty kind leaves tap unset and the line without a link.
        if (*f.linkKind) tap = [kind = QString::fromLatin1(f.linkKind), value] { openPartnerLink(kind, value); };
        auto *line = new PartnerInfoLine(f.icon, s(QString::fromLatin1(f.labelKey)), value, tap, box);
        line->setObjectName(QStringLiteral("partner-field-") + key);
        column->addWidget(line);
    }
    if (lines == 0) {
        delete box;
        return nullptr;
    }
    return box;
}

// Builds one editor per field that can be changed. The text lives in the state, not in the
// editors, so a rebuild in the middle of an edit brings back what was typed.
QWidget *PartnerDetailScreen::editForm() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("partner-detail-fields"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(4);
    for (const PartnerField &f : partnerFields()) {
        if (f.readOnly) continue;
        const QString key = QString::fromLatin1(f.formKey);
        auto *labelRow = new QHBoxLayout;
        labelRow->setSpacing(6);
        labelRow->addWidget(detailGlyph(f.icon, 13, palette::kSlateLight));
        labelRow->addWidget(detailText(s(QString::fromLatin1(f.labelKey)), 12, QFont::Medium, palette::kSlateLight,
                                 QStringLiteral("partner-edit-label-") + key));
        auto *dot = new QWidget;
        dot->setObjectName(QStringLiteral("partner-edit-dot-") + key);
        dot->setFixedSize(7, 7);
        dot->setStyleSheet(QStringLiteral("background:#0A58CA;border-radius:3px;"));
        // A rebuild while editing must show the dots already earned; later changes come through
        // refreshEditMarks.
        dot->setVisible(state_->changedValues().contains(key));
        labelRow->addWidget(dot);
        labelRow->addStretch(1);
        column->addSpacing(6);
        column->addLayout(labelRow);
        // Read from the edited texts, not from the card, or unsaved changes would vanish from view
        // at the next rebuild.
        const QString value = state_->editText(key);
        if (f.multiline) {
            auto *edit = new QPlainTextEdit(value);
            edit->setObjectName(QStringLiteral("partner-edit-") + key);
            edit->setFont(kitFont(14));
            const int line = edit->fontMetrics().lineSpacing();
            edit->setMinimumHeight(line * 3 + 12);
            edit->setMaximumHeight(line * 8 + 12);
            // Connected after the constructor has filled in the text, so the filling itself isn't
            // taken for an edit.
            connect(edit, &QPlainTextEdit::textChanged, this,
                    [this, edit, key] { state_->setEditText(key, edit->toPlainText()); });
            column->addWidget(edit);
        } else {
            auto *edit = detailLineEditor(value);
            edit->setObjectName(QStringLiteral("partner-edit-") + key);
            const QString kind = QString::fromLatin1(f.linkKind);
            if (kind == u"tel") edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
            else if (kind == u"mail") edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
            else if (kind == u"web") edit->setInputMethodHints(Qt::ImhUrlCharactersOnly);
            // textEdited fires for the user's typing only, not when a program sets the text.
            connect(edit, &QLineEdit::textEdited, this, [this, key](const QString &t) { state_->setEditText(key, t); });
            column->addWidget(edit);
        }
    }
    return box;
}

// Collects what can be done with the card, each row under its own condition, and returns null when
// none applies. Opening a related card is always possible; publishing, copying and deleting wait
// until no request is running.
QWidget *PartnerDetailScreen::actionsBlock() {
    const PartnerDetail &d = *state_->detail();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("partner-detail-actions"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 0);
    column->setSpacing(4);
    const bool busy = state_->busy();
    int n = 0;
    // Adds one action as a card of its own and counts it. The arrow is for rows that lead to
    // another page.
    const auto row = [&](char32_t icon, const QColor &color, const QString &name, const QString &sub,
                         std::function<void()> tap, bool chevron, const char *objectName) {
        SlimRow::Fields fields;
        fields.leading = detailGlyph(icon, 18, color);
        fields.name = name;
        if (!sub.isEmpty()) fields.subtitle = detailText(sub, 12, QFont::Normal, palette::kSlateLight, QStringLiteral("sub"));
        if (chevron) fields.trailing = detailGlyph(kDetailChevronGlyph, 16, palette::kSlateLight);
        fields.onTap = std::move(tap);
        auto *r = new SlimRow(fields);
        r->setObjectName(QString::fromLatin1(objectName));
        column->addWidget(new QCard(r, QMargins(2, 2, 2, 2)));
        ++n;
    };
    // While a request runs, the row keeps its place but gets an empty function and does nothing
    // when tapped. The flag is the one from this rebuild, so the rows change only when the body is
    // drawn again.
    const auto unlessBusy = [busy](std::function<void()> run) { return busy ? std::function<void()>() : run; };
    if (d.row.sourceCardId > 0)
        row(kDetailLayersGlyph, palette::kSlate, s(QStringLiteral("quenda_source_card")) + QStringLiteral(" #") +
                                               QString::number(d.row.sourceCardId), QString(),
            [this, id = d.row.sourceCardId] { openCard(id); }, true, "partner-action-source");
    // The card on screen can itself be the private copy; without the second test the row would
    // open the same card on top of itself.
    if (d.privateCopyId > 0 && d.privateCopyId != d.row.id)
        row(kDetailLockGlyph, palette::kSlate, zelto::tr("Minha cópia privada", "自分の非公開コピー", "My private copy"),
            QStringLiteral("#") + QString::number(d.privateCopyId), [this, id = d.privateCopyId] { openCard(id); }, true,
            "partner-action-copy-row");
    // Publishing is offered to the owner of a draft only, whatever canEdit says.
    if (d.row.isDraft() && d.row.isOwner)
        row(kDetailSendGlyph, kDetailGreen, s(QStringLiteral("quenda_publish")), QString(), unlessBusy([this] {
                framework::detach(state_->publish(), QStringLiteral("partner publish"));
            }), false, "partner-action-publish");
    if (d.canCopyPrivate)
        row(kDetailCopyGlyph, palette::kSlate, s(QStringLiteral("quenda_copy_private")), QString(), unlessBusy([this] {
                framework::detach(state_->copyPrivate(), QStringLiteral("partner copy"));
            }), false, "partner-action-copy");
    if (d.canEdit)
        row(kDetailTrashGlyph, kDetailRed, s(QStringLiteral("quenda_delete_card")), QString(), unlessBusy([this] {
                framework::detach(confirmDelete(), QStringLiteral("partner delete"));
            }), false, "partner-action-delete");
    // As in shareRow, an unused box has no parent and must be deleted here.
    if (n == 0) {
        delete box;
        return nullptr;
    }
    return box;
}

// Lists the linked records by group, with a heading for each. A link's address decides whether an
// entry can be opened.
QWidget *PartnerDetailScreen::historyBlock() {
    const PartnerDetail &d = *state_->detail();
    bool any = false;
    // Groups can be present without items, so the items are looked at first; otherwise the title
    // could stand over nothing.
    for (const RevaveLinkGroup &g : d.revaveLinks) any = any || !g.items.isEmpty();
    if (!any) return nullptr;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("partner-detail-history"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    column->addWidget(detailText(s(QStringLiteral("quenda_revave_history")), 15, QFont::Bold, palette::kInk,
                           QStringLiteral("partner-history-title")));
    // Item 0 is the title just added. It needs side margins of its own because the column has
    // none.
    column->itemAt(0)->widget()->setContentsMargins(16, 4, 16, 0);
    for (const RevaveLinkGroup &g : d.revaveLinks) {
        // Skipped before the heading is made, so an empty group leaves no heading behind.
        if (g.items.isEmpty()) continue;
        column->addWidget(new SectionLabel(g.title));
        for (const RevaveLinkItem &item : g.items) {
            auto *line = new QWidget;
            line->setObjectName(QStringLiteral("partner-history-item"));
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(16, 6, 16, 6);
            row->setSpacing(10);
            auto *date = detailText(item.date, 12, QFont::Normal, palette::kSlateLight, QStringLiteral("partner-history-date"));
            // The same width for each date, so the labels beside them start on one line down the
            // page.
            date->setFixedWidth(84);
            row->addWidget(date, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            // A blank address leaves the entry in ink colour, without hand cursor and without
            // filter; otherwise all three mark it as a link.
            const QString url = item.url.trimmed();
            auto *label = detailText(item.label, 14, QFont::Medium, url.isEmpty() ? palette::kInk : kDetailBlue,
                               QStringLiteral("partner-history-label"));
            label->setWordWrap(true);
            texts->addWidget(label);
            if (!item.status.trimmed().isEmpty())
                texts->addWidget(detailText(item.status, 12, QFont::Normal, palette::kSlateLight,
                                      QStringLiteral("partner-history-status")));
            row->addLayout(texts, 1);
            if (!url.isEmpty()) {
                line->setCursor(Qt::PointingHandCursor);
                struct Tap : QObject {
                    QString url;
                    bool eventFilter(QObject *, QEvent *e) override {
                        if (e->type() == QEvent::MouseButtonRelease) openPartnerLink(QStringLiteral("revave"), url);
                        return false;
                    }
                };
                auto *filter = new Tap;
                filter->url = url;
                // The line owns its filter, as the company row does in header(), and the filter
                // holds its own copy of the address.
                filter->setParent(line);
                line->installEventFilter(filter);
            }
            column->addWidget(line);
        }
    }
    return box;
}

// Shares the card's vCard text as a UTF-8 file. It runs straight from a chip's tap, so a failure
// is caught here and told in a toast instead of leaving through Qt's event handling.
void PartnerDetailScreen::shareVcard() {
    const auto &d = state_->detail();
    if (!d) return;
    try {
        // Only the second file name uses the card's name: card 42 without a name gives
        // contact_42.vcf and contact.vcf.
        const QString name = d->row.name.isEmpty() ? QStringLiteral("contact") : d->row.name;
        sharePartnerFile(QStringLiteral("contact_%1.vcf").arg(d->row.id), d->vcard.toUtf8(), QStringLiteral("text/vcard"),
                         name + QStringLiteral(".vcf"), d->row.name, this);
    } catch (...) {
        toast(s(QStringLiteral("quenda_share_error")));
    }
}

QCoro::Task<void> PartnerDetailScreen::shareImage() {
    const auto &d = state_->detail();
    if (!d) co_return;
    // d refers to the state's card, which a reload may replace during the download. The id and the
    // name are therefore copied first, and d isn't used after the co_await.
    const qint64 id = d->row.id;
    const QString name = d->row.name;
    QPointer<PartnerDetailScreen> self(this);
    try {
        const QByteArray bytes = co_await PartnersApi::downloadCardImage(id);
        // A page closed during the download ends the sharing without a message. The catch below
        // needs no such test, since the toast uses nothing of the screen.
        if (!self) co_return;
        sharePartnerFile(QStringLiteral("share_%1.jpg").arg(id), bytes, QStringLiteral("image/jpeg"),
                         QStringLiteral("share_%1.jpg").arg(id), name, self);
    } catch (...) {
        toast(s(QStringLiteral("quenda_share_error")));
    }
}

QCoro::Task<void> PartnerDetailScreen::confirmDelete() {
    QPointer<PartnerDetailScreen> self(this);
    const bool yes = co_await confirmAction(this, s(QStringLiteral("quenda_delete_card")),
                                            s(QStringLiteral("quenda_delete_confirm")), s(QStringLiteral("common_delete")),
                                            true);
    // Besides a refusal, this covers a page that was closed while the question was open; its state
    // is gone with it.
    if (!yes || !self) co_return;
    co_await self->state_->remove();
}

// Three waits in a row: the source, the photo and the upload. Each of the first two can end with
// nothing chosen, or with the page gone, and the next step runs only after both have been checked.
QCoro::Task<void> PartnerDetailScreen::replaceImage(bool back) {
    // Tested again here because afterClick runs this after the click, when another request may
    // have begun.
    if (state_->busy()) co_return;
    QPointer<PartnerDetailScreen> self(this);
    const std::optional<ImageSource> source = co_await askImageSource();
    if (!source || !self) co_return;
    const std::optional<CardPhoto> photo = co_await pickCardPhoto(*source, this);
    if (!photo) co_return;
    if (!self) {
        // The photo was already made but its page is gone, so no upload will use it; it is removed
        // here so that it isn't left behind.
        deleteQuietly(*photo);
        co_return;
    }
    co_await self->state_->uploadImage(*photo, back);
}

// One question serves both sides; its text names the side, so the user sees which picture will go.
QCoro::Task<void> PartnerDetailScreen::confirmDeleteImage(bool back) {
    QPointer<PartnerDetailScreen> self(this);
    const bool yes = co_await confirmAction(this, s(QStringLiteral("quenda_delete_image")),
                                            s(QString::fromLatin1(back ? "quenda_back_image" : "quenda_front_image")),
                                            s(QStringLiteral("common_delete")), true);
    if (!yes || !self) co_return;
    co_await self->state_->deleteImage(back);
}

// ---- PartnerImageViewer

PartnerImageViewer::PartnerImageViewer(const QString &url, const QString &title, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("partner-image-viewer"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // The page needs the focus, or keyPressEvent would not get the zoom keys.
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QAppBar(title, {}, this);
    bar->setStyleSheet(QStringLiteral("background:#000000;color:#FFFFFF;"));
    column->addWidget(bar);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setStyleSheet(QStringLiteral("background:#000000;"));
    auto *image = new NetImage;
    image->setObjectName(QStringLiteral("partner-image-viewer-image"));
    image->setFit(ImageFit::Contain);
    image->setAuthAddress(url);
    // 2560, well above the 720 used on the card page, so that there is detail left to see when
    // zoomed in.
    image->setCacheWidth(2 * 1280);
    image->setUrl(url);
    image_ = image;
    // The scroll area isn't set to resize its widget, so the picture's size is ours to set, in
    // layoutImage. That is what lets it grow beyond the view and be scrolled.
    scroll_->setWidget(image_);
    column->addWidget(scroll_, 1);
}

// Every zoom change in this class comes through here. The lower limit of 1.0 is the picture fitted
// to the view, so it can't be made smaller than that.
void PartnerImageViewer::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, 1.0, kMaxZoom);
    layoutImage();
}

// Sizes the picture's box as the view times the zoom: a view of 800 by 600 at 1.25 gives 1000 by
// 750. The picture keeps its own proportions inside, as its fit is Contain.
void PartnerImageViewer::layoutImage() {
    const QSize view = scroll_->viewport()->size();
    const QSize size(int(view.width() * zoom_), int(view.height() * zoom_));
    image_->resize(size);
    // image_ is kept as a plain widget; the cast holds because the constructor puts only a
    // NetImage there.
    static_cast<NetImage *>(image_)->setBox(size.width(), size.height());
}

void PartnerImageViewer::wheelEvent(QWheelEvent *event) {
    // The two steps undo each other (1.25 x 0.8 = 1), so one in and one out return to the same
    // zoom unless a limit cut one of them off.
    setZoom(zoom_ * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
    event->accept();
}

void PartnerImageViewer::keyPressEvent(QKeyEvent *event) {
    // The equals key counts as plus, since on many keyboards the two share a key and plus needs
    // Shift.
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal) setZoom(zoom_ * 1.25);
    else if (event->key() == Qt::Key_Minus) setZoom(zoom_ * 0.8);
    else QWidget::keyPressEvent(event);
}

// Keeps the zoom factor and applies it to the new view, so a fitted picture stays fitted when the
// window changes.
void PartnerImageViewer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutImage();
}

} // namespace zelto
