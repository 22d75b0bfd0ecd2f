/*
 * Drives the picture and avatar widgets against local fake servers and checks what they show, what
 * they request and what they keep in the cache. A test sets an address or a file on a widget, runs
 * the event loop until the state settles, then looks at named child widgets, recorded requests or
 * grabbed pixels. Checks placed right after setUrl, with no event loop run between, demand that
 * the result came from the cache. The image cache and the ring store are shared instances, so the
 * fixture resets the cache before a test and both of them after it.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/avatar_ring.h"
#include "zelto/core/format.h"
#include "zelto/core/theme.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/tests/paint_recorder.h"

#include "framework/image_cache.h"

#include <QBuffer>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>

#include <limits>

namespace zelto::test {
namespace {

// One flat colour lets a test recognise the picture by a single pixel, as the round avatar test
// does with green.
QByteArray pngBytes(QColor color) { return solidPng(color, {4, 4}); }

const QByteArray kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' height='8' fill='red'/></svg>";

// An image host: PNG for any path, SVG for paths ending in ".svg"; every
// address carries "sig" and "expires" as signed storage addresses do.
void serveImages(FakeServer &host) {
    // This answers only paths without a route of their own; a test that needs a failure registers
    // one with on(), which takes precedence. The suffix is compared without case because one row
    // below asks for "a/1.SVG".
    host.setFallback([](const RecordedRequest &r) {
        if (r.path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) return FakeResponse::text(kSvg, 200, "image/svg+xml");
        return FakeResponse::text(pngBytes(Qt::green), 200, "image/png");
    });
}

// False means either that no such child exists or that it is hidden. isVisibleTo() looks only at
// the widgets between the child and w, so the answer does not depend on w itself being on screen.
bool visibleChild(const QWidget &w, const char *name) {
    const auto *child = w.findChild<QWidget *>(QString::fromLatin1(name));
    return child && child->isVisibleTo(&w);
}

class NetImageTest : public ApiFixture {
protected:
    // The base fixture goes first because dir and the chat and back office servers are its own;
    // only imageHost has to be started here.
    void SetUp() override {
        ApiFixture::SetUp();
        // Pointing the shared cache at this test's folder keeps pictures of earlier tests out.
        // Without it a download test could find its file already stored and send no request at
        // all.
        framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
        ASSERT_TRUE(imageHost.start());
        serveImages(imageHost);
        serveImages(chatServer);
        serveImages(revaveServer);
    }
    void TearDown() override {
        // The shared instances let go of this test's state before the base fixture takes its own
        // down.
        framework::ImageCache::I().resetForTesting();
        AvatarRings::I().resetForTesting();
        ApiFixture::TearDown();
    }
    FakeServer imageHost;
};

TEST_F(NetImageTest, ShowsAPrefetchedFileWithoutADownloadAndFetchesAMissingOneOnce) {
    // The signature of a renewed address does not change the key.
    const QString signedUrl = QStringLiteral("/img/a.png?w=2&sig=old&expires=1");
    // Both addresses keep w=2 and differ only in sig and expires, so the file stored under the new
    // signature has to be found through the old one.
    ASSERT_TRUE(framework::ImageCache::I().store(NetImage::cacheKey(QStringLiteral("/img/a.png?w=2&sig=new&expires=2")),
                                                 pngBytes(Qt::red)));
    NetImage cached;
    cached.setUrl(signedUrl);
    // No events have run since setUrl, so a stored file has to be read within that call.
    EXPECT_TRUE(cached.loaded());
    EXPECT_TRUE(chatServer.requests().empty());

    chatServer.on("GET", "img/b.png", FakeResponse::text(pngBytes(Qt::blue), 200, "image/png"));
    // Both images ask before any event is handled, so the second finds nothing in the cache yet.
    // It has to join the download in progress, which is why the server may count one request for
    // two images.
    NetImage first, second;
    first.setUrl(QStringLiteral("/img/b.png"));
    second.setUrl(QStringLiteral("/img/b.png"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return first.loaded() && second.loaded(); }));
    EXPECT_EQ(chatServer.requests().size(), 1u);
    EXPECT_TRUE(framework::ImageCache::I().contains(NetImage::cacheKey(QStringLiteral("/img/b.png"))));
}

TEST_F(NetImageTest, ReSignedAddressesShareOneDownload) {
    const QString base = baseOf(imageHost, "127.0.0.1") + QStringLiteral("p/photo.png?w=44");
    NetImage first;
    first.setUrl(base + QStringLiteral("&sig=aaa&expires=100"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return first.loaded(); }));
    NetImage again;
    // The signing parameters come in the other order here as well as with other values. The key
    // must depend on neither, while the shared w=44 stays part of the address.
    again.setUrl(base + QStringLiteral("&expires=200&sig=bbb"));
    EXPECT_TRUE(again.loaded());
    EXPECT_EQ(imageHost.requests().size(), 1u);
    EXPECT_EQ(framework::ImageCache::I().fetchCount(), 1);
}

TEST_F(NetImageTest, TheTokenGoesOnlyToTheChatServer) {
    signIn(QStringLiteral("tok-9"));
    // One row is one download. withAuth is what the widget asks for and token is what the server
    // must see: the request for authorization counts only when the address belongs to the chat
    // server.
    struct Case {
        const char *what;
        FakeServer *server;
        const char *host;
        const char *path;
        bool withAuth;
        bool token;
    };
    const Case cases[] = {
        {"chat raster", &chatServer, "localhost", "a/1.png?sig=s&expires=1", true, true},
        {"chat vector", &chatServer, "localhost", "a/1.SVG?sig=s&expires=1", true, true},
        {"chat without auth", &chatServer, "localhost", "a/2.png", false, false},
        {"image host raster", &imageHost, "127.0.0.1", "a/3.png?sig=s&expires=1", true, false},
        {"image host vector", &imageHost, "127.0.0.1", "a/3.svg?sig=s&expires=1", true, false},
        {"back office", &revaveServer, "127.0.0.1", "a/4.png", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Several rows use the same server, so its record is emptied to make the count of one
        // below belong to this row alone.
        c.server->clearRequests();
        NetImage image;
        image.setBox(8, 8);
        image.setWithAuth(c.withAuth);
        image.setUrl(baseOf(*c.server, c.host) + QString::fromLatin1(c.path));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return image.loaded(); }));
        ASSERT_EQ(c.server->requests().size(), 1u);
        // A request without the header is expected to read as an empty byte array, so the rows
        // without a token prove that nothing was sent.
        EXPECT_EQ(c.server->requests()[0].header("Authorization"), c.token ? QByteArray("Bearer tok-9") : QByteArray());
    }
    struct Rule {
        const char *url;
        bool token;
    };
    const QString chatPort = QString::number(chatServer.port());
    // Scheme, host and port all have to match the chat server, and user information in the address
    // rules it out. The third row shares the host name localhost and differs only in its port, yet
    // gets no token.
    const std::vector<std::pair<QString, bool>> rules = {
        {QStringLiteral("http://localhost:%1/a.png").arg(chatPort), true},
        {QStringLiteral("https://localhost:%1/a.png").arg(chatPort), false},  // not the chat server's scheme
        {QStringLiteral("http://localhost:%1/a.png").arg(imageHost.port()), false},
        {QStringLiteral("http://user@localhost:%1/a.png").arg(chatPort), false},
        {QStringLiteral("http://cdn.example.com/a.png"), false},
    };
    for (const auto &[url, token] : rules) EXPECT_EQ(AppConfig::mayCarryChatToken(QUrl(url)), token) << url.toStdString();
    // The rules above used the fixture's address and the ones below use this one, so the chat base
    // has to be looked up on each check and not remembered from the first.
    qputenv("ZELTO_CHAT_BASE", "https://chat.zelto.example/");
    // Host names ignore case and 443 is the default port of https, so this is the same server
    // written differently.
    EXPECT_TRUE(AppConfig::mayCarryChatToken(QUrl(QStringLiteral("https://CHAT.zelto.example:443/a.png"))));
    EXPECT_FALSE(AppConfig::mayCarryChatToken(QUrl(QStringLiteral("http://chat.zelto.example/a.png"))));
    // The host is compared as a whole. A comparison by prefix would accept this name, which merely
    // begins with the chat server's.
    EXPECT_FALSE(AppConfig::mayCarryChatToken(QUrl(QStringLiteral("https://chat.zelto.example.evil.com/a.png"))));
}

TEST_F(NetImageTest, BadPicturesAndForeignPathsShowTheErrorView) {
    const QString ownFile = dir.filePath(QStringLiteral("own.png"));
    {
        // The inner block closes the file, so its bytes are on disk before a widget reads them.
        QFile f(ownFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(Qt::red));
    }
    const QString brokenFile = dir.filePath(QStringLiteral("broken.png"));
    // The header announces 60000 x 60000 pixels, which at three bytes each is 10.8 billion bytes,
    // but only 64 follow. Such a picture has to end in the error view, both from disk and as a
    // download.
    const QString hugeFile = dir.filePath(QStringLiteral("huge.ppm"));
    for (const auto &[path, bytes] : {std::pair{brokenFile, QByteArray("not a picture at all")},
                                      std::pair{hugeFile, QByteArray("P6\n60000 60000\n255\n") + QByteArray(64, '\0')}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The unmarked path ends in ".png", so without this route the fallback would answer with a
    // green picture and the row would end as Shown instead of Failed.
    chatServer.on("GET", ownFile, FakeResponse::text("no", 404));
    imageHost.on("GET", "broken.png", FakeResponse::text("garbage", 200, "image/png"));
    imageHost.on("GET", "huge.png", FakeResponse::text(QByteArray("P6\n60000 60000\n255\n") + QByteArray(64, '\0'), 200));
    imageHost.on("GET", "broken.svg", FakeResponse::text("<svg", 200, "image/svg+xml"));
    imageHost.on("GET", "gone.png", FakeResponse::text("no", 404));
    const QString host = baseOf(imageHost, "127.0.0.1");

    struct Case {
        const char *what;
        QString url;
        bool local;  // marked as the app's own file
        NetImage::State state;
    };
    // The same file appears as marked and unmarked: only setLocalFile may open it from disk. File
    // addresses, network shares and drive paths given to setUrl have to fail without a request.
    // "//fileserver/share/a.png" matters because, as a relative reference, it would name another
    // host.
    const Case cases[] = {
        {"own file", ownFile, true, NetImage::State::Shown},
        {"unmarked local path", ownFile, false, NetImage::State::Failed},  // a path on the chat server, not on disk
        {"unmarked file address", QStringLiteral("file://") + ownFile, false, NetImage::State::Failed},
        {"unc path", QStringLiteral("\\\\fileserver\\share\\a.png"), false, NetImage::State::Failed},
        {"unc with slashes", QStringLiteral("//fileserver/share/a.png"), false, NetImage::State::Failed},
        {"drive path", QStringLiteral("C:\\Users\\a.png"), false, NetImage::State::Failed},
        {"broken own file", brokenFile, true, NetImage::State::Failed},
        {"huge own file", hugeFile, true, NetImage::State::Failed},
        {"broken download", host + QStringLiteral("broken.png"), false, NetImage::State::Failed},
        {"huge download", host + QStringLiteral("huge.png"), false, NetImage::State::Failed},
        {"broken vector", host + QStringLiteral("broken.svg"), false, NetImage::State::Failed},
        {"missing download", host + QStringLiteral("gone.png"), false, NetImage::State::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NetImage image;
        image.setBox(20, 20);
        if (c.local)
            image.setLocalFile(c.url);
        else
            image.setUrl(c.url);
        image.show();
        // Leaving Loading is the condition for every row, since some are refused within the call
        // and others fail only after an answer arrives. Waiting for the expected state instead
        // would turn a wrong result into a timeout.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return image.state() != NetImage::State::Loading; }));
        EXPECT_EQ(image.state(), c.state);
        EXPECT_EQ(visibleChild(image, "net-image-error"), c.state == NetImage::State::Failed);
    }
    // Only the unmarked path went out, to the chat server.
    ASSERT_EQ(chatServer.requests().size(), 1u);
    EXPECT_EQ(chatServer.requests()[0].path, ownFile);

    NetImage empty;
    empty.setUrl(QString());
    EXPECT_EQ(empty.state(), NetImage::State::Empty);
    // An invalid size hint turns the left side into QSize(), which is (-1, -1) and never equals
    // (0, 0). The line therefore requires a valid hint and a maximum size of zero together, so an
    // empty image takes no room.
    EXPECT_EQ(empty.sizeHint().isValid() ? empty.maximumSize() : QSize(), QSize(0, 0));
}

TEST_F(NetImageTest, ADownloadedPictureFadesInOverItsPlaceholder) {
    const QString url = baseOf(imageHost, "127.0.0.1") + QStringLiteral("fade.png");
    NetImage downloaded;
    downloaded.setBox(20, 20);
    downloaded.setUrl(url);
    downloaded.show();
    // loaded() turns true when the picture is there, not when the fade is over; the checks below
    // rely on that interval.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return downloaded.loaded(); }));
    // Shown, with the placeholder still fading out above it ...
    EXPECT_TRUE(visibleChild(downloaded, "net-image-placeholder"));
    auto *placeholder = downloaded.findChild<QWidget *>(QStringLiteral("net-image-placeholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(placeholder->graphicsEffect(), nullptr);
    // ... until the fade ends.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !visibleChild(downloaded, "net-image-placeholder"); }));
    // The pointer from before the fade is used again, so the placeholder must be hidden and not
    // deleted. Its effect has to be gone, or a later placeholder would start out faded.
    EXPECT_EQ(placeholder->graphicsEffect(), nullptr);

    // From the cache it shows at once, and a new address mid-fade stops the fade.
    NetImage cached;
    cached.setBox(20, 20);
    cached.setUrl(url);
    cached.show();
    EXPECT_TRUE(cached.loaded());
    EXPECT_FALSE(visibleChild(cached, "net-image-placeholder"));

    NetImage switched;
    switched.setBox(20, 20);
    switched.setUrl(baseOf(imageHost, "127.0.0.1") + QStringLiteral("fade2.png"));
    switched.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return switched.loaded(); }));
    // fade.png is in the cache from the first image, while the fade of fade2.png is still running.
    // The switch has to show the new picture and hide the placeholder within this call.
    switched.setUrl(url);
    EXPECT_TRUE(switched.loaded());
    EXPECT_FALSE(visibleChild(switched, "net-image-placeholder"));
    // Events left over from the stopped fade run here, while the three images still exist.
    testing_support::pumpEvents();
}

TEST_F(NetImageTest, DecodesAtTheShownWidth) {
    // The first width, when given, wins over the second, and the result is multiplied by the pixel
    // ratio: 44 x 2.0 = 88, and 30 x 1.5 = 45 with the 44 ignored. An infinite or absent width
    // gives no value, which means decoding at full size.
    EXPECT_EQ(NetImage::decodeWidth(std::nullopt, 44, 2.0), 88);
    EXPECT_EQ(NetImage::decodeWidth(30, 44, 1.5), 45);
    EXPECT_EQ(NetImage::decodeWidth(std::nullopt, 20.5, 1.0), 21);  // halves away from zero
    EXPECT_EQ(NetImage::decodeWidth(std::nullopt, std::numeric_limits<double>::infinity(), 1.0), std::nullopt);
    EXPECT_EQ(NetImage::decodeWidth(std::nullopt, std::nullopt, 1.0), std::nullopt);
    QImage big(400, 300, QImage::Format_RGB32);
    big.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device that is open for writing; the buffer puts the JPEG into bytes.
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "JPG");
    // Only the width is given and the height follows the proportions: 300 x 40 / 400 = 30.
    EXPECT_EQ(NetImage::decodeBytes(bytes, 40).size(), QSize(40, 30));
    EXPECT_EQ(NetImage::decodeBytes(bytes, std::nullopt).size(), QSize(400, 300));
}

TEST_F(NetImageTest, AvatarFollowsItsUsersRing) {
    // The store is shared, so listeners are counted relative to this number and not from zero.
    const std::size_t before = AvatarRings::I().rings().listenerCount();
    // An absent ring means that the avatar follows its user, while a ring that is present but
    // empty means explicitly none. Only the first kind listens, and only for a user id above 0.
    struct Case {
        const char *what;
        std::optional<qint64> userId;
        std::optional<QString> ring;
        bool listens;
        const char *shown;
    };
    const Case cases[] = {
        {"live user", 5, std::nullopt, true, "ocean"},
        {"explicit ring", 5, QStringLiteral("mint"), false, "mint"},
        {"explicit empty ring", 5, QString(), false, ""},
        {"user 0", 0, std::nullopt, false, ""},
        {"negative user", -3, std::nullopt, false, ""},
    };
    // The ring is noted before the avatar exists, so a new avatar has to pick up the value already
    // known and not just later changes.
    AvatarRings::I().note(5, QStringLiteral("ocean"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Avatar avatar({.name = QStringLiteral("Aiko Sato"), .userId = c.userId, .ring = c.ring});
        avatar.show();
        // The avatar of the previous row is destroyed at the end of its pass. If it left its
        // listener behind, this count would be too high from the second row on.
        EXPECT_EQ(AvatarRings::I().rings().listenerCount(), before + (c.listens ? 1 : 0));
        EXPECT_EQ(avatar.shownRing(), QString::fromLatin1(c.shown));
        const auto *ring = avatar.findChild<AvatarRing *>(QStringLiteral("avatar-ring-") + QLatin1String(c.shown));
        // The first character of an empty string is zero, so rows without a ring expect to find no
        // visible ring widget.
        EXPECT_EQ(ring != nullptr && ring->isVisibleTo(&avatar), *c.shown != 0);
    }
    Avatar live({.name = QStringLiteral("Aiko Sato"), .presence = QStringLiteral("online"), .userId = 5});
    live.show();
    // The change has to reach the shown avatar within the call; no events run before the check.
    AvatarRings::I().note(5, QStringLiteral("violet"));
    EXPECT_EQ(live.shownRing(), QStringLiteral("violet"));
    AvatarRings::I().note(5, QString());
    EXPECT_EQ(live.shownRing(), QString());
    // The name is already empty above, but the ring widget may be removed later through the event
    // loop, so events run before it is looked for.
    testing_support::pumpEvents();
    EXPECT_EQ(live.findChild<AvatarRing *>(), nullptr);
    // Hiding alone has to end the subscription, as the avatar still exists when the listeners are
    // counted.
    live.hide();
    EXPECT_EQ(AvatarRings::I().rings().listenerCount(), before);
}

TEST_F(NetImageTest, AvatarSizesInitialsAndFailedPhoto) {
    struct Case {
        AvatarSize size;
        std::optional<double> dimension;
        int diameter;
        int dot;
    };
    // A given dimension overrides the size: md alone is 36 wide, but becomes 120 or 30 when told
    // so. The dot grows with the diameter but not in proportion, from 8 at 20 to 26 at 120.
    const Case cases[] = {{AvatarSize::md, std::nullopt, 36, 12},
                          {AvatarSize::xs, std::nullopt, 20, 8},
                          {AvatarSize::md, 120, 120, 26},
                          {AvatarSize::md, 30, 30, 10}};
    for (const Case &c : cases) {
        // An empty presence still creates a dot, under the name looked up below; leaving presence
        // out is a different case.
        Avatar a({.name = QStringLiteral("Aiko"), .size = c.size, .presence = QString(), .dimension = c.dimension});
        EXPECT_EQ(a.dim(), c.diameter);
        EXPECT_EQ(a.size(), QSize(c.diameter, c.diameter));
        const auto *dot = a.findChild<PresenceDot *>(QStringLiteral("presence-dot-none"));
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(dot->width(), c.dot);
    }
    // Initials take 0.34 of a given diameter, in whole pixels (a style sheet
    // would drop a size with a fraction).
    Avatar large({.name = QStringLiteral("Aiko Sato"), .dimension = 120.0});
    // The widget is never shown, so its style has to be applied by hand before the font is read.
    // For a diameter of 120 the size is 0.34 x 120 = 40.8, rounded to 41.
    large.ensurePolished();
    const auto *largeLetters = large.findChild<QLabel *>(QStringLiteral("avatar-initials"));
    ASSERT_NE(largeLetters, nullptr);
    largeLetters->ensurePolished();
    EXPECT_EQ(QFontInfo(largeLetters->font()).pixelSize(), 41);
    // With a seed, the colour comes from 42 and not from the name; it is found by its hex name in
    // the label's style sheet.
    Avatar withoutPhoto({.name = QStringLiteral("Aiko Sato"), .seed = Json(42)});
    const auto *letters = withoutPhoto.findChild<QLabel *>(QStringLiteral("avatar-initials"));
    ASSERT_NE(letters, nullptr);
    EXPECT_EQ(letters->text(), initials(QStringLiteral("Aiko Sato")));
    EXPECT_TRUE(letters->styleSheet().contains(Q::colorFor(Json(42)).name()));

    imageHost.on("GET", "av.png", FakeResponse::text("no", 404));
    Avatar failed({.url = baseOf(imageHost, "127.0.0.1") + QStringLiteral("av.png"), .name = QStringLiteral("Aiko Sato")});
    failed.show();
    const auto *image = failed.findChild<NetImage *>(QStringLiteral("net-image"));
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return image->state() == NetImage::State::Failed; }));
    // The initials are looked up inside the image, so they stand in for its error view when the
    // photo fails.
    EXPECT_TRUE(visibleChild(*image, "avatar-initials"));
}

// An avatar is a circle with a soft edge over whatever lies under it, with
// initials and with a photo: the pixels on its rim blend both colours.
TEST_F(NetImageTest, AvatarsAreRoundWithASmoothEdge) {
    struct Case {
        const char *name;
        QString url;
    };
    const Case cases[] = {{"initials", QString()}, {"photo", baseOf(imageHost, "127.0.0.1") + QStringLiteral("face.png")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget under;
        // The parent has to paint its own white background, or the pixels outside the circle would
        // have no known colour to compare with.
        under.setAutoFillBackground(true);
        QPalette white = under.palette();
        white.setColor(QPalette::Window, Qt::white);
        under.setPalette(white);
        under.resize(120, 120);
        auto *avatar = new Avatar({.url = c.url, .name = QStringLiteral("Aiko Sato"), .dimension = 120.0}, &under);
        avatar->move(0, 0);
        under.show();
        const auto centre = [&] { return under.grab().toImage().pixelColor(60, 60); };
        const QColor fill = c.url.isEmpty() ? Q::colorFor(QStringLiteral("Aiko Sato")) : QColor(Qt::green);
        // The photo arrives by download and fades in, so its centre matches the plain colour only
        // once the fade is over. Grabbing earlier would count mixed colours inside the circle as
        // rim.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return centre() == fill; })) << centre().name().toStdString();
        const QImage shown = under.grab().toImage();
        // This pixel lies about 81 from the centre, well beyond the radius of 60.
        EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::white)) << "outside the circle";
        // Row 10 crosses the rim near x = 27 and x = 93.
        int blended = 0;
        // Row 10 is 50 above the centre, and the square root of 60² - 50² is about 33, which gives
        // 60 - 33 = 27 and 60 + 33 = 93. The row also lies above the initials, so their pixels are
        // not counted. A smooth edge gives at least one mixed pixel on either side.
        for (int x = 0; x < 120; ++x) {
            const QColor p = shown.pixelColor(x, 10);
            blended += p != QColor(Qt::white) && p != fill;
        }
        EXPECT_GE(blended, 2) << "a rim of whole pixels";
    }
}

} // namespace
} // namespace zelto::test
