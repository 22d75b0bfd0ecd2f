/*
 * Shows one conversation's download mode as a tappable row and runs the choice of another. A tap
 * starts a detached coroutine that opens the menu, then saves through MediaAutoDownload. The
 * coroutine does not write to the row: the value line changes when MediaAutoDownload's state
 * notifies the listener set up in the constructor, so a failed save leaves it alone and ends in a
 * toast.
 */
#include "zelto/widgets/conversation_auto_download_tile.h"

#include "framework/task.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zelto {

namespace {
constexpr char32_t kAutoDownloadIcon = 0xe0b2;  // download
constexpr char32_t kAutoDownloadChevron = 0xe06f;

QString autoDownloadTitle() {
    return zelto::tr("Download automático de mídia", "メディアの自動ダウンロード", "Media auto-download");
}

// Works on copies of the id and the mode, and nothing after the first co_await touches the tile,
// which may be deleted while the menu is open.
QCoro::Task<void> chooseConversationMode(QPointer<QWidget> context, qint64 conversationId, QString shown) {
    QList<MenuEntry> entries;
    for (const QString &mode : {QStringLiteral("default"), QStringLiteral("on"), QStringLiteral("off")}) {
        MenuEntry e;
        e.value = mode;
        e.label = conversationAutoDownloadLabel(mode);
        e.checked = mode == shown;
        entries << e;
    }
    MenuOptions options;
    options.anchor = context;
    options.title = autoDownloadTitle();
    options.subtitle = zelto::tr("Vale só para esta conversa, em todos os seus aparelhos.",
                                 "この会話だけに適用されます（すべての端末で同じ）。",
                                 "Applies only to this chat, on all your devices.");
    auto menu = showAdaptiveMenu(context.data(), std::move(entries), std::move(options));
    const std::optional<QString> chosen = co_await std::move(menu);
    // No choice, or the mode already shown, ends here without a save.
    if (!chosen || *chosen == shown) co_return;
    auto save = MediaAutoDownload::I().saveConversation(conversationId, *chosen);
    const std::optional<QString> failure = co_await std::move(save);
    // The optional carries the failure's text; an empty one means there is nothing to report.
    if (failure) toast(*failure);
}
} // namespace

QString conversationAutoDownloadLabel(const QString &mode) {
    if (mode == QLatin1String("on")) return zelto::tr("Sim (sempre baixar)", "はい（常にダウンロード）", "Yes (always download)");
    if (mode == QLatin1String("off")) return zelto::tr("Não (nunca baixar)", "いいえ（ダウンロードしない）", "No (never download)");
    return zelto::tr("Padrão (configurações gerais)", "デフォルト（全体の設定）", "Default (general settings)");
}

ConversationAutoDownloadTile::ConversationAutoDownloadTile(qint64 conversationId, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId) {
    setObjectName(QStringLiteral("conv-autodl"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    auto *icon = new QLabel(lucideGlyph(kAutoDownloadIcon));
    icon->setFont(lucideFont(18));
    icon->setStyleSheet(QStringLiteral("color: #475569;"));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(autoDownloadTitle());
    title->setFont(kitFont(14, QFont::Medium));
    texts->addWidget(title);
    value_ = new QLabel;
    value_->setObjectName(QStringLiteral("conv-autodl-value"));
    value_->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
    texts->addWidget(value_);
    row->addLayout(texts, 1);
    auto *chevron = new QLabel(lucideGlyph(kAutoDownloadChevron));
    chevron->setFont(lucideFont(16));
    chevron->setStyleSheet(QStringLiteral("color: #94A3B8;"));
    row->addWidget(chevron);
    // The one place that sets shownMode_ and the value line, so the two stay in step. The notified
    // state itself is not read; the mode is asked for by conversation id.
    MediaAutoDownload::I().state().listen(this, [this](const MediaAutoDownload::State &) {
        shownMode_ = MediaAutoDownload::I().conversationMode(conversationId_);
        value_->setText(conversationAutoDownloadLabel(shownMode_));
    }, true);
}

QString ConversationAutoDownloadTile::value() const { return value_->text(); }

void ConversationAutoDownloadTile::mouseReleaseEvent(QMouseEvent *event) {
    // A press that slides off the row before the release chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) pick();
}

void ConversationAutoDownloadTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // One pixel along the bottom edge; the layout's lower margin of 10 keeps the texts clear of
    // it.
    p.fillRect(QRect(0, height() - 1, width(), 1), palette::kBorder);
}

void ConversationAutoDownloadTile::pick() {
    // shownMode_ is copied at the tap, so the check mark and the "unchanged" test both refer to
    // the mode the user saw then.
    framework::detach(chooseConversationMode(QPointer<QWidget>(this), conversationId_, shownMode_),
                      QStringLiteral("conversation auto-download"));
}

} // namespace zelto
