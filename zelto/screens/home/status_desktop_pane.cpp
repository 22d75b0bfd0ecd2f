/*
 * Switches a stacked layout between one lasting invitation page and a story viewer built anew for
 * each opening. The StatusPane singleton holds the state: its open serial drives follow(), which
 * compares the serial with the current viewer's object name and swaps the pages when they differ.
 * Control goes back the same way, since the viewer's close callback calls StatusPane::close() and
 * the author on screen is written back as the selected user id through a queued call.
 */
#include "zelto/screens/home/status_desktop_pane.h"

#include "zelto/l10n/tr.h"
#include "zelto/screens/stories/status_pane.h"
#include "zelto/screens/stories/story_entry.h"
#include "zelto/screens/stories/story_viewer_screen.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

constexpr char32_t kBadgeIcon = 58544;  // the stories tab's own glyph

// The colour goes into the style sheet as it stands, so it must be written in a form that style
// sheets accept, such as "#475569".
QLabel *paneText(const QString &text, int px, QFont::Weight weight, const char *colour, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    label->setFont(f);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(colour)));
    return label;
}

} // namespace

StatusDesktopPane::StatusDesktopPane(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("status-desktop-pane"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#status-desktop-pane { background: #F8FAFC; }"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    invitation_ = buildInvitation();
    stack_->addWidget(invitation_);
    StatusPane::I().openSerial().listen(this, [this](const auto &) { follow(); });
    // A story may already be open when the pane is built, so the state is read once here instead
    // of waiting for the next change of the serial.
    follow();
}

// Null while the invitation shows; the QPointer also turns null by itself when the viewer is
// destroyed.
StoryViewerScreen *StatusDesktopPane::viewer() const { return qobject_cast<StoryViewerScreen *>(viewer_.data()); }

void StatusDesktopPane::follow() {
    StatusPane &pane = StatusPane::I();
    const std::optional<int> serial = pane.openSerial().value();
    const QString key = serial ? QStringLiteral("status-viewer-%1").arg(*serial) : QString();
    // The object name records which opening the viewer belongs to: serial 4 gives
    // "status-viewer-4". A repeated call with the same serial leaves the running viewer alone,
    // while an empty key never matches a viewer's name.
    if (viewer_ && viewer_->objectName() == key) return;
    if (viewer_) {
        // The viewer may be the one closing this pane: it goes after its call returns.
        QWidget *old = viewer_;
        // Cleared before the widget leaves the stack, so that viewer() no longer returns it while
        // it waits for its deletion. removeWidget() does not delete or hide it, and it stays a
        // child of this pane until deleteLater() takes effect, hence the hide().
        viewer_ = nullptr;
        stack_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // An open serial without authors also falls back to the invitation. The clamp below relies on
    // this: with no authors its upper bound would be -1, under the lower bound 0, which std::clamp
    // does not allow.
    if (!serial || pane.authors().isEmpty()) {
        stack_->setCurrentWidget(invitation_);
        return;
    }
    StoryViewerScreen::Options options;
    options.embedded = true;
    options.onClose = [] { StatusPane::I().close(); };
    // Copied by value so that the queued call can tell its own opening from a later one: an author
    // reported under serial 4 is dropped if serial 5 is open by the time the call runs.
    const int opened = *serial;
    QPointer<StatusDesktopPane> self(this);
    options.onAuthorShown = [self, opened](qint64 userId) {
        // After the current frame, and only while this viewer is still the open one.
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, opened, userId] {
                if (self && StatusPane::I().openSerial().value() == opened) StatusPane::I().selectedUserId().set(userId);
            },
            Qt::QueuedConnection);
    };
    // Keeps the index inside the list: with three authors, 7 becomes 2 and -1 becomes 0.
    const int start = std::clamp(pane.startIndex(), 0, int(pane.authors().size()) - 1);
    auto *viewer = new StoryViewerScreen(pane.authors(), start, std::move(options), this);
    viewer->setObjectName(key);
    viewer_ = viewer;
    stack_->addWidget(viewer);
    stack_->setCurrentWidget(viewer);
}

