/*
 * Draws the bar across the top of a chat room and keeps it current: a back button or a gap, the
 * avatar, a title block with a subtitle line, and the tool buttons. rebuild() derives a model from
 * the conversation, the panel around the widget and the window's width, then replaces all but the
 * first two layout items. Narrower changes go through buildSubtitle(), buildStatus(),
 * syncTranslation() and syncTextSize(), which touch only the widgets the last rebuild left in the
 * member pointers. Those pointers are cleared whenever their widgets are retired, and each narrow
 * update returns early on null. Taps leave through the shared `actions` functions, which are
 * tested for being empty before a call.
 */
#include "zelto/screens/chat_room/chat_room_header.h"

#include "zelto/core/activity_text.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/nav.h"
#include "zelto/api/stories_store.h"
#include "zelto/core/text_scale.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/l10n/panel_strings.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/chat_room/chat_room_header_panel.h"
#include "zelto/screens/chat_room/conversation_translation.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/routes.h"
#include "zelto/widgets/activity_ticker.h"
#include "zelto/widgets/agent_name.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/profile_card.h"
#include "zelto/widgets/self_memo_badge.h"
#include "zelto/widgets/site_status_pill.h"
#include "zelto/widgets/story_aware_avatar.h"
#include "zelto/widgets/typing_faces.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

// Lucide glyphs of the header.
constexpr char32_t kHdrBack = 0xe048;       // arrow-left
constexpr char32_t kHdrPhone = 0xe133;      // phone
constexpr char32_t kHdrVideo = 0xe1a5;      // video
constexpr char32_t kHdrLanguages = 0xe0fe;  // languages
constexpr char32_t kHdrGroup = 0xe342;      // user-cog
constexpr char32_t kHdrSmaller = 0xe585;    // a-arrow-down
constexpr char32_t kHdrBigger = 0xe586;     // a-arrow-up
constexpr char32_t kHdrSearch = 0xe151;     // search
constexpr char32_t kHdrMaximize = 0xe113;   // maximize-2
constexpr char32_t kHdrRestore = 0xe11b;    // minimize-2
constexpr char32_t kHdrClose = 0xe1b2;      // x
constexpr char32_t kHdrWebsite = 0xe0e8;    // globe
constexpr char32_t kHdrCompany = 0xe290;    // building-2
constexpr char32_t kHdrLink = 0xe0b9;       // external-link

const QColor kHdrSlate{0x64, 0x74, 0x8B};
const QColor kHdrAmber{0xB4, 0x53, 0x09};
const QColor kHdrAmberGround{0xFE, 0xF3, 0xC7};
const QColor kHdrAmberLine{0xFC, 0xD3, 0x4D};
const QColor kHdrAttention{0x7F, 0xB8, 0xF0};
const QColor kHdrNavy{0x0B, 0x25, 0x45};

