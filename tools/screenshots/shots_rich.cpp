// Rich messages: the demo conversation's payloads painted in message rows
// (text, action and e-mail blocks, every media block, the stats block) on the
// light and the dark palette, an e-mail card after "Show all", the page of a
// file with no preview; the data blocks (progress, table, every chart kind,
// the live chart, slides) as they come and with a selection, and the slides'
// full-screen page.

#include "tools/screenshots/shots.h"

#include "tools/devserver/demo_rich.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/widgets/rich_blocks/rich_blocks.h"
#include "zelto/widgets/rich_blocks/rich_open.h"
#include "zelto/widgets/rich_blocks/slides_block.h"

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

// The messages in a message list of `size`, scrolled to the newest.
void showRows(zelto::ChatListView &view, zelto::ChatListModel &model, RichPictures &pictures,
              const QList<zelto::Message> &messages, const Size &size) {
    using namespace std::chrono_literals;
    view.resize(size.width, size.height);
    view.setImages(&pictures);
    view.setModel(&model);
    model.setMessages(messages, false);
    view.show();
    pumpUntil([&] { return false; }, 300ms);
    view.setOffset(view.maxOffset());
    pumpUntil([&] { return false; }, 300ms);
}

void shootRows(Shooter &shots, const QString &name, bool expand) {
    using namespace std::chrono_literals;
    const Size size{"rows", 760, 3300};
    QList<zelto::Message> messages;
    for (const zelto::Json &m : devserver::DemoRich::messages(1, QStringLiteral("https://chat.example")))
        if (m["id"].get<qint64>() < 933106 || !m.contains("rich")) messages << zelto::Message::fromJson(m);
    RichPictures pictures;
    zelto::ChatListModel model;
    zelto::ChatListView view;
    showRows(view, model, pictures, messages, size);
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

// The data blocks' messages in rows: as they come, or with a column selected,
// the pie's slice picked and the table moved sideways and down.
void shootDataRows(Shooter &shots, const QString &name, bool interact) {
    using namespace std::chrono_literals;
    const Size size{"rows", 760, 3200};
    QList<zelto::Message> messages;
    const zelto::Json data = devserver::DemoRich::dataMessages(934001, "2026-12-16 10:10:00", 0, QStringLiteral("https://chat.example"));
    for (const zelto::Json &m : data) messages << zelto::Message::fromJson(m);
    RichPictures pictures;
    zelto::ChatListModel model;
    zelto::ChatListView view;
    showRows(view, model, pictures, messages, size);
    if (interact) {
        const auto blocksOf = [&](qint64 id) { return view.richRows()->widgetOf(QStringLiteral("m:%1").arg(id)); };
        // the report: the table two columns to the right and five rows down
        if (zelto::rich::RichBlocks *b = blocksOf(934001)) {
            const zelto::rich::RichScroll *body = b->look().scroll(QStringLiteral("rich-table-v"));
            if (!body) shots.fail(QStringLiteral("rich data: no table"));
            else {
                body->scroll(QPointF(160, 0));
                b->look().scroll(QStringLiteral("rich-table-v"))->scroll(QPointF(0, 170));
                emit b->tapped(QStringLiteral("rich-table-v"));
            }
        }
        pumpUntil([&] { return false; }, 200ms);
        // the second column of the first chart, and the pie's second slice
        if (zelto::rich::RichBlocks *b = blocksOf(934002)) {
            const zelto::rich::RichTap *chart = b->look().tap(QStringLiteral("rich-chart"));
            if (chart) b->tapAt(chart->rect.topLeft() + QPointF(chart->rect.width() * 0.35, chart->rect.height() * 0.6));
            else shots.fail(QStringLiteral("rich data: no chart"));
        }
        pumpUntil([&] { return false; }, 200ms);
        if (zelto::rich::RichBlocks *b = blocksOf(934003)) {
            if (!b->tapId(QStringLiteral("rich-chart-slice-1"))) shots.fail(QStringLiteral("rich data: no pie legend"));
        }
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
    shootDataRows(shots, QStringLiteral("rich-data-dark"), false);
    QApplication::setPalette(saved);
    shootDataRows(shots, QStringLiteral("rich-data"), false);
    shootDataRows(shots, QStringLiteral("rich-data-selected"), true);

    for (const Size &size : kSizes) {
        QWidget window;
        framework::Navigator *nav = rootNavigator(window, size);
        const zelto::Json deck = devserver::DemoRich::dataMessages(934001, "2026-12-16 10:10:00", 0,
                                                                   QStringLiteral("https://chat.example"))[3]["rich"]["blocks"][1];
        RichPictures pictures;
        auto *page = new zelto::rich::SlidesFullscreen(zelto::rich::RichSlidesBlock::slides(deck), 0,
                                                       zelto::rich::rstr(deck["title"]), &pictures);
        framework::detach(nav->push(page));
        window.show();
        shots.shoot(&window, size, QStringLiteral("rich-slides-full"));
    }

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
