// Personal stickers: the editor with a landscape photo in its states (fresh,
// a free frame with text and emoji layers, the empty notice, the demo
// server's cut-out), the text dialog, the "Mine" grid with the demo
// stickers and the manager sheet.

#include "tools/screenshots/shots.h"

#include "zelto/core/sticker_store.h"
#include "zelto/screens/stickers/my_stickers_grid.h"
#include "zelto/screens/stickers/sticker_editor.h"

namespace shots {

namespace {

// A made-up photo: sky, a hill and a sun, wider than high.
QByteArray stickerPhoto() {
    QImage photo(900, 560, QImage::Format_ARGB32);
    {
        QPainter p(&photo);
        QLinearGradient sky(0, 0, 0, 560);
        sky.setColorAt(0, QColor(0x7D, 0xD3, 0xFC));
        sky.setColorAt(1, QColor(0xFD, 0xE6, 0x8A));
        p.fillRect(photo.rect(), sky);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF5, 0x9E, 0x0B));
        p.drawEllipse(QPointF(650, 170), 80, 80);
        p.setBrush(QColor(0x16, 0xA3, 0x4A));
        p.drawEllipse(QPointF(300, 620), 520, 240);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    return png;
}

zelto::StickerEditorScreen *editorOn(framework::Navigator *nav) {
    return qobject_cast<zelto::StickerEditorScreen *>(nav->currentPage());
}

} // namespace

void shootStickerEditor(Shooter &shots, const QString &email, const QString &password) {
    zelto::loadIconFonts();
    // Signed in, so that the demo server lists the stickers and cuts out backgrounds.
    auto app = signedInApp(shots, 1280, 800, email, password, "for my stickers");
    if (!app) return;
    auto &store = zelto::MyStickersStore::I();
    testing_support::await(store.load());
    const QByteArray png = stickerPhoto();
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *page = new QWidget;
        framework::detach(nav->push(page, QStringLiteral("room")));
        window.show();
        framework::detach(zelto::openStickerEditor(page, png, 9401));
        pumpUntil([&] { return editorOn(nav) != nullptr; }, 5s);
        pumpUntil([] { return false; }, 200ms);
        zelto::StickerEditorScreen *editor = editorOn(nav);
        if (!editor) {
            shots.fail(QStringLiteral("the sticker editor did not open"));
            return;
        }
        shots.shoot(&window, size, QStringLiteral("sticker-editor"));

        // A free frame, a text layer with its outline and an emoji, the text selected.
        zelto::StickerEditState &state = editor->state();
        state.scene.shape = zelto::StickerShape::Free;
        state.scene.crop = QRectF(QPointF(0.12, 0.1), QPointF(0.9, 0.86));
        state.scene.zoom = 1.3;
        auto text = std::make_shared<zelto::StickerLayer>();
        text->text = QStringLiteral("Bom dia!");
        text->outline = true;
        text->pos = QPointF(0.5, 0.74);
        text->size = 0.12;
        text->angle = -0.12;
        auto emoji = std::make_shared<zelto::StickerLayer>();
        emoji->text = QString::fromUtf8("☀️");
        emoji->emoji = true;
        emoji->pos = QPointF(0.72, 0.28);
        emoji->size = 0.16;
        state.scene.layers = {emoji, text};
        state.selected = text;
        editor->setShape(zelto::StickerShape::Free);
        shots.shoot(&window, size, QStringLiteral("sticker-editor-layers"));

        // The text dialog over the editor.
        framework::detach(editor->editText(text));
        pumpUntil([&] { return window.findChild<QWidget *>(QStringLiteral("sticker-text-input")) != nullptr; }, 3s);
        pumpUntil([] { return false; }, 150ms);
        shots.shoot(&window, size, QStringLiteral("sticker-text-dialog"));
        nav->pop();
        pumpEvents();

        // The picture dragged out of the frame with no layers: the empty notice.
        state.scene.layers.clear();
        state.selected.reset();
        state.scene.shape = zelto::StickerShape::Circle;
        state.scene.offset = QPointF(1.4, 0);
        framework::detach(editor->save());
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("sticker-editor-empty"));

        // The demo server's cut-out.
        editor->resetImage();
        editor->setShape(zelto::StickerShape::Square);
        framework::detach(editor->toggleBackground());
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("sticker-editor-removing"));
        pumpUntil([&] { return !editor->removingBg(); }, 10s);
        shots.shoot(&window, size, QStringLiteral("sticker-editor-cutout"));
        nav->popToFirst();
        pumpEvents();
    }

    // The composer's "Mine" page and the manager sheet.
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *page = new QWidget;
        page->setAutoFillBackground(true);
        auto *grid = new zelto::MyStickersGrid(9401, {}, page);
        grid->setGeometry(0, 0, std::min(size.width, 440), 360);
        framework::detach(nav->push(page, QStringLiteral("room")));
        window.show();
        pumpUntil([&] { return !store.loading.value(); }, 5s);
        pumpUntil([] { return false; }, 600ms);
        shots.shoot(&window, size, QStringLiteral("my-stickers-grid"));
        framework::detach(zelto::showMyStickersManager(grid));
        pumpUntil([&] { return window.findChild<QWidget *>(QStringLiteral("my-stickers-manager")) != nullptr; }, 3s);
        pumpUntil([] { return false; }, 600ms);
        shots.shoot(&window, size, QStringLiteral("my-stickers-manager"));
        nav->popToFirst();
        pumpEvents();
    }
    signOutAndClose(shots, app);
}

} // namespace shots
