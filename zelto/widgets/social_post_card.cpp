/*
 * Lays out, paints and runs the approval card of a social post. Pure geometry functions turn a
 * state and a width into rectangles, and the same functions serve height queries, child placement
 * and painting, so these agree. The state sits in a SocialPostStates shared by a list and its
 * cards, keyed by message id; the flows change it and call refresh, which places the children
 * again and reports a new height. Deciding and editing are coroutines that check after a wait
 * whether the card still exists. SocialPostRows makes cards for the rows being placed, and
 * dropOutside afterwards removes the rest.
 */
#include "zelto/widgets/social_post_card.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/net_image.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

constexpr int kSnsPad = 12;
constexpr int kSnsButtonHeight = 36;
constexpr int kSnsButtonGap = 8;
constexpr int kSnsButtonLineGap = 4;
// Used for both measuring and drawing; if the two differed, text would wrap differently from the
// height reserved for it.
constexpr int kSnsTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
const QColor kSnsError{0xDC, 0x26, 0x26};

struct SnsFonts {
    QFont header = kitFont(14, QFont::DemiBold), title = kitFont(14, QFont::DemiBold), caption = kitFont(13),
          meta = kitFont(12), error = kitFont(12), button = kitFont(14, QFont::Medium);
    static const SnsFonts &get() {
        static const SnsFonts *fonts = new SnsFonts;  // kept until the process ends, like the tiles' fonts
        return *fonts;
    }
};

// Height of `text` wrapped at `width`. The box is made very tall so that just the width limits the
// text, and a width of 0 or less is measured as 1. Empty text takes no height, not one blank line.
int snsTextHeight(const QFont &font, const QString &text, int width) {
    if (text.isEmpty()) return 0;
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), kSnsTextFlags, text).height();
}

QString snsHeader(const SocialPost &post) { return QStringLiteral("SNS担当 · ") + socialStatusLabel(post.status()); }

QString snsApproveText() { return zelto::tr("Aprovar", "承認", "Approve"); }
QString snsRejectText() { return zelto::tr("Recusar", "却下", "Reject"); }
QString snsEditText() { return zelto::tr("Editar", "編集", "Edit"); }

// The 32 is the 16 pixels of left and right padding that the card's button style sheet sets;
// change both together.
int snsButtonWidth(const QString &text) { return QFontMetrics(SnsFonts::get().button).horizontalAdvance(text) + 32; }

} // namespace

// A status not listed here sends the user to the history instead of naming a state.
QString socialStatusLabel(const QString &status) {
    if (status == u"pending") return zelto::tr("Aguardando aprovação", "承認待ち", "Awaiting approval");
    if (status == u"approved") return zelto::tr("Aprovado · aguarda horário", "承認済み・送信予定", "Approved · scheduled");
    if (status == u"rejected") return zelto::tr("Recusado", "却下済み", "Rejected");
    if (status == u"published") return zelto::tr("Publicado", "公開済み", "Published");
    if (status == u"sending") return zelto::tr("Enviando", "送信中", "Sending");
    if (status == u"deleted") return zelto::tr("Excluído", "削除済み", "Deleted");
    return zelto::tr("Confira o histórico", "履歴を確認してください", "Check the history");
}

// Other platform names are shown as they came. With no platforms the first line is blank, but the
// line break stays.
QString socialPlatformsLine(const SocialPost &post) {
    QStringList names;
    for (const QString &p : post.platforms()) {
        if (p == u"instagram") names << QStringLiteral("Instagram");
        else if (p == u"facebook") names << QStringLiteral("Facebook");
        else names << p;
    }
    return names.join(QStringLiteral(" · ")) + QLatin1Char('\n') + post.suggestedAt() + QStringLiteral(" JST");
}

// Looks up without inserting, unlike at(), so asking for the height of a row that has had no card
// leaves the map as it was.
SocialCardState SocialPostStates::stateOf(const Message &message) const {
    const auto it = states_.constFind(message.id);
    if (it != states_.constEnd()) return *it;
    SocialCardState s;
    s.post = SocialPost(message.socialPost);
    return s;
}