// Returns the page as a child of this pane but does not put it in the stack; the constructor does
// that once, and follow() only raises it again.
QWidget *StatusDesktopPane::buildInvitation() {
    auto *holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("status-invitation"));
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(holder);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page grows to fill the viewport, which lets the layout centre its content, and it
    // scrolls once the pane is smaller than the content needs.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *invitation = new QWidget(page);
    invitation->setObjectName(QStringLiteral("status-empty"));
    invitation->setMaximumWidth(kMaxWidth);
    centre->addWidget(invitation, 0, Qt::AlignCenter);
    auto *box = new QVBoxLayout(invitation);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    auto *badge = new QLabel(QString::fromUcs4(&kBadgeIcon, 1), invitation);
    badge->setObjectName(QStringLiteral("status-empty-badge"));
    badge->setFont(lucideFont(36));
    badge->setFixedSize(72, 72);
    badge->setAlignment(Qt::AlignCenter);
    // The radius is half of the fixed 72 pixel side, which makes the badge a circle; change the
    // two together.
    badge->setStyleSheet(QStringLiteral("color: #0A58CA; background: #DBEAFE; border-radius: 36px;"));
    box->addWidget(badge, 0, Qt::AlignHCenter);
    box->addSpacing(18);

    auto *heading = paneText(zelto::tr("Compartilhe atualizações de status", "ストーリーを共有しましょう", "Share status updates"),
                             20, QFont::Bold, "#0F172A", invitation);
    heading->setObjectName(QStringLiteral("status-empty-heading"));
    box->addWidget(heading);
    box->addSpacing(8);
    auto *explanation = paneText(zelto::tr("Compartilhe fotos, vídeos e textos que somem após 24 horas.",
                                           "写真・動画・テキストを共有できます。24時間後に消えます。",
                                           "Share photos, videos and text that disappear after 24 hours."),
                                 14, QFont::Normal, "#475569", invitation);
    explanation->setObjectName(QStringLiteral("status-empty-text"));
    box->addWidget(explanation);
    box->addSpacing(20);

    auto *create = new QPushButton(zelto::tr("Criar status", "ストーリーを作成", "Create status"), invitation);
    create->setObjectName(QStringLiteral("status-empty-new"));
    create->setIcon(lucideIcon(0xe13d, Qt::white, 18));  // plus
    create->setCursor(Qt::PointingHandCursor);
    create->setMinimumHeight(40);
    create->setStyleSheet(QStringLiteral("QPushButton { background: #0A58CA; color: white; border: none; border-radius: 20px;"
                                         " padding: 0 20px; font-size: 14px; font-weight: 600; }"));
    connect(create, &QPushButton::clicked, this,
            [this, create] { framework::detach(startStoryCompose(this, create), QStringLiteral("new status")); });
    box->addWidget(create, 0, Qt::AlignHCenter);
    box->addSpacing(20);

    auto *privacy = new QWidget(invitation);
    privacy->setObjectName(QStringLiteral("status-empty-privacy"));
    auto *row = new QHBoxLayout(privacy);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *lock = new QLabel(lucideGlyph(lucide::kLock), privacy);
    lock->setFont(lucideFont(14));
    lock->setStyleSheet(QStringLiteral("color: #64748B;"));
    row->addStretch(1);
    row->addWidget(lock);
    auto *note = paneText(zelto::tr("Só pessoas da sua empresa veem as suas atualizações.", "ストーリーは社内の人だけに表示されます。",
                                    "Only people in your company see your updates."),
                          12, QFont::Normal, "#64748B", privacy);
    // paneText() turns wrapping on; it goes off again here so that the note stays on one line
    // beside the lock, with the two stretches centring the pair.
    note->setWordWrap(false);
    row->addWidget(note);
    row->addStretch(1);
    box->addWidget(privacy);

    scroll->setWidget(page);
    return holder;
}

} // namespace zelto
