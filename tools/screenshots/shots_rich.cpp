// Rich messages: the demo conversation's payloads painted in message rows
// (text, action and e-mail blocks, every media block, the fallback texts of
// the block kinds not drawn yet) on the light and the dark palette, an
// e-mail card after "Show all", and the page of a file with no preview.

#include "tools/screenshots/shots.h"

#include "tools/devserver/demo_rich.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/widgets/rich_blocks/rich_blocks.h"
#include "zelto/widgets/rich_blocks/rich_open.h"

#include <QLinearGradient>
#include <QPainter>

namespace shots {
namespace {

// Pictures of the demo's files drawn here: a gradient with a frame, or a failure for "missing".
class RichPictures : public zelto::BubbleImages {
public:
    Picture picture(const QString &url, QSize box, zelto::ImageFit, bool) override {
        if (url.isEmpty() || url.contains(QLatin1String("missing"))) return {State::Failed, {}};
        QImage img(box.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        QLinearGradient g(0, 0, img.width(), img.height());
        const bool chart = url.contains(QLatin1String("chart"));
        g.setColorAt(0, chart ? QColor(0xDBEAFE) : QColor(0x0F766E));
        g.setColorAt(1, chart ? QColor(0x2A78D6) : QColor(0xF59E0B));
        QPainter p(&img);
        p.fillRect(img.rect(), g);
        p.setPen(QPen(Qt::white, 3));
        p.drawRect(img.rect().adjusted(12, 12, -12, -12));
        return {State::Shown, img};
    }
};

void shootRows(Shooter &shots, const QString &name, bool expand) {
    using namespace std::chrono_literals;
    const Size size{"rows", 760, 3300};
    QList<zelto::Message> messages;
    for (const zelto::Json &m : devserver::DemoRich::messages(1, QStringLiteral("https://chat.example")))
        messages << zelto::Message::fromJson(m);
    RichPictures pictures;
    zelto::ChatListModel model;
    zelto::ChatListView view;
    view.resize(size.width, size.height);
    view.setImages(&pictures);
    view.setModel(&model);
    model.setMessages(messages, false);
    view.show();
    pumpUntil([&] { return false; }, 300ms);
    view.setOffset(view.maxOffset());
    pumpUntil([&] { return false; }, 300ms);
    if (expand) {
        const QString key = QStringLiteral("m:933103");
        zelto::rich::RichBlocks *blocks = view.richRows()->widgetOf(key);
        if (!blocks || !blocks->tapId(QStringLiteral("rich-email-toggle"))) shots.fail(QStringLiteral("rich rows: no e-mail toggle"));
        pumpUntil([&] { return false; }, 300ms);
        view.setOffset(view.maxOffset());
        pumpUntil([&] { return false; }, 300ms);
    }
    shots.shoot(&view, size, name);
}

} // namespace

void shootRichMessages(Shooter &shots) {
    zelto::loadIconFonts();
    shootRows(shots, QStringLiteral("rich-rows"), false);
    shootRows(shots, QStringLiteral("rich-rows-expanded"), true);
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x1A1A19));
    QApplication::setPalette(dark);
    shootRows(shots, QStringLiteral("rich-rows-dark"), false);
    QApplication::setPalette(saved);

    for (const Size &size : kSizes) {
        QWidget window;
        framework::Navigator *nav = rootNavigator(window, size);
        auto *page = new zelto::rich::RichFileFallbackScreen(
            zelto::Json{{"url", "https://chat.example/demo/rich/photos.zip"}, {"size_bytes", 5242880}});
        framework::detach(nav->push(page));
        window.show();
        shots.shoot(&window, size, QStringLiteral("rich-file-fallback"));
    }
}

} // namespace shots