// ---- geometry

SocialPreviewGeometry socialPreviewGeometry(const SocialPost &post, int width, bool compact) {
    const SnsFonts &f = SnsFonts::get();
    SocialPreviewGeometry g;
    // `y` runs down the preview. The 8 pixel gaps are added even after an empty text, while a
    // missing picture takes no room. In the compact form a title 20 high puts the picture at 28
    // and the caption at 28 + 180 + 8 = 216.
    int y = 0;
    const int titleH = snsTextHeight(f.title, post.title(), width);
    g.title = QRect(0, y, width, titleH);
    y += titleH + 8;
    if (post.safeImage()) {
        g.image = QRect(0, y, width, compact ? 180 : 220);
        y += g.image.height() + 8;
    }
    const int captionH = snsTextHeight(f.caption, post.caption(), width);
    g.caption = QRect(0, y, width, captionH);
    y += captionH + 8;
    const int metaH = snsTextHeight(f.meta, socialPlatformsLine(post), width);
    g.meta = QRect(0, y, width, metaH);
    y += metaH;
    g.height = y;
    return g;
}

SocialCardGeometry socialCardGeometry(const SocialCardState &s, int width) {
    const SnsFonts &f = SnsFonts::get();
    SocialCardGeometry g;
    // The lower bound of 25 leaves at least 1 pixel between the two paddings; at the upper bound
    // of 540 the inner width is 516.
    g.width = std::clamp(width, 2 * kSnsPad + 1, int(SocialPostCard::kMaxWidth));
    const int inner = g.width - 2 * kSnsPad;
    int y = kSnsPad;
    const int headerH = snsTextHeight(f.header, snsHeader(s.post), inner);
    g.header = QRect(kSnsPad, y, inner, headerH);
    y += headerH + 10;
    // Measured in the non-compact form, as the card creates its preview; a mismatch would leave a
    // wrong height for the picture.
    const int previewH = socialPreviewGeometry(s.post, inner, false).height;
    g.preview = QRect(kSnsPad, y, inner, previewH);
    y += previewH;
    if (!s.error.isEmpty()) {
        y += 8;
        const int h = snsTextHeight(f.error, s.error, inner);
        g.error = QRect(kSnsPad, y, inner, h);
        y += h;
    }
    // While the dialog waits for an answer the card is still busy but no request runs, so the bar
    // and its 12 pixels go away.
    if (s.busy && !s.confirming) {
        y += 8;
        g.progress = QRect(kSnsPad, y, inner, 4);
        y += 4;
    }
    if (s.post.actionable()) {
        y += 10;
        int x = kSnsPad;
        // Places one button after another and starts a new line when the next does not fit. With
        // an inner width of 200 and buttons of 90, 70 and 80, the first two start at 12 and 110;
        // the third would run from 188 to 268, past the edge at 212, so it goes to 12 and 40
        // pixels lower.
        const auto next = [&](const QString &text) {
            const int w = std::min(inner, snsButtonWidth(text));
            // The first button of a line is not moved down, however wide it is; its width was
            // already cut to the inner width.
            if (x > kSnsPad && x + w > kSnsPad + inner) {
                x = kSnsPad;
                y += kSnsButtonHeight + kSnsButtonLineGap;
            }
            const QRect r(x, y, w, kSnsButtonHeight);
            x += w + kSnsButtonGap;
            return r;
        };
        g.approve = next(snsApproveText());
        // Skipping the call leaves no hole in the line, and the rectangle stays empty, which
        // refresh takes as hidden.
        if (s.post.detailUri()) g.edit = next(snsEditText());
        g.reject = next(snsRejectText());
        y += kSnsButtonHeight;
    }
    g.height = y + kSnsPad;
    return g;
}

// ---- preview

