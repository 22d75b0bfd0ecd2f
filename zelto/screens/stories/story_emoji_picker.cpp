/*
 * Builds the picker sheet and turns a click in it into the answer of an awaited call. The page
 * follows from two things, the picker's own kind and the catalogue state shared through
 * ChatController, and a change of either one leads to a complete rebuild of the body. A click
 * closes the sheet with a map, which showStoryEmojiPicker converts back into a pick. The shared
 * state may hold items of the other page, so its kind is compared before its items are used.
 */
#include "zelto/screens/stories/story_emoji_picker.h"

#include "zelto/core/chat_controller.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/chip_flow.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/net_image.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>

namespace zelto {

const QStringList &storyBuiltInEmoji() {
    // Built at the first call and kept, so the returned reference stays valid.
    static const QStringList emoji = [] {
        const char32_t points[] = {0x1F600, 0x1F602, 0x1F979, 0x1F60A, 0x1F60D, 0x1F929, 0x1F60E, 0x1F914, 0x1F605,
                                   0x1F62D, 0x1F621, 0x1F44D, 0x1F44F, 0x1F64F, 0x1F4AA, 0x1F389, 0x2764,  0x1F525,
                                   0x2728,  0x2705,  0x2B50,  0x1F338, 0x2600,  0x1F319, 0x2615,  0x1F35C, 0x1F363,
                                   0x1F37A, 0x1F697, 0x1F3ED, 0x1F527, 0x1F4E6, 0x1F647, 0x1F440, 0x1F4AF, 0x1F973};
        QStringList list;
        for (char32_t c : points) {
            QString e = QString::fromUcs4(&c, 1);
            // These two characters have a plain text form by default; the variation selector
            // U+FE0F asks for the coloured one. The heart therefore is a string of two characters,
            // and a pick hands over both.
            if (c == 0x2764 || c == 0x2600) e += QChar(0xFE0F);
            list << e;
        }
        return list;
    }();
    return emoji;
}

// Builds the fixed frame (chips, scroll area, empty body) and leaves the content to setKind() at
// the end.
StoryEmojiPicker::StoryEmojiPicker(QString kind, QWidget *parent) : QWidget(parent), kind_(std::move(kind)) {
    setObjectName(QStringLiteral("story-emoji-picker"));
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 800;
    // Six tenths of the usable screen height within 280 to 520: 800 gives 480, 1000 would give 600
    // and becomes 520, 400 would give 240 and becomes 280.
    setFixedHeight(std::clamp(int(screenHeight * 0.6), 280, 520));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    chips_ = new QWidget(this);
    auto *chipRow = new QHBoxLayout(chips_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    for (const auto &[chipKind, label] : {std::pair{QStringLiteral("emoji"), QStringLiteral("Emoji")},
                                          std::pair{QStringLiteral("sticker"), zelto::tr("Figurinhas", "スタンプ", "Stickers")}}) {
        auto *chip = new QPushButton(label, chips_);
        chip->setObjectName(QStringLiteral("story-picker-") + chipKind);
        chip->setCheckable(true);
        // Lets rebuild() find out which chip belongs to the current page.
        chip->setProperty("kind", chipKind);
        chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #CBD5E1; border-radius: 14px; padding: 4px 12px; "
                                           "background: white; color: #1E293B; } QPushButton:checked { background: #DBEAFE; "
                                           "border-color: #2563EB; color: #1E40AF; }"));
        const QString k = chipKind;
        connect(chip, &QPushButton::clicked, this, [this, k] { setKind(k); });
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    layout->addWidget(chips_);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("story-picker-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll, 1);
    body_ = new QWidget;
    new QVBoxLayout(body_);
    scroll->setWidget(body_);
    // Comes after the widgets because rebuild() uses chips_ and body_, and before setKind() so
    // that the catalogue's answer to that first load is heard.
    ChatController::I().mediaCatalog.listen(this, [this](const MediaCatalogState &) { rebuild(); });
    setKind(kind_);
}

void StoryEmojiPicker::setKind(const QString &kind) {
    // The kind is set before loading, as a catalogue change during the call would already run
    // rebuild(). The explicit rebuild then shows the new page without waiting for the load.
    kind_ = kind;
    ChatController::I().loadMediaCatalog(kind_);
    rebuild();
}

void StoryEmojiPicker::pick(const StoryEmojiPick &pick) {
    // Both keys are present in the map; the empty one tells which page the pick came from.
    closeDialog(this, QVariantMap{{QStringLiteral("emoji"), pick.emoji}, {QStringLiteral("url"), pick.url}});
}

// Throws away the whole body and lays out the page for kind_ and the catalogue's present state:
// emoji, stickers, a spinner or the failure text.
void StoryEmojiPicker::rebuild() {
    // A click on the chip of the current page unchecks it, as the chips are checkable; setting
    // each one here checks it again.
    for (auto *chip : chips_->findChildren<QPushButton *>()) chip->setChecked(chip->property("kind").toString() == kind_);
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    // takeAt() hands the item over, so it is deleted here; it does not delete the widget, which
    // goes through deleteLater() in case it is still handling an event. Stretches have no widget.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    const MediaCatalogState state = ChatController::I().mediaCatalog.value();
    auto *grid = new QWidget(body_);
    grid->setObjectName(QStringLiteral("story-picker-grid"));
    auto *flow = new ChipFlowLayout(grid, 4);
    if (kind_ == u"emoji") {
        QStringList emoji;
        if (state.kind == u"emoji")
            for (const MediaItem &item : state.items) {
                // The alternative text stands in for a missing value; an item with neither gets no
                // cell.
                const QString e = item.value.isEmpty() ? item.alt : item.value;
                if (!e.isEmpty()) emoji << e;
            }
        // Covers a catalogue that is still loading, failed, empty or holding stickers, so the
        // emoji page needs neither spinner nor failure text.
        if (emoji.isEmpty()) emoji = storyBuiltInEmoji();
        for (const QString &e : emoji) {
            auto *cell = new QPushButton(e, grid);
            cell->setObjectName(QStringLiteral("story-picker-emoji"));
            cell->setFixedSize(48, 48);
            cell->setFlat(true);
            cell->setStyleSheet(QStringLiteral("QPushButton { font-size: 26px; border: none; background: transparent; }"));
            connect(cell, &QPushButton::clicked, this, [this, e] { pick({e, QString()}); });
            flow->addWidget(cell);
        }
        layout->addWidget(grid);
        layout->addStretch(1);
        return;
    }
    const QList<MediaItem> items = state.kind == u"sticker" ? state.items : QList<MediaItem>{};
    // Stickers already there stay visible during a reload; the spinner is for an empty page only.
    if (state.loading && items.isEmpty()) {
        // The grid is a child of body_ but in no layout yet, so the loop above would never find
        // it; without this it would stay behind until the picker goes.
        delete grid;
        layout->addStretch(1);
        layout->addWidget(new Spinner(24, {}, body_), 0, Qt::AlignCenter);
        layout->addStretch(1);
        return;
    }
    if (items.isEmpty()) {
        delete grid;
        layout->addWidget(new EmptyState(zelto::tr("Não foi possível carregar.", "読み込めませんでした。", "Could not load."), {}, nullptr, body_));
        layout->addStretch(1);
        return;
    }
    for (const MediaItem &item : items) {
        auto *cell = new QPushButton(grid);
        cell->setObjectName(QStringLiteral("story-picker-sticker"));
        cell->setFixedSize(92, 92);
        cell->setStyleSheet(QStringLiteral("QPushButton { background: #F1F5F9; border: none; border-radius: 10px; }"));
        auto *image = new NetImage(cell);
        image->setBox(84, 84);
        image->setFit(ImageFit::Contain);
        // The cell shows the small preview while the pick carries the full address; each falls
        // back to the other when empty.
        image->setUrl(item.previewUrl.isEmpty() ? item.url : item.previewUrl);
        image->setGeometry(4, 4, 84, 84);
        // The picture covers most of the button, so the mouse has to pass through it for the cell
        // to be clicked.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString url = item.url.isEmpty() ? item.previewUrl : item.url;
        connect(cell, &QPushButton::clicked, this, [this, url] { pick({QString(), url}); });
        flow->addWidget(cell);
    }
    layout->addWidget(grid);
    layout->addStretch(1);
}

QCoro::Task<std::optional<StoryEmojiPick>> showStoryEmojiPicker(QWidget *context, QString kind) {
    auto showing = showAdaptiveSheet(context, [kind] { return new StoryEmojiPicker(kind); }, 520);
    const QVariant result = co_await std::move(showing);
    // Only pick() closes the sheet with a map; any other result means nothing was chosen.
    if (result.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
    const QVariantMap map = result.toMap();
    co_return StoryEmojiPick{map.value(QStringLiteral("emoji")).toString(), map.value(QStringLiteral("url")).toString()};
}

} // namespace zelto
