// The personal-profile kit over the demo free account's profile, in
// English: the status chips, notices and a private image, the editable and
// the read-only profile, each document state, the busy overlay and the
// capture screen with each outline.

#include "tools/screenshots/shots.h"

#include "orvane_profile/capture_screen.h"
#include "orvane_profile/document_screen.h"
#include "orvane_profile/profile_screen.h"
#include "tools/devserver/demo_free_profile.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QScrollBar>

namespace shots {

namespace {

using orvane_profile::Json;
using orvane_profile::TextMap;

// The demo profile answered in process, as the mail service would; a
// read-only view marks the document as managed by the company.
class DemoTransport : public orvane_profile::OrvaneProfileTransport {
public:
    // json() reads this flag at the moment it answers, so it has to be set before a screen asks
    // for the profile; a later change leaves replies already handed out as they were.
    bool readOnly = false;
    bool holdUploads = false;  // document uploads never answer (the busy overlay)

    // The query pairs travel beside the path in the recorded request, not inside it. The coroutine
    // has no suspension point of its own, so the reply is ready by the time the call returns.
    QCoro::Task<Json> getJson(QString path, TextMap query) override {
        testing_support::RecordedRequest r = request("GET", path);
        for (const auto &[k, v] : query) r.query.append({k, v});
        co_return json(r);
    }
    QCoro::Task<Json> postJson(QString path, Json body) override {
        testing_support::RecordedRequest r = request("POST", path);
        r.json = std::move(body);
        co_return json(r);
    }
    // Text fields become parts with only a name and a UTF-8 value. The file comes last and is sent
    // as photo.jpg of type image/jpeg, whatever filePath is called, and it is read before a held
    // upload starts to wait.
    QCoro::Task<Json> postFile(QString path, TextMap fields, QString filePath) override {
        testing_support::RecordedRequest r = request("POST", path);
        for (const auto &[k, v] : fields) r.parts.push_back({k, {}, {}, v.toUtf8()});
        QFile file(filePath);
        file.open(QIODevice::ReadOnly);
        r.parts.push_back({QStringLiteral("file"), QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg"), file.readAll()});
        // Only this coroutine is suspended; the event loop keeps running, so the overlay can be
        // painted. json(r) is not reached until the hour is over, far longer than the shot needs.
        if (holdUploads) co_await framework::sleepFor(std::chrono::hours(1));
        co_return json(r);
    }
    // Raw bytes leave no room for an error reply, so a missing answer or a status of 400 and above
    // becomes an exception. A 403 and a 500 both surface as http_404.
    QCoro::Task<QByteArray> getBytes(QString path) override {
        const auto answer = demo_.answer(path, request("GET", path));
        if (!answer || answer->status >= 400) throw orvane_profile::OrvaneProfileException(QStringLiteral("http_404"));
        co_return answer->body;
    }

private:
    // Puts the 15-character API prefix in front of the path. json() cuts the same 15 characters
    // off again, so the prefix and that number must change together.
    static testing_support::RecordedRequest request(const char *method, const QString &path) {
        testing_support::RecordedRequest r;
        r.method = QString::fromLatin1(method);
        r.path = QStringLiteral("/api/mobile/v1/") + path;
        return r;
    }
    Json json(const testing_support::RecordedRequest &r) {
        // The demo takes the short path first: "/api/mobile/v1/free/profile" becomes
        // "free/profile", while r keeps the long form.
        const auto answer = demo_.answer(r.path.mid(15), r);
        // With exceptions turned off, a malformed body parses to a discarded value. contains() is
        // false for that, so it skips the read-only step and is returned as it is.
        Json reply = answer ? Json::parse(answer->body.toStdString(), nullptr, false) : Json{{"ok", false}};
        // The marks are written into this reply only, so the demo's own data is not touched.
        // Replies without a profile pass unchanged.
        if (readOnly && reply.contains("profile")) {
            reply["profile"]["read_only"] = true;
            reply["profile"]["source"] = "revave";
            reply["profile"]["purpose"] = "Your company keeps these details for payroll and safety checks.";
        }
        return reply;
    }
    devserver::DemoFreeProfile demo_;
};

// Saves a plain JPEG with a lighter ellipse and returns its path. At 856 by 540 the ellipse's box
// starts at (285, 108) and measures 285 by 180. The file disappears with dir, so dir must outlive
// each use of the path.
QString picture(QTemporaryDir &dir, const QString &name, QSize size, const QColor &color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter p(&image);
    p.setBrush(color.lighter(140));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(size.width() / 3, size.height() / 5, size.width() / 3, size.height() / 3));
    // The painter lets go of the image before it is saved, so the file gets the finished drawing.
    p.end();
    const QString path = dir.filePath(name);
    image.save(path, "JPG", 90);
    return path;
}

// The picker ignores its arguments and gives back the path fixed here, so no system file dialog
// appears. Without a second argument it answers nullopt, as if nothing had been picked.
orvane_profile::ProfileCtx demoCtx(std::shared_ptr<DemoTransport> transport, std::optional<QString> picked = {}) {
    return {orvane_profile::OrvaneProfileClient(std::move(transport), QStringLiteral("free/profile")), QStringLiteral("en"),
            [picked](QWidget *, bool, bool) -> QCoro::Task<std::optional<QString>> { co_return picked; }};
}

} // namespace

void shootProfile(Shooter &shots) {
    zelto::loadIconFonts();
    // Declared for the whole function because the card picture made for the busy overlay is read
    // from it during the upload.
    QTemporaryDir dir;
    const Size narrow = kSizes[0];

    // Chips, notices and a private image.
    {
        auto transport = std::make_shared<DemoTransport>();
        QWidget window;
        window.resize(narrow.width, 520);
        auto *column = new QVBoxLayout(&window);
        const auto s = orvane_profile::ProfileStrings::of(QStringLiteral("en"));
        using S = orvane_profile::ProfileStatus;
        for (const S status : {S::incomplete, S::inReview, S::approved, S::expired, S::rejected, S::missing})
            column->addWidget(new orvane_profile::StatusChip(status, s), 0, Qt::AlignLeft);
        column->addWidget(new orvane_profile::Notice(orvane_profile::glyph::kClock, orvane_profile::kAmberColor,
                                                     s.t("expiring", {{QStringLiteral("n"), QStringLiteral("12")}})));
        column->addWidget(new orvane_profile::Notice(orvane_profile::glyph::kPrivacy, orvane_profile::kReviewColor, s.t("guide_mynumber")));
        auto *image = new orvane_profile::PrivateImage(demoCtx(transport), QStringLiteral("free/profile/file/residence_front.jpg"));
        image->setFixedSize(240, 151);
        column->addWidget(image);
        column->addStretch(1);
        window.show();
        // Ends as soon as the image is there, or after five seconds at the latest. The result is
        // not checked, so the shot is taken in both cases.
        pumpUntil([&] { return image->hasImage(); }, 5s);
        shots.shoot(&window, narrow, QStringLiteral("profile-views"));
    }

    // The editable and the read-only profile, then each document.
    for (const bool readOnly : {false, true}) {
        for (const Size &size : kSizes) {
            orvane_profile::PrivateImage::clear();
            auto transport = std::make_shared<DemoTransport>();
            // Set before the screen is created, so the first profile reply already carries the
            // read-only marks.
            transport->readOnly = readOnly;
            QWidget window;
            auto *nav = rootNavigator(window, size);
            auto *screen = new orvane_profile::OrvaneProfileScreen(demoCtx(transport).client, QStringLiteral("en"), {},
                                                                    QStringLiteral("Personal profile"));
            framework::detach(nav->push(screen));
            window.show();
            pumpUntil([&] { return screen->data().has_value(); }, 5s);
            // A condition that is never true turns pumpUntil into a fixed pause that still handles
            // events, here to let the layout and painting settle after the data has arrived.
            pumpUntil([] { return false; }, 200ms);
            const QString name = readOnly ? QStringLiteral("profile-read-only") : QStringLiteral("profile-editable");
            shots.shoot(&window, size, name);
            // The photos and documents further down.
            if (auto *scroll = screen->findChild<QAbstractScrollArea *>(QStringLiteral("kp_scroll"))) {
                // The maximum is only right once the content has been laid out, which is why this
                // follows the first shot and its pause.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                pumpUntil([] { return false; }, 200ms);
                shots.shoot(&window, size, name + QStringLiteral("-lower"));
            }
            // The document pages are taken once, from the editable profile at the narrow width.
            // The other passes end here, so no shot name is used twice.
            if (readOnly || size.width != narrow.width) continue;
            for (const orvane_profile::DocRecord &doc : screen->data()->documents) {
                auto *page = new orvane_profile::DocumentScreen(demoCtx(transport), doc, false);
                framework::detach(nav->push(page));
                pumpUntil([] { return false; }, 200ms);
                shots.shoot(&window, size, QStringLiteral("profile-doc-") + doc.type);
                nav->pop();
            }
        }
    }

    // A document reading its image: the busy overlay.
    {
        auto transport = std::make_shared<DemoTransport>();
        // Keeps postFile() waiting, so the page stays busy for as long as the shot takes.
        transport->holdUploads = true;
        QWidget window;
        auto *nav = rootNavigator(window, narrow);
        framework::detach(nav->push(new QWidget));
        const QString card = picture(dir, QStringLiteral("card.jpg"), QSize(856, 540), QColor(0x1565C0));
        // The context carries the card's path, so the gallery button further down receives this
        // picture at once.
        const auto ctx = demoCtx(transport, card);
        // The profile is loaded directly, without a profile screen, because the page needs a
        // document record in its constructor; the first one in the list is used.
        auto loading = testing_support::start(ctx.client.load());
        pumpUntil([&] { return loading.done(); }, 5s);
        auto *page = new orvane_profile::DocumentScreen(ctx, loading.value().documents.front(), false);
        framework::detach(nav->push(page));
        window.show();
        pumpEvents();
        if (auto *tile = page->findChild<QWidget *>(QStringLiteral("kp_side_front"))) {
            // Despite the variable's name this is a left button release, sent straight to the tile
            // at (10, 10) in its own coordinates. No press comes before it.
            QMouseEvent press(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(tile, &press);
            // The search starts at the window, not the page, because the button belongs to what
            // the tap opens.
            pumpUntil([&] { return window.findChild<QPushButton *>(QStringLiteral("kp_gallery")) != nullptr; }, 5s);
            window.findChild<QPushButton *>(QStringLiteral("kp_gallery"))->click();
            pumpUntil([&] { return window.findChild<QPushButton *>(QStringLiteral("kp_use_photo")) != nullptr; }, 5s);
            shots.shoot(&window, narrow, QStringLiteral("profile-capture-picked"));
            // Starts the upload that the transport holds back. From here busyText() is expected to
            // be set and to stay set, which the next wait relies on.
            window.findChild<QPushButton *>(QStringLiteral("kp_use_photo"))->click();
            pumpUntil([&] { return page->busyText().has_value(); }, 5s);
            pumpUntil([] { return false; }, 200ms);
            shots.shoot(&window, narrow, QStringLiteral("profile-doc-busy"));
        } else {
            shots.fail(QStringLiteral("profile document tile"));
        }
    }

    // The capture screen with each outline.
    using G = orvane_profile::CaptureGuide;
    const auto s = orvane_profile::ProfileStrings::of(QStringLiteral("en"));
    // The name serves both as the key of the photo's title and as the end of the shot's name:
    // "card" gives "profile-capture-card", with "guide_card" as the hint.
    for (const auto &[guide, name, hint] : {std::tuple{G::face, "face", "guide_face"}, std::tuple{G::body, "body", "guide_body"},
                                            std::tuple{G::card, "card", "guide_card"}}) {
        for (const Size &size : kSizes) {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            auto *page = new orvane_profile::CaptureScreen(demoCtx(std::make_shared<DemoTransport>()), guide,
                                                           s.photo(QString::fromLatin1(name)), s.t(hint));
            framework::detach(nav->push(page));
            window.show();
            pumpUntil([] { return false; }, 100ms);
            shots.shoot(&window, size, QStringLiteral("profile-capture-") + QString::fromLatin1(name));
        }
    }
}

} // namespace shots