// A widget whose click (press and release inside) runs `onTap`; opaque to hits.
class HeaderTapArea : public QWidget {
public:
    HeaderTapArea(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press keeps it from passing on to the parent widget. A press with another
    // button clears pressed_, so a left release that follows it is no tap.
    void mousePressEvent(QMouseEvent *e) override {
        pressed_ = e->button() == Qt::LeftButton;
        e->accept();
    }
    // The state is settled before onTap_ runs, because the tap may rebuild the header and retire
    // this very widget; nothing is read from it afterwards.
    void mouseReleaseEvent(QMouseEvent *e) override {
        const bool tap = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        pressed_ = false;
        e->accept();
        if (tap && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
    bool pressed_ = false;
};

// The Ignored width policy lets a long text be squeezed by the layout rather than widen the
// header. Callers that want the label as wide as its text set the policy to Preferred afterwards.
ElidedLabel *headerLabel(const QString &text, int px, QFont::Weight weight, const QColor &colour, QWidget *parent) {
    auto *label = new ElidedLabel(text, parent);
    label->setFont(kitFont(px, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QLabel *headerGlyph(char32_t glyph, int px, const QColor &colour, QWidget *parent) {
    auto *label = new QLabel(lucideGlyph(glyph), parent);
    label->setFont(lucideFont(px));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setFixedWidth(px + 1);
    return label;
}

// Replaces `old` by nothing now and deletes it later (a tap may still be running inside it).
void retireHeaderPart(QWidget *old) {
    // Null is normal here: the first rebuild has no old parts, and the spacers in a layout have no
    // widget.
    if (!old) return;
    old->hide();
    // Without a parent the old part is out of the header at once, so a search by object name finds
    // only its replacement, although the object lives on until the event loop deletes it.
    old->setParent(nullptr);
    old->deleteLater();
}

// The subtitle line's one height: the tallest of its texts, links and faces.
int subtitleLineHeight() {
    // Measured from the same fonts and face size that buildSubtitle() uses. A new font or a larger
    // face there has to be added here too, or the fixed height will cut it off.
    return std::max({QFontMetrics(kitFont(12, QFont::Medium)).height(), QFontMetrics(kitFont(11, QFont::DemiBold)).height(),
                     QFontMetrics(lucideFont(11)).height(), TypingFaces::sizeFor(1, 14).height()});
}

void setHeaderTickerColour(QWidget *ticker, const QString &phase) {
    const QColor colour = Q::phaseColor(phase);
    // Runs on each new activity list, so an unchanged colour leaves the palette alone and causes
    // no needless repaint.
    if (ticker->palette().color(QPalette::WindowText) == colour) return;
    QPalette pal = ticker->palette();
    pal.setColor(QPalette::WindowText, colour);
    ticker->setPalette(pal);
}

QString headerTextSizeTip(const char *pt, const char *ja, const char *en) {
    return zelto::tr(pt, ja, en) + QStringLiteral(" · ") + TextScale::label(TextScale::value().value());
}

} // namespace

// The standard wiring of the header's taps to the app. Each entry can be replaced or left empty on
// its own, as the call sites check before calling.
HeaderActions HeaderActions::defaults() {
    HeaderActions a;
    a.openChatInfo = [](QWidget *context, qint64 id) { Routes::openChatInfo(context, id); };
    a.openUser = [](QWidget *context, qint64 id) { Routes::openUser(context, id); };
    a.storyAvatarTap = [](QWidget *context, qint64 userId, const QString &title, std::function<void()> info) {
        // The zelto:: prefix is needed: inside this member function the bare name would find the
        // member being assigned, not the free function.
        framework::detach(zelto::storyAvatarTap(context, userId, title, std::move(info)), QStringLiteral("story avatar"));
    };
    a.openGroupSettings = [](QWidget *context, qint64 id) { Routes::openGroupSettings(context, id); };
    a.startCall = [](qint64 id, bool video) { Routes::startCall(id, video); };
    a.openExternal = [](const QString &address) { framework::detach(Nav::openExternal(address), QStringLiteral("open link")); };
    a.showTranslation = [](QWidget *context, qint64 id, const QString &sendLang) {
        framework::detach(showConversationTranslation(context, id, sendLang), QStringLiteral("conversation translation"));
    };
    a.textSmaller = [] { framework::detach(TextScale::smaller(), QStringLiteral("text smaller")); };
    a.textBigger = [] { framework::detach(TextScale::bigger(), QStringLiteral("text bigger")); };
    a.toggleMaximize = [](qint64 id) { PanelControls::I().toggleMaximize(id); };
    a.closePanel = [](qint64 id) { PanelControls::I().closePanel(id); };
    return a;
}

ChatRoomHeader::ChatRoomHeader(qint64 conversationId, bool embedded, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId), embedded_(embedded) {
    setObjectName(QStringLiteral("chat-room-header"));
    // Tells Qt not to clear the background first, so paintEvent() has to cover every pixel of the
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    // The bottom margin of 1 px keeps the children off the border line that paintEvent() draws
    // there.
    row_->setContentsMargins(0, 0, 0, 1);
    row_->setSpacing(0);
    // zelto::tr is spelled out because the bare name inside a QObject class means QObject::tr.
    back_ = new IconBtn(kHdrBack, {}, zelto::tr("Voltar", "戻る", "Back"), 36, 18, false, kHdrSlate, this);
    back_->setObjectName(QStringLiteral("chat-room-back"));
    back_->setVisible(!embedded_);
    backGap_ = new QWidget(this);
    backGap_->setFixedWidth(12);
    backGap_->setVisible(embedded_);
    // The back button and the gap are both in the layout, with one of them hidden. They are items
    // 0 and 1, which rebuild() relies on when it clears everything from index 2 on; another
    // permanent item here means changing that number.
    row_->addWidget(back_);
    row_->addWidget(backGap_);

    auto &engine = ChatController::I();
    // The listeners hold a guarded pointer, so a call that arrives after the header is gone does
    // nothing.
    QPointer<ChatRoomHeader> self(this);
    conversationsSub_ = engine.conversations.listen([self](const auto &) {
        if (self) self->rebuild();
    });
    activitySub_ = engine.activities.listen([self](const auto &) {
        if (self) self->activitiesChanged();
    });
    // This fires for anybody's status. buildStatus() is cheap and returns at once unless the
    // subtitle line is showing a person's status.
    statusesSub_ = AvatarRings::I().statuses().listen([self](const auto &) {
        if (self) self->buildStatus();
    });
    translationSub_ = TranslationPrefs::I().changes().listen([self](const auto &) {
        if (self) self->syncTranslation();
    });
    textScaleSub_ = TextScale::value().listen([self](const auto &) {
        if (self) self->syncTextSize();
    });
    maximizedSub_ = PanelControls::I().maximizedValue().listen([self](const auto &) {
        if (self) self->rebuild();
    });
    // Only a change of the panel around the room rebuilds the header.
    connect(&DesktopPane::I(), &DesktopPane::changed, this, [this] {
        // panel_ is the scope the last rebuild used, so comparing with it filters out changes that
        // concern other panels.
        if (PanelControls::I().scopeOf(this) != panel_) rebuild();
    });
    // panel attention: the chip follows the pane's count
    DesktopPane::I().attention().listen(this, [this](const auto &) { if (PanelControls::I().scopeOf(this) != panel_) rebuild(); });
    // Looked up from the constructor's parent. A header moved under another parent later is caught
    // by the same comparison in showEvent().
    if (ChatPanelScope *scope = ChatPanelScope::of(parent)) {
        connect(scope, &ChatPanelScope::changed, this, [this] {
            if (PanelControls::I().scopeOf(this) != panel_) rebuild();
        });
    }
    // Comes last, as it needs the row layout and its two permanent items in place.
    rebuild();
}

// The model goes by the width of the whole window, not of the header, which can be much narrower
// inside a panel.
int ChatRoomHeader::windowWidth() const { return window() ? window()->width() : width(); }

QSize ChatRoomHeader::sizeHint() const { return {320, model_.height}; }
// A minimum width of 0 lets the room become narrower than the header's contents would ask for.
QSize ChatRoomHeader::minimumSizeHint() const { return {0, model_.height}; }

// Sets the state from outside and does not emit searchingChanged; only a click on the search
// button does. A caller can therefore answer that signal with this method without starting a loop.
void ChatRoomHeader::setSearching(bool searching) {
    if (searching == searching_) return;
    searching_ = searching;
    if (search_) search_->setActive(searching_);
}

void ChatRoomHeader::rebuild() {
    ++fullBuilds_;
    const auto c = ChatController::I().conversation(conversationId_);
    // Read before the model is made, as the model depends on it, and kept so that later scope
    // changes can be told from repeats.
    panel_ = PanelControls::I().scopeOf(this);
    model_ = headerModel(c, conversationId_, panel_, windowWidth());
    setFixedHeight(model_.height);

    retireHeaderPart(avatarSlot_);
    retireHeaderPart(titleBlock_);
    retireHeaderPart(buttons_);
    // These widgets are children of the parts just retired. Clearing ticker_ matters most:
    // buildSubtitle() would otherwise feed new activities to the old ticker and leave the new line
    // empty.
    translation_ = search_ = smaller_ = bigger_ = nullptr;
    subtitleLine_ = nullptr;
    ticker_ = nullptr;
    faces_ = nullptr;
    statusLabel_ = nullptr;
    while (row_->count() > 2) delete row_->takeAt(2);

    // Avatar.
    Avatar::Fields f;
    f.url = model_.avatarUrl;
    f.name = model_.avatarName;
    f.seed = Json(model_.avatarSeed);
    f.size = AvatarSize::md;
    f.presence = model_.presence;
    if (model_.ringUserId > 0) f.userId = model_.ringUserId;
    else f.ring = QString();
    avatarSlot_ = new HeaderTapArea([this] { tapAvatar(); }, this);
    avatarSlot_->setObjectName(QStringLiteral("room-header-avatar"));
    auto *avatarBox = new QHBoxLayout(avatarSlot_);
    avatarBox->setContentsMargins(0, 0, 0, 0);
    // Inside a story ring the face is smaller and wears no decoration ring.
    constexpr double kFace = 36;
    // The fields are captured by value because the builder may be asked for a face after this
    // method has returned. Asked for 36 it gives the full avatar; asked for 30, say, it gives one
    // of dimension 30 without user id or ring.
    auto *face = new StoryAwareAvatar(model_.storyUserId, kFace, [f](double size) -> QWidget * {
        if (size >= kFace) return new Avatar(f);
        Avatar::Fields inner = f;
        inner.userId.reset();
        inner.ring = QString();
        inner.dimension = size;
        return new Avatar(inner);
    });
    avatarBox->addWidget(new SelfMemoAvatarBadge(model_.selfNotes, true, face, avatarSlot_));
    row_->addWidget(avatarSlot_, 0, Qt::AlignVCenter);
    row_->addSpacing(10);

    // Title block.
    titleBlock_ = new HeaderTapArea([this] {
        if (actions.openChatInfo) actions.openChatInfo(this, conversationId_);
    }, this);
    titleBlock_->setObjectName(QStringLiteral("room-header-title-block"));
    titleColumn_ = new QVBoxLayout(titleBlock_);
    titleColumn_->setContentsMargins(0, 0, 0, 0);
    titleColumn_->setSpacing(1);
    // Together with the stretch at the end of the column this centres the lines vertically,
    // whether or not the external-party line is there.
    titleColumn_->addStretch(1);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *title = new AgentName(model_.title, model_.agentMarker, kitFont(14, QFont::DemiBold), palette::kInk, titleBlock_);
    title->label()->setObjectName(QStringLiteral("chat-room-title"));
    titleRow->addWidget(title, 0);
    if (model_.sitePill) titleRow->addWidget(new SiteStatusPill(model_.siteStatus, titleBlock_), 0, Qt::AlignVCenter);
    if (model_.attention > 0) {
        auto *badge = new QLabel(panelNewText(model_.attention), titleBlock_);
        badge->setObjectName(QStringLiteral("panel-new-%1").arg(conversationId_));
        badge->setFont(kitFont(11, QFont::Bold));
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 1px 7px; }")
                                 .arg(kHdrNavy.name(), kHdrAttention.name()));
        titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, so the pill and the badge stay next to the title instead of
    // drifting to the right.
    titleRow->addStretch(1);
    titleColumn_->addLayout(titleRow);
    if (model_.showsExternal) {
        auto *ext = new QWidget(titleBlock_);
        ext->setObjectName(QStringLiteral("external-party"));
        auto *extRow = new QHBoxLayout(ext);
        extRow->setContentsMargins(0, 0, 0, 0);
        extRow->setSpacing(4);
        extRow->addWidget(headerGlyph(model_.externalWebsite ? kHdrWebsite : kHdrCompany, 12, kHdrAmber, ext));
        auto *label = headerLabel(model_.externalLabel, 12, QFont::DemiBold, palette::kInk, ext);
        label->setObjectName(QStringLiteral("external-party-label"));
        // Overrides the Ignored width set by headerLabel(), so that the label asks for its text's
        // width and the role chip follows right after it.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        extRow->addWidget(label, 0);
        if (!model_.externalRole.isEmpty()) {
            extRow->addSpacing(1);
            auto *chip = new QLabel(model_.externalRole, ext);
            chip->setObjectName(QStringLiteral("external-party-role"));
            chip->setFont(kitFont(10, QFont::DemiBold));
            chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 4px;"
                                               " padding: 0px 4px; }")
                                    .arg(kHdrAmber.name(), kHdrAmberGround.name(), kHdrAmberLine.name()));
            extRow->addWidget(chip, 0);
        }
        extRow->addStretch(1);
        titleColumn_->addWidget(ext);
    }
    subtitleLine_ = new QWidget(titleBlock_);
    subtitleLine_->setObjectName(QStringLiteral("room-header-subtitle-line"));
    // One height whatever the line shows, so that a new activity moves nothing else.
    subtitleLine_->setFixedHeight(subtitleLineHeight());
    auto *subRow = new QHBoxLayout(subtitleLine_);
    subRow->setContentsMargins(0, 0, 0, 0);
    subRow->setSpacing(0);
    titleColumn_->addWidget(subtitleLine_);
    titleColumn_->addStretch(1);
    // The title block is the one part with a stretch, so it takes the remaining width and pushes
    // the buttons to the right edge.
    row_->addWidget(titleBlock_, 1);
    // Needs subtitleLine_ with its row layout already installed, as it fills that layout.
    buildSubtitle();

    // Tool buttons.
    buttons_ = new QWidget(this);
    buttons_->setObjectName(QStringLiteral("room-header-buttons"));
    auto *btnRow = new QHBoxLayout(buttons_);
    btnRow->setContentsMargins(4, 0, 4, 0);
    btnRow->setSpacing(2);
    const int size = model_.buttonSize;
    // Names and places a button and hands it back, so that those updated later can be kept in a
    // member.
    auto add = [&](IconBtn *b, const QString &name) {
        b->setObjectName(name);
        btnRow->addWidget(b, 0, Qt::AlignVCenter);
        return b;
    };
    // The call and panel buttons capture this copy of the id and not the header, so their taps do
    // not depend on it.
    const qint64 id = conversationId_;
    if (model_.calls) {
        add(new IconBtn(kHdrPhone, [id] { if (actions.startCall) actions.startCall(id, false); }, w(QStringLiteral("audio_call")),
                        size, 16, false, {}, buttons_), QStringLiteral("call-audio"));
        add(new IconBtn(kHdrVideo, [id] { if (actions.startCall) actions.startCall(id, true); }, w(QStringLiteral("video_call")),
                        size, 16, false, {}, buttons_), QStringLiteral("call-video"));
    }
    translation_ = add(new IconBtn(kHdrLanguages, [this] {
        if (actions.showTranslation) actions.showTranslation(this, conversationId_, ChatRoomScreen::suggestedSendLang());
    }, zelto::tr("Tradução desta conversa", "この会話の翻訳", "Translation for this conversation"), size, 16, false, {},
                                   buttons_), QStringLiteral("conv-translation-btn"));
    if (model_.groupSettings)
        add(new IconBtn(kHdrGroup, [this] { if (actions.openGroupSettings) actions.openGroupSettings(this, conversationId_); },
                        w(QStringLiteral("manage_group")), size, 16, false, {}, buttons_), QStringLiteral("group-settings"));
    // The two text-size buttons start without a tooltip; syncTextSize() below sets it, along with
    // their visibility and enabled state.
    smaller_ = add(new IconBtn(kHdrSmaller, [] { if (actions.textSmaller) actions.textSmaller(); }, {}, size, 17, false, {},
                               buttons_), QStringLiteral("text-smaller"));
    bigger_ = add(new IconBtn(kHdrBigger, [] { if (actions.textBigger) actions.textBigger(); }, {}, size, 17, false, {},
                              buttons_), QStringLiteral("text-bigger"));
    // searching_ lives in the header and is passed to the new button as its active state, so a
    // rebuild during a search keeps the button lit.
    search_ = add(new IconBtn(kHdrSearch, [this] {
        searching_ = !searching_;
        search_->setActive(searching_);
        emit searchingChanged(searching_);
    }, w(QStringLiteral("search_in_conversation")), size, 16, searching_, {}, buttons_), QStringLiteral("room-search-btn"));
    if (model_.panelButtons) {
        add(new IconBtn(model_.maximized ? kHdrRestore : kHdrMaximize, [id] { if (actions.toggleMaximize) actions.toggleMaximize(id); },
                        model_.maximized ? panelRestoreText() : panelMaximizeText(), size, 15, model_.maximized, {}, buttons_),
            QStringLiteral("panel-max-%1").arg(id));
        auto *close = add(new IconBtn(kHdrClose, [id] { if (actions.closePanel) actions.closePanel(id); }, panelCloseText(), size,
                                      16, false, {}, buttons_), QStringLiteral("panel-close-%1").arg(id));
        // Lets eventFilter() see the press before the button itself does. The filter knows the
        // button by its object name prefix, so the two must stay in step.
        close->installEventFilter(this);
    }
    row_->addWidget(buttons_, 0);
    // Both act on the buttons made above, so they can only run once the member pointers are set
    // again.
    syncTranslation();
    syncTextSize();
    updateGeometry();
}

// The activities of all conversations share one value, so this runs for each change anywhere. With
// no activity before and none now, the two empty lists compare equal and the line is left alone.
void ChatRoomHeader::activitiesChanged() {
    // Another conversation's activity, or the same list again: nothing changes here.
    if (subtitleLine_ && ChatController::I().activities.value().value(conversationId_) == shownActivities_) return;
    buildSubtitle();
}

// Fills the subtitle line with the first of three that applies: running activities, then the
// record and portal links, then the plain subtitle, which for a direct chat with a person also
// carries their status.
void ChatRoomHeader::buildSubtitle() {
    if (!subtitleLine_) return;
    ++subtitleBuilds_;
    const QList<Activity> list = ChatController::I().activities.value().value(conversationId_);
    // Stored before any of the early returns, so that activitiesChanged() compares with what is
    // really on screen.
    shownActivities_ = list;
    // Activity after activity: the ticker and the faces take the new list where they stand.
    if (!list.isEmpty() && ticker_) {
        ticker_->setActivities(list);
        setHeaderTickerColour(ticker_, list.first().phase);
        if (faces_) faces_->setActivities(list);
        return;
    }
    auto *row = static_cast<QHBoxLayout *>(subtitleLine_->layout());
    // takeAt() hands over the layout item, which has to be deleted here; deleting it does not
    // delete its widget, so that is retired separately.
    while (QLayoutItem *item = row->takeAt(0)) {
        retireHeaderPart(item->widget());
        delete item;
    }
    // Cleared with the widgets they pointed to. While activities or links are showing,
    // statusLabel_ stays null and status changes pass without effect.
    statusLabel_ = nullptr;
    ticker_ = nullptr;
    faces_ = nullptr;
    if (!list.isEmpty()) {
        // Captured once for the ticker's life. That holds because model_.group changes only in
        // rebuild(), which drops the ticker as well.
        const bool group = model_.group;
        auto *ticker = new ActivityTicker(list, [group](const QList<Activity> &a) { return activityListText(a, group); },
                                          subtitleLine_);
        ticker->setFont(kitFont(12, QFont::Medium));
        setHeaderTickerColour(ticker, list.first().phase);
        ticker->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        ticker_ = ticker;
        if (group) {
            auto *box = new QWidget(subtitleLine_);
            // The name goes on the outermost widget: this box in a group, the ticker itself in a
            // direct chat.
            box->setObjectName(QStringLiteral("header-activity"));
            auto *boxRow = new QHBoxLayout(box);
            boxRow->setContentsMargins(0, 0, 0, 0);
            boxRow->setSpacing(5);
            faces_ = new TypingFaces(list, 14, Qt::white, box);
            boxRow->addWidget(faces_, 0, Qt::AlignVCenter);
            ticker->setParent(box);
            boxRow->addWidget(ticker, 1);
            row->addWidget(box, 1);
        } else {
            ticker->setObjectName(QStringLiteral("header-activity"));
            row->addWidget(ticker, 1);
        }
        return;
    }
    if (!model_.recordLinkUrl.isEmpty() || !model_.portalUrl.isEmpty()) {
        // The url is copied into the tap function because the area outlives this call.
        auto link = [this, row](const QString &name, const QString &text, const QString &url, const QColor &colour) {
            auto *area = new HeaderTapArea([url] { if (actions.openExternal) actions.openExternal(url); }, subtitleLine_);
            area->setObjectName(name);
            auto *r = new QHBoxLayout(area);
            r->setContentsMargins(0, 0, 0, 0);
            r->setSpacing(3);
            r->addWidget(headerGlyph(kHdrLink, 11, colour, area));
            auto *label = headerLabel(text, 11, QFont::DemiBold, colour, area);
            label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            r->addWidget(label);
            row->addWidget(area, 0);
        };
        if (!model_.recordLinkUrl.isEmpty())
            link(QStringLiteral("header-record-link"), model_.recordLinkText, model_.recordLinkUrl, palette::kPrimaryBright);
        if (!model_.recordLinkUrl.isEmpty() && !model_.portalUrl.isEmpty()) row->addSpacing(10);
        if (!model_.portalUrl.isEmpty())
            link(QStringLiteral("header-portal-link"), zelto::tr("Ver no portal", "ポータルで見る", "View in portal"),
                 model_.portalUrl, kHdrAmber);
        // Keeps the links together at the left.
        row->addStretch(1);
        return;
    }
    auto *label = headerLabel(model_.subtitle, 12, QFont::Normal, kHdrSlate, subtitleLine_);
    label->setObjectName(QStringLiteral("room-header-subtitle"));
    row->addWidget(label, 1);
    // Only here is the label remembered for buildStatus(); a group, a bot or an unknown user keeps
    // the plain subtitle.
    if (model_.directHuman && model_.otherUserId > 0) {
        statusLabel_ = label;
        buildStatus();
    }
}

// Starts from model_.subtitle each time and not from the label's present text, so repeated calls
// do not pile up statuses.
void ChatRoomHeader::buildStatus() {
    auto *label = qobject_cast<ElidedLabel *>(statusLabel_);
    if (!label) return;
    label->setObjectName(QStringLiteral("header-status"));
    label->setText(headerStatusLine(model_.subtitle, customStatusLine(model_.otherUserId)));
}

void ChatRoomHeader::syncTranslation() {
    if (!translation_) return;
    const EffectiveTranslation eff = TranslationPrefs::I().effective(conversationId_);
    // Lit when either direction is automatic: translating what arrives or what is sent.
    translation_->setActive(eff.autoTranslate || eff.sendAuto);
}

void ChatRoomHeader::syncTextSize() {
    if (!smaller_ || !bigger_) return;
    // Asks for a fresh model without a conversation and takes only textSize from it. The rest of
    // model_ stays as rebuild() set it, so a resize never replaces widgets.
    model_.textSize = headerModel(std::nullopt, conversationId_, panel_, windowWidth()).textSize;
    const int index = TextScale::indexOf(TextScale::value().value());
    smaller_->setVisible(model_.textSize);
    bigger_->setVisible(model_.textSize);
    // Each button is disabled at its end of the scale. With five factors the index runs from 0 to
    // 4: at 0 the smaller button is off, at 4 the bigger one.
    smaller_->setEnabled(index > 0);
    bigger_->setEnabled(index < static_cast<int>(TextScale::kFactors.size()) - 1);
    smaller_->setToolTip(headerTextSizeTip("Diminuir letra", "文字を小さく", "Smaller text"));
    bigger_->setToolTip(headerTextSizeTip("Aumentar letra", "文字を大きく", "Larger text"));
}

// A direct chat with one person or bot leads to that user; groups, sites and own notes open the
// chat info. An unknown conversation does nothing.
void ChatRoomHeader::tapAvatar() {
    if (!model_.known) return;
    if (model_.otherUserId != 0 && !model_.group && !model_.site && !model_.selfNotes) {
        // Copied, since `info` may run later, when the model has been replaced or the header is
        // gone; the guarded pointer covers the latter.
        const qint64 userId = model_.otherUserId;
        QPointer<ChatRoomHeader> self(this);
        auto info = [self, userId] {
            if (self && actions.openUser) actions.openUser(self, userId);
        };
        // A bot is passed as user 0, while `info` still carries its real id.
        if (actions.storyAvatarTap) actions.storyAvatarTap(this, model_.bot ? 0 : userId, model_.title, info);
        return;
    }
    if (actions.openChatInfo) actions.openChatInfo(this, conversationId_);
}

void ChatRoomHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The border takes the bottom pixel row that the layout's margin leaves free.
    p.fillRect(QRect(0, height() - 1, width(), 1), palette::kBorder);
}

void ChatRoomHeader::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The text-size pair follows the window's width.
    if (QWidget *w = window(); w && w != this && w != watchedWindow_) {
        // The filter moves along when the header turns up in another window, so that only the
        // present window's resizes count.
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = w;
        w->installEventFilter(this);
    }
    // Placed in a panel (or taken out of one) since it was built.
    if (PanelControls::I().scopeOf(this) != panel_) rebuild();
}

void ChatRoomHeader::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Also covers a header that is itself the window, which showEvent() does not watch.
    syncTextSize();
}

bool ChatRoomHeader::eventFilter(QObject *watched, QEvent *event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) syncTextSize();
    if (event->type() == QEvent::MouseButtonPress && watched->objectName().startsWith(u"panel-close-")) {
        const auto *press = static_cast<QMouseEvent *>(event);
        // A press without a pointing device counts as pointer 0.
        const int pointer = press->pointingDevice() ? static_cast<int>(press->pointingDevice()->uniqueId().numericId()) : 0;
        PanelControls::I().storeSkipFocus(pointer);
    }
    // The base class lets the event through, so the window still resizes and the close button
    // still gets its press.
    return QWidget::eventFilter(watched, event);
}

} // namespace zelto