SocialPostPreview::SocialPostPreview(SocialPost post, bool compact, QWidget *parent)
    : QWidget(parent), compact_(compact) {
    setObjectName(QStringLiteral("sns-preview"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setPost(post);
}

void SocialPostPreview::setPost(const SocialPost &post) {
    // A text change with the same address keeps the view and its picture. Without a view this is
    // false, so the first picture, or one that follows a post without a picture, gets a new view.
    const bool sameImage = post.imageUrl() == post_.imageUrl() && image_;
    post_ = post;
    if (!post_.safeImage()) {
        // An address that fails the check is never asked for.
        delete image_;
        image_ = nullptr;
    } else if (!sameImage) {
        delete image_;
        image_ = new NetImage(this);
        image_->setObjectName(QStringLiteral("sns-image"));
        image_->setFit(ImageFit::Contain);
        auto *unavailable = new QLabel(zelto::tr("Imagem indisponível", "画像を表示できません", "Image unavailable"));
        unavailable->setObjectName(QStringLiteral("sns-image-unavailable"));
        unavailable->setAlignment(Qt::AlignCenter);
        unavailable->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kMuted.name()));
        image_->setErrorView(unavailable);
        // Gives the new view its box before it receives an address and is shown.
        placeImage();
        image_->setUrl(post_.imageUrl());
        image_->show();
    }
    // Needed for a kept view too: a longer title moves the picture down although its address is
    // the same.
    placeImage();
    updateGeometry();
    update();
}

int SocialPostPreview::heightForWidth(int width) const { return socialPreviewGeometry(post_, width, compact_).height; }

QSize SocialPostPreview::sizeHint() const {
    // These are the widths the preview gets in its two places: 440 less margins of 20 on both
    // sides in the dialog, and 540 less the paddings in the card.
    const int w = compact_ ? 400 : SocialPostCard::kMaxWidth - 2 * kSnsPad;
    return {w, heightForWidth(w)};
}

void SocialPostPreview::placeImage() {
    if (!image_) return;
    const QRect box = socialPreviewGeometry(post_, width(), compact_).image;
    image_->setBox(box.width(), box.height());
    image_->setGeometry(box);
}

void SocialPostPreview::resizeEvent(QResizeEvent *) { placeImage(); }

void SocialPostPreview::paintEvent(QPaintEvent *) {
    const SnsFonts &f = SnsFonts::get();
    const SocialPreviewGeometry g = socialPreviewGeometry(post_, width(), compact_);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(palette::kInk);
    p.setFont(f.title);
    p.drawText(g.title, kSnsTextFlags, post_.title());
    p.setFont(f.caption);
    p.setPen(palette::kSlate);
    p.drawText(g.caption, kSnsTextFlags, post_.caption());
    p.setFont(f.meta);
    p.setPen(palette::kSlateLight);
    p.drawText(g.meta, kSnsTextFlags, socialPlatformsLine(post_));
}

// ---- card

SocialPostCard::SocialPostCard(qint64 messageId, SocialPost post, std::shared_ptr<SocialPostStates> states, QWidget *parent)
    : QWidget(parent), messageId_(messageId), states_(states ? std::move(states) : std::make_shared<SocialPostStates>()) {
    setObjectName(QStringLiteral("sns-%1").arg(messageId));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(kMaxWidth);
    // Has to be read before at() below, which creates the entry it looks for.
    const bool known = states_->find(messageId_) != nullptr;
    if (!known) states_->at(messageId_).post = post;
    preview_ = new SocialPostPreview(state().post, false, this);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("sns-progress"));
    // An empty range makes Qt show a busy indicator without a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(4);
    const auto button = [this](const QString &name, const QString &text, const char *variant) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        if (variant) b->setProperty("variant", QString::fromLatin1(variant));
        b->setFont(SnsFonts::get().button);
        b->setStyleSheet(QStringLiteral("padding: 6px 16px; ") + fontCss(SnsFonts::get().button));
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    approve_ = button(QStringLiteral("sns-approve"), snsApproveText(), nullptr);
    edit_ = button(QStringLiteral("sns-edit"), snsEditText(), "outlined");
    reject_ = button(QStringLiteral("sns-reject"), snsRejectText(), "text");
    connect(approve_, &QPushButton::clicked, this, [this] { framework::detach(decide(QStringLiteral("approve")), QStringLiteral("social post")); });
    connect(reject_, &QPushButton::clicked, this, [this] { framework::detach(decide(QStringLiteral("reject")), QStringLiteral("social post")); });
    connect(edit_, &QPushButton::clicked, this, [this] { framework::detach(edit(), QStringLiteral("social post editor")); });
    // A card made again for its row takes the message's copy through the version rule.
    if (known) setPost(messageId_, post);
    // Runs even after setPost, which returns early when it keeps the stored post and would leave
    // the new buttons unplaced.
    refresh();
}

// Uses find so that no entry is created on the way out. The post and the error line stay in the
// entry for the next card of this message.
SocialPostCard::~SocialPostCard() {
    // A flow still running drops its result; the row shows no request any more.
    if (SocialCardState *s = states_->find(messageId_)) s->busy = s->confirming = false;
}

// Fetch the state again after a wait instead of holding the reference: another card may insert
// into the shared hash meanwhile, and that can move its entries.
const SocialCardState &SocialPostCard::state() const { return states_->at(messageId_); }
SocialCardState &SocialPostCard::state() { return states_->at(messageId_); }

// With an own version 5, an incoming 4 or 5 is turned down as long as it can be approved. An
// incoming copy without that right wins whatever its version, so the loss of the right reaches the
// card.
bool SocialPostCard::keepsOwn(const SocialPost &own, const SocialPost &incoming) {
    return own.version() >= incoming.version() && incoming.canApprove();
}

void SocialPostCard::setPost(qint64 messageId, const SocialPost &post) {
    if (messageId == messageId_ && keepsOwn(state().post, post)) return;
    if (messageId != messageId_) {
        // The id changes first because state() looks up by it; the assignment below then goes to
        // the new message's entry and leaves the old one alone.
        messageId_ = messageId;
        setObjectName(QStringLiteral("sns-%1").arg(messageId));
    } else if (state().post.map() == post.map()) {
        // An identical post needs no new layout.
        return;
    }
    state().post = post;
    refresh();
}

QSize SocialPostCard::sizeHint() const { return {kMaxWidth, heightForWidth(kMaxWidth)}; }

// Brings the children in line with the state; call it after a change to the state. A width of 0 is
// laid out as kMaxWidth.
void SocialPostCard::refresh() {
    const SocialCardState &s = state();
    const SocialCardGeometry g = socialCardGeometry(s, width() > 0 ? width() : kMaxWidth);
    preview_->setPost(s.post);
    preview_->setGeometry(g.preview);
    progress_->setVisible(!g.progress.isEmpty());
    progress_->setGeometry(g.progress);
    // An empty rectangle means the button is not offered. A busy card keeps its buttons in place
    // but disabled, also while the dialog is open.
    for (const auto &[b, r] : {std::pair{approve_, g.approve}, std::pair{edit_, g.edit}, std::pair{reject_, g.reject}}) {
        b->setVisible(!r.isEmpty());
        b->setGeometry(r);
        b->setEnabled(!s.busy);
    }
    updateGeometry();
    update();
    // Reporting just a different height ends the round trip in which a relayout resizes the card
    // and resizeEvent comes back here. The first refresh differs from the initial -1, but it runs
    // in the constructor, before anyone can connect.
    if (g.height != shownHeight_) {
        shownHeight_ = g.height;
        emit changed();
    }
}

void SocialPostCard::resizeEvent(QResizeEvent *) { refresh(); }

// Paints the frame, header and error line; the preview, bar and buttons are child widgets and draw
// themselves.
void SocialPostCard::paintEvent(QPaintEvent *) {
    const SnsFonts &f = SnsFonts::get();
    const SocialCardState &s = state();
    const SocialCardGeometry g = socialCardGeometry(s, width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel inset centres the 1 pixel border on the pixels, so it stays sharp and inside
    // the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setPen(QPen(palette::kBorder, 1));
    p.setBrush(Qt::white);
    p.drawPath(shape);
    p.setClipPath(shape);
    p.setPen(palette::kInk);
    p.setFont(f.header);
    p.drawText(g.header, kSnsTextFlags, snsHeader(s.post));
    if (!g.error.isEmpty()) {
        p.setPen(kSnsError);
        p.setFont(f.error);
        p.drawText(g.error, kSnsTextFlags, s.error);
    }
}

// Asks in a dialog and answers true for a confirmed action. The arguments are taken by value
// because the coroutine outlives the call that starts it. An action other than approve gets the
// reject wording.
QCoro::Task<bool> SocialPostCard::confirm(QString action, SocialPost fresh) {
    const bool approve = action == u"approve";
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("sns-dialog"));
    content->setFixedWidth(440);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 12);
    auto *title = new QLabel(approve ? zelto::tr("Aprovar publicação pública?", "公開投稿を承認しますか？", "Approve this public post?")
                                     : zelto::tr("Recusar este rascunho?", "この下書きを却下しますか？", "Reject this draft?"));
    title->setObjectName(QStringLiteral("sns-dialog-title"));
    title->setFont(kitFont(18, QFont::DemiBold));
    title->setWordWrap(true);
    column->addWidget(title);
    auto *body = new QWidget;
    auto *inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    auto *text = new QLabel(approve ? zelto::tr("Este conteúdo poderá ser publicado nas redes da ORVANE no horário indicado.",
                                                "指定時刻にORVANEのSNSへ公開される内容です。",
                                                "This content may be published on ORVANE social accounts at the indicated time.")
                                    : zelto::tr("Este rascunho não será publicado.", "この下書きは公開されません。",
                                                "This draft will not be published."));
    text->setObjectName(QStringLiteral("sns-dialog-text"));
    text->setWordWrap(true);
    inner->addWidget(text);
    inner->addSpacing(12);
    inner->addWidget(new SocialPostPreview(fresh, true));
    inner->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    // 400 is the dialog's width without its margins. A preview needing 300 asks for 304 and shows
    // whole; one needing 600 asks for 420 and can scroll.
    scroll->setMinimumHeight(std::min(420, body->heightForWidth(400) + 4));
    column->addWidget(scroll, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(zelto::tr("Cancelar", "キャンセル", "Cancel"));
    cancel->setObjectName(QStringLiteral("sns-cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto *yes = new QPushButton(approve ? snsApproveText() : snsRejectText());
    yes->setObjectName(QStringLiteral("sns-confirm"));
    actions->addWidget(cancel);
    actions->addWidget(yes);
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { closeDialog(content, false); });
    QObject::connect(yes, &QPushButton::clicked, content, [content] { closeDialog(content, true); });
    auto shown = showAppDialog(content);
    const QVariant answer = co_await std::move(shown);
    // An answer that is not a bool, such as an empty one, counts as no.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

// Reads the post again, asks the user about that fresh copy and sends the decision with it. `busy`
// stays set from start to end, which turns away a second decide or edit on this message.
QCoro::Task<void> SocialPostCard::decide(QString action) {
    if (busy() || !post().actionable() || messageId_ <= 0) co_return;
    // Becomes null when the card is deleted, which can happen during a wait; it is tested after a
    // co_await, before members are used.
    QPointer<SocialPostCard> self(this);
    // Keeps the flow's requests on one message even if setPost gives the card another id
    // meanwhile.
    const qint64 id = messageId_;
    state().busy = true;
    state().error.clear();
    refresh();
    bool failed = false;
    try {
        auto reading = SocialPostApi::detail(id);
        SocialPost fresh = co_await std::move(reading);
        if (!self) co_return;
        state().post = fresh;
        refresh();
        // If someone else has decided in the meantime, the card shows the new status without its
        // buttons and no question is asked.
        if (fresh.actionable()) {
            state().confirming = true;
            refresh();
            auto asking = confirm(action, fresh);
            const bool yes = co_await std::move(asking);
            if (!self) co_return;
            // Cleared before the decision is sent, so the progress bar comes back for that
            // request.
            state().confirming = false;
            refresh();
            if (yes) {
                auto deciding = SocialPostApi::decide(action, id, fresh);
                SocialPost done = co_await std::move(deciding);
                if (!self) co_return;
                state().post = done;
                refresh();
            }
        }
    } catch (...) {
        // C++ does not allow co_await inside a catch block, so the failure is noted here and dealt
        // with below.
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        // After an error the outcome is unknown, as the request may have taken effect, so the post
        // is read once more to show its actual status. `confirming` is reset because the error may
        // have come from the dialog.
        state().confirming = false;
        try {
            auto reading = SocialPostApi::detail(id);
            SocialPost fresh = co_await std::move(reading);
            if (self) self->state().post = fresh;
        } catch (...) {
            // The error line below says to check; the card keeps what it had.
        }
        if (!self) co_return;
        state().error = zelto::tr("Não foi possível confirmar. Confira o estado atualizado antes de tentar novamente.",
                                  "確認できませんでした。再操作の前に最新の状態を確認してください。",
                                  "Could not confirm. Check the updated status before trying again.");
    }
    // Reached after success, refusal and failure alike. When the card is gone, its destructor has
    // already cleared the flag.
    state().busy = false;
    refresh();
}

// Follows the same busy and error pattern as decide, but passes on the post the card holds and
// does not read it again afterwards.
QCoro::Task<void> SocialPostCard::edit() {
    if (!post().detailUri() || busy()) co_return;
    QPointer<SocialPostCard> self(this);
    state().busy = true;
    state().error.clear();
    refresh();
    bool failed = false;
    try {
        auto opening = openSocialPostEditor(post());
        co_await std::move(opening);
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    if (failed)
        state().error = zelto::tr("Não foi possível abrir a edição. Confira sua conexão.", "編集画面を開けませんでした。接続をご確認ください。",
                                  "Could not open the editor. Check your connection.");
    state().busy = false;
    refresh();
}

// ---- the cards of a list

SocialPostRows::SocialPostRows(QWidget *host) : QObject(host), host_(host) {}

// Makes or updates the card of one row. The key goes into `placed`, which the caller then gives to
// dropOutside; a key missing there loses its card. The pointer is also null when the card was
// deleted elsewhere, and a new one is then made.
void SocialPostRows::place(const QString &key, const Message &message, const QRect &rect, QSet<QString> &placed) {
    if (!host_) return;
    placed.insert(key);
    QPointer<SocialPostCard> &card = cards_[key];
    if (!card) {
        // The new card shares the list's states, so it shows the post and error that an earlier
        // card of this message left there.
        card = new SocialPostCard(message.id, SocialPost(message.socialPost), states_, host_);
        card->setGeometry(rect);
        card->show();
        // Taking the row's width is no change: the row was laid out at that height.
        connect(card, &SocialPostCard::changed, this, [this, key] { emit relayoutRequested(key); });
        return;
    }
    card->setPost(message.id, SocialPost(message.socialPost));
    if (card->geometry() != rect) card->setGeometry(rect);
}

// Forgets cards that are off screen or already deleted; their states stay in the shared map.
// deleteLater lets an event the card is still handling finish first.
void SocialPostRows::dropOutside(const QSet<QString> &placed) {
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (!it.value() || !placed.contains(it.key())) {
            if (it.value()) it.value()->deleteLater();
            // erase answers the next entry, so the iterator advances by itself in the other branch
            // alone.
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace zelto
