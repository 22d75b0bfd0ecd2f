/*
 * Exercises the kit's shared widgets and drawing helpers: initials, identity colours, icons,
 * avatars, error and empty views, toasts, confirm dialogs and theme tokens. The fixture attaches a
 * KitEnvironment to a bare root widget, and place() puts a widget under that root so that it finds
 * its tokens there. Appearance is checked by rendering into an image and reading single pixels,
 * network use by the requests the fake service recorded. Dialog tests start the call as a running
 * task, pump events until its window is visible, answer or reject it, and then pump until the task
 * is done.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/ormail_kit.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/tests/schedule_dialog_fixture.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/date_time_pickers.h"

#include "framework/image_cache.h"
#include "framework/toast_host.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace ormail_kit::test {
namespace {

TEST(MailIdentityHelpers, InitialsAsATable) {
    const std::pair<const char *, const char *> cases[] = {
        {"", "?"},           {"   ", "?"},          {"a", "A"},       {"ana", "AN"},          {"Ana Souza", "AS"},
        {"ana.souza@x.com", "AS"}, {"  bob_lee ", "BL"}, {"-x-", "-X"}, {"Ana Maria Souza", "AM"}, {"é", "É"},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(initialsOf(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// An own colour is used only when it is six hex digits, with or without one leading #, and it
// comes back opaque: 12AB34 gives 0xFF12AB34. Otherwise the colour is hashed from the address,
// trimmed and in lower case, so the way an address is typed cannot change it.
TEST(MailIdentityHelpers, ColourOwnOrHashed) {
    EXPECT_EQ(mailIdentityColor(QStringLiteral("a@x.com"), QStringLiteral("#12ab34")).rgba(), 0xFF12AB34u);
    EXPECT_EQ(mailIdentityColor(QStringLiteral("b@y.com"), QStringLiteral("12AB34")).rgba(), 0xFF12AB34u);
    const QColor hashed = mailIdentityColor(QStringLiteral("ana@x.com"), QString());
    for (const char *broken : {"#12ab3", "#12ab3g", "", "##12ab34x"})
        EXPECT_EQ(mailIdentityColor(QStringLiteral("ana@x.com"), QString::fromLatin1(broken)), hashed) << broken;
    EXPECT_EQ(mailIdentityColor(QStringLiteral("  ANA@X.com "), QString()), hashed);
    // h = 31·h + c over "ab" is 3105; 3105 mod 8 = 1: the second colour.
    EXPECT_EQ(mailIdentityColor(QStringLiteral("ab"), QString()).rgba(), 0xFF188038u);
}

class MailViewsTest : public MailKitTest {
protected:
    // The image cache is one shared object that outlives a test. Pointing it at a folder under the
    // fixture's dir keeps a photo fetched in one test from answering a request that another test
    // counts.
    void SetUp() override {
        MailKitTest::SetUp();
        framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
        env = std::make_unique<KitEnvironment>(QStringLiteral("en"), QTokens::forBrand(kitThemeBrand(), false));
        root = std::make_unique<QWidget>();
        root->resize(400, 300);
        env->attach(root.get());
    }
    // The widgets go before the environment they read their tokens from, and both go before the
    // base fixture takes down what it set up.
    void TearDown() override {
        root.reset();
        env.reset();
        MailKitTest::TearDown();
    }
    // Hands the widget to root, which then owns and deletes it. setParent() hides a widget, so
    // show() has to come after it, and pumping lets queued events run before the caller looks.
    template <typename W>
    W *place(W *w) {
        w->setParent(root.get());
        w->show();
        pumpEvents();
        return w;
    }
    // Draws at one image pixel per logical pixel, so the coordinates in the tests are widget
    // coordinates. The white fill gives spots that a widget leaves unpainted a known colour; a new
    // QImage holds undefined data.
    static QImage render(QWidget *w) {
        QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        w->render(&image);
        return image;
    }
    // A plain square in one colour, so that a pixel in the middle of a drawn photo has a known
    // value however the photo was scaled.
    static QByteArray png(const QColor &c, int size = 64) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(c);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    std::unique_ptr<KitEnvironment> env;
    std::unique_ptr<QWidget> root;
};

TEST_F(MailViewsTest, IconsAreTintedAndUnknownNamesShowHelp) {
    // The count is exact, so adding or removing an icon means changing it here too.
    EXPECT_EQ(iconSvgs().size(), 46u);
    const QImage send = iconImage(QStringLiteral("send"), 24, QColor(0x12, 0x34, 0xAB));
    int drawn = 0;
    for (int y = 0; y < send.height(); ++y)
        for (int x = 0; x < send.width(); ++x) {
            const QColor c = send.pixelColor(x, y);
            // Edge pixels are partly transparent, and rounding in premultiplied colour can shift
            // their channels, so only nearly opaque ones are compared.
            if (c.alpha() < 250) continue;
            ++drawn;
            EXPECT_EQ(c.rgb(), QColor(0x12, 0x34, 0xAB).rgb()) << x << "," << y;
        }
    // Without this a blank image would pass, since the loop would have compared nothing.
    EXPECT_GT(drawn, 20);
    EXPECT_EQ(iconImage(QStringLiteral("no-such-icon"), 24, Qt::red), tintedSvg(helpIconSvg(), 24, Qt::red));
    EXPECT_NE(iconImage(QStringLiteral("send"), 24, Qt::red), tintedSvg(helpIconSvg(), 24, Qt::red));
    // Every drawing renders something.
    for (const auto &[name, svg] : iconSvgs()) EXPECT_FALSE(tintedSvg(svg, 24, Qt::black).isNull()) << name.toStdString();
}

// Drawings are kept and shared: painting on one handed out changes no later one.
TEST_F(MailViewsTest, AKeptIconDrawingIsNotChangedByACallerPaintingOnItsCopy) {
    const QImage first = iconImage(QStringLiteral("trash"), 20, Qt::blue, 2.0);
    // QImage shares its pixels until one holder writes. The kept drawing stays intact only if that
    // write detaches a copy first, and two ways of writing are tried below: a painter and
    // setPixelColor().
    QImage mine = iconImage(QStringLiteral("trash"), 20, Qt::blue, 2.0);
    {
        QPainter p(&mine);
        p.fillRect(mine.rect(), Qt::red);
    }
    mine.setPixelColor(0, 0, Qt::green);
    const QImage again = iconImage(QStringLiteral("trash"), 20, Qt::blue, 2.0);
    EXPECT_EQ(again, first);
    // Had the painting reached the kept pixels, the new drawing would look like mine. This line
    // notices that even if first had been changed along with it.
    EXPECT_NE(again, mine);
    // The size asked for is in logical pixels: 20 at a ratio of 2.0 makes 40 by 40 device pixels.
    EXPECT_EQ(again.size(), QSize(40, 40));
    EXPECT_EQ(again.devicePixelRatio(), 2.0);
    // Another colour, size or ratio is a drawing of its own.
    EXPECT_NE(iconImage(QStringLiteral("trash"), 20, Qt::red, 2.0), first);
    EXPECT_EQ(iconImage(QStringLiteral("trash"), 20, Qt::blue, 1.0).size(), QSize(20, 20));
}

TEST_F(MailViewsTest, AvatarPhotoCoversTheInitialsOnceFetched) {
    signIn();
    service->script(QStringLiteral("GET"), QStringLiteral("avatar/by-email"), FakeResponse::text(png(Qt::red), 200, "image/png"));
    // Without the final argument that asks for a photo, the avatar keeps to its initials and sends
    // nothing, which the count of one request below confirms.
    auto *plain = place(new QAvatar(QStringLiteral("Bob Lee"), QStringLiteral("bob@x.com"), 40));
    auto *photo = place(new QAvatar(QStringLiteral("Bob Lee"), QStringLiteral(" Bob@X.com "), 40, {}, {}, true));
    EXPECT_TRUE(eventually([&] { return photo->hasPhoto(); }));
    EXPECT_EQ(photo->photoPath(), QStringLiteral("avatar/by-email"));
    const auto asked = service->requestsTo(QStringLiteral("avatar/by-email"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("email")), QStringLiteral("bob@x.com"));
    const QImage withPhoto = render(photo);
    const QImage withInitials = render(plain);
    // In a 40 pixel avatar (20, 20) is the centre. The corner point (1, 1) used below lies about
    // 27 pixels from it, beyond the radius of 20, so both drawings have to agree there.
    EXPECT_EQ(withPhoto.pixelColor(20, 20).rgb(), QColor(Qt::red).rgb());
    EXPECT_NE(withInitials.pixelColor(20, 20).rgb(), QColor(Qt::red).rgb());
    // Outside the circle nothing is drawn.
    EXPECT_EQ(withPhoto.pixelColor(1, 1), withInitials.pixelColor(1, 1));
    // A second avatar of the address finds the photo in the image cache.
    auto *again = place(new QAvatar(QStringLiteral("Bob"), QStringLiteral("bob@x.com"), 40, {}, {}, true));
    EXPECT_TRUE(eventually([&] { return again->hasPhoto(); }));
    EXPECT_EQ(service->count(QStringLiteral("avatar/by-email")), 1);
}

TEST_F(MailViewsTest, AvatarOfTheActiveAccountAndOfADepartment) {
    // The avatars below draw on this identity: the active account's photo has the path "avatar",
    // while an account of the kind department gets its own colour and no photo path at all.
    service->setMe(Json{{"email", "ana@mail.test"},
                        {"activeAccount", "ana@mail.test"},
                        {"hasAvatar", true},
                        {"accounts", {"ana@mail.test"}},
                        {"accountIdentities", {{"sales@mail.test", {{"kind", "department"}, {"color", "#00aa00"}}}}}});
    signIn();
    service->script(QStringLiteral("GET"), QStringLiteral("avatar"), FakeResponse::text("not an image", 200, "image/png"));
    auto *own = place(new QAvatar(QStringLiteral("Ana"), QStringLiteral("ANA@mail.test"), 40, {}, {}, true));
    EXPECT_EQ(own->photoPath(), QStringLiteral("avatar"));
    EXPECT_TRUE(eventually([&] { return service->count(QStringLiteral("avatar")) == 1; }));
    // That the request was counted does not mean its answer was handled. Pumping lets the bad
    // image be refused; otherwise hasPhoto() could be false only because nothing had arrived yet.
    pumpEvents();
    EXPECT_FALSE(own->hasPhoto()) << "a corrupt image leaves the initials";
    auto *dept = place(new QAvatar(QStringLiteral("Sales"), QStringLiteral("sales@mail.test"), 40, {}, {}, true));
    EXPECT_TRUE(dept->isDepartment());
    EXPECT_TRUE(dept->photoPath().isEmpty());
    EXPECT_EQ(dept->identityColor().rgb(), QColor(0x00, 0xAA, 0x00).rgb());
    // Pumping gives a wrongly sent request the chance to show up before the count is checked.
    pumpEvents();
    EXPECT_EQ(service->count(QStringLiteral("avatar/by-email")), 0);
}

TEST_F(MailViewsTest, ContactPhotoFromDataAddresses) {
    const QByteArray red = png(Qt::red);
    auto *good = place(new QContactPhoto(QStringLiteral("a@x.com"), QStringLiteral("A"),
                                         QStringLiteral("data:image/png;base64,") + QString::fromLatin1(red.toBase64()), 40));
    EXPECT_TRUE(good->showsPhoto());
    EXPECT_EQ(render(good).pixelColor(20, 20).rgb(), QColor(Qt::red).rgb());
    for (const char *bad : {"data:image/png,abc", "data:image/png;base64,@@@", "data:image/png;base64,aGVsbG8=", "ftp://x", ""})
        EXPECT_FALSE(place(new QContactPhoto(QStringLiteral("a@x.com"), QStringLiteral("A"), QString::fromLatin1(bad), 40))->showsPhoto())
            << bad;
}

TEST_F(MailViewsTest, ErrorViewIconAndRetry) {
    // Status 0 with the code "network" means no connection and shows the globe. A status from the
    // server and an exception of another type both get the alert icon, so iconFor() has to cope
    // with more than ApiError.
    EXPECT_EQ(QError::iconFor(std::make_exception_ptr(ApiError(0, QStringLiteral("network")))), QStringLiteral("globe"));
    EXPECT_EQ(QError::iconFor(std::make_exception_ptr(ApiError(500, QStringLiteral("http_500")))), QStringLiteral("alert"));
    EXPECT_EQ(QError::iconFor(std::make_exception_ptr(std::runtime_error("x"))), QStringLiteral("alert"));
    int retries = 0;
    auto *error = place(new QError(std::make_exception_ptr(ApiError(0, QStringLiteral("network"))), [&] { ++retries; }));
    pumpEvents();
    EXPECT_EQ(error->findChild<QLabel *>(QStringLiteral("ormail-empty-title"))->text(),
              QStringLiteral("No connection. Check your internet and try again."));
    auto *retry = error->findChild<QPushButton *>(QStringLiteral("ormail-retry"));
    EXPECT_EQ(retry->text(), QStringLiteral("Try again"));
    retry->click();
    EXPECT_EQ(retries, 1);
}

TEST_F(MailViewsTest, EmptyAndErrorViewsShowThePageUnderThem) {
    auto *page = place(new QWidget);
    page->resize(300, 200);
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor(0x12, 0x80, 0x40));
    page->setPalette(pal);
    auto *empty = new QEmpty(QStringLiteral("inbox"), QStringLiteral("No messages."), {}, nullptr, page);
    empty->setGeometry(0, 0, 300, 200);
    empty->show();
    pumpEvents();
    QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
    // Black differs from the page's green, so a corner that nothing painted cannot pass for the
    // page.
    image.fill(Qt::black);
    page->render(&image);
    // Near opposite corners, away from the icon and the text, the page's colour shows only if the
    // view on top fills no background of its own.
    EXPECT_EQ(image.pixelColor(4, 4).rgb(), QColor(0x12, 0x80, 0x40).rgb());
    EXPECT_EQ(image.pixelColor(296, 196).rgb(), QColor(0x12, 0x80, 0x40).rgb());
}

TEST_F(MailViewsTest, ToastsReplaceEachOtherAndKeepTheirTimes) {
    framework::ToastHost host(root.get());
    toast(root.get(), QStringLiteral("one"));
    ASSERT_TRUE(host.isShowing());
    toast(root.get(), QStringLiteral("two"), std::nullopt, true);
    EXPECT_EQ(host.currentText(), QStringLiteral("two")) << "a new toast replaces the shown one";
    EXPECT_EQ(host.queuedCount(), 0u);
    // The first toast's 3 s would have run out by now, so this also shows that its timer does not
    // close the one that replaced it. The limit is exact: 4999 + 1 = 5000 ms.
    advance(std::chrono::milliseconds(4999));
    EXPECT_TRUE(host.isShowing()) << "an error toast stays 5 s";
    advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(host.isShowing());
    toast(root.get(), QStringLiteral("plain"));
    advance(std::chrono::milliseconds(2999));
    EXPECT_TRUE(host.isShowing());
    advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(host.isShowing()) << "a normal toast stays 3 s";
    int undone = 0;
    toast(root.get(), QStringLiteral("sent"), QStringLiteral("Undo"), false, [&] { ++undone; });
    advance(std::chrono::minutes(5));
    ASSERT_TRUE(host.isShowing()) << "a toast with an action does not time out";
    auto *action = host.findChild<QPushButton *>(QStringLiteral("ormail-toast-action"));
    ASSERT_TRUE(action);
    action->click();
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(host.isShowing());
}

TEST_F(MailViewsTest, ConfirmYieldsTrueOnlyForTheConfirmButton) {
    for (const char *how : {"cancel", "dismiss", "ok"}) {
        auto asking = testing_support::start(confirm(root.get(), QStringLiteral("Delete"), QStringLiteral("Sure?"),
                                                     QStringLiteral("Delete"), true));
        pumpEvents();
        // The dialog is a window of its own, so it is looked up among the top-level widgets and
        // not under root. The visibility test passes over a closed dialog of an earlier round that
        // may still await deletion.
        QDialog *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("ormail-confirm") && w->isVisible()) dialog = qobject_cast<QDialog *>(w);
        ASSERT_TRUE(dialog) << how;
        if (QLatin1String(how) == QLatin1String("cancel")) dialog->findChild<QPushButton *>(QStringLiteral("ormail-confirm-cancel"))->click();
        else if (QLatin1String(how) == QLatin1String("ok")) dialog->findChild<QPushButton *>(QStringLiteral("ormail-confirm-ok"))->click();
        else dialog->reject();  // Escape or a click beside it
        ASSERT_TRUE(pumpUntil([&] { return asking.done(); })) << how;
        EXPECT_EQ(asking.value(), QLatin1String(how) == QLatin1String("ok")) << how;
        pumpEvents();
    }
}

// A kit dialog is a window of its own above the page: the page's window is
// dimmed under it while it is open, at any window size, and not after.
TEST_F(MailViewsTest, AnOpenDialogDimsTheWindowBelowUntilItCloses) {
    auto *page = place(new QWidget);
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(Qt::white));
    page->setGeometry(root->rect());
    root->show();
    pumpEvents();
    // Samples the middle of the window. The page is white, lightness 255, so a value under 200
    // means that a dark layer lies over it; the gap leaves room for the strength of the shade to
    // vary.
    const auto dimmed = [&] {
        const QColor c(render(root.get()).pixel(root->width() / 2, root->height() / 2));
        return c.lightness() < 200;
    };
    ASSERT_FALSE(dimmed());
    // Opens one kind of dialog and returns a check for its end. The running task sits in a
    // shared_ptr because std::function needs a copyable target, and the capture keeps the task
    // alive while the dialog is open. The two tasks have different result types, hence the common
    // bool function.
    const auto openDialog = [&](const char *which) -> std::function<bool()> {
        if (QLatin1String(which) == QLatin1String("confirm")) {
            auto asking = std::make_shared<testing_support::Running<bool>>(testing_support::start(
                confirm(page, QStringLiteral("Delete"), QStringLiteral("Sure?"), QStringLiteral("Delete"), true)));
            return [asking] { return asking->done(); };
        }
        auto picking = std::make_shared<testing_support::Running<std::optional<QTime>>>(testing_support::start(pickTime(page, QTime(9, 0))));
        return [picking] { return picking->done(); };
    };
    for (const char *which : {"confirm", "time"}) {
        SCOPED_TRACE(which);
        const auto done = openDialog(which);
        pumpEvents();
        QDialog *open = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) open = d;
        ASSERT_TRUE(open);
        EXPECT_TRUE(dimmed()) << "the page below is shaded";
        // A shade sized once at opening would stay 400 by 300 and leave a bright strip along two
        // edges.
        root->resize(520, 360);
        pumpEvents();
        auto *shade = root->findChild<QWidget *>(QStringLiteral("ormail-dialog-shade"));
        ASSERT_TRUE(shade);
        EXPECT_EQ(shade->geometry(), root->rect()) << "it follows the window";
        open->reject();
        ASSERT_TRUE(pumpUntil(done));
        pumpEvents();
        EXPECT_FALSE(root->findChild<QWidget *>(QStringLiteral("ormail-dialog-shade")));
        // root has no layout, so the page is stretched by hand; the size is then put back for the
        // next kind of dialog.
        page->setGeometry(root->rect());
        EXPECT_FALSE(dimmed()) << "the shade goes with the dialog";
        root->resize(400, 300);
        page->setGeometry(root->rect());
    }
}

// The confirm dialog's texts in the kit's ink on its card, in both themes,
// whatever the application's own palette says.
TEST_F(MailViewsTest, ADialogOverAViewInsideTheHostsWindowFindsTheKitUntilTheKitGoes) {
    // The host's window holds the mail view, and the dialog's window is the host's.
    QWidget window;
    // Only the view is attached to the kit, not the window around it. The dialog's lookup
    // therefore has to lead back to the view it was opened for, since the window alone knows no
    // tokens.
    auto kit = std::make_unique<KitEnvironment>(QStringLiteral("en"), QTokens::forBrand(kitThemeBrand(), true));
    auto *view = new QWidget(&window);
    kit->attach(view);
    std::unique_ptr<QDialog> d(kitDialog(view, QStringLiteral("Schedule send"), QStringLiteral("ormail-test-dialog")));
    auto *chip = new QChip(QStringLiteral("In 1 hour"), {}, {}, false, false, d.get());
    chip->resize(chip->sizeHint());
    EXPECT_EQ(QTokens::of(chip).card, kit->tokens().card);
    EXPECT_NO_THROW(render(chip));
    // The dialog and its chip outlive the kit here. The lookup has to notice that and throw, as it
    // does for a widget that never had a kit, instead of following a stale pointer.
    kit.reset();
    EXPECT_THROW(QTokens::of(chip), std::logic_error) << "the gone kit is not read";
}

TEST_F(MailViewsTest, ConfirmTextsUseTheKitsInkOnTheCard) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QTokens tokens = QTokens::forBrand(kitThemeBrand(), dark);
        KitEnvironment themed(QStringLiteral("en"), tokens);
        QWidget context;
        themed.attach(&context);
        auto asking = testing_support::start(confirm(&context, QStringLiteral("Delete"), QStringLiteral("Delete this conversation?"),
                                                     QStringLiteral("Delete"), true));
        pumpEvents();
        QDialog *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("ormail-confirm") && w->isVisible()) dialog = qobject_cast<QDialog *>(w);
        ASSERT_TRUE(dialog);
        const QImage shown = render(dialog);
        EXPECT_EQ(QColor(shown.pixel(4, 4)).rgb(), tokens.card.rgb()) << "the dialog's card";
        for (const char *name : {"ormail-confirm-title", "ormail-confirm-message"}) {
            auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(name));
            ASSERT_TRUE(label) << name;
            // The pixel that stands out most from the card is the text's own colour.
            const QRect r = label->geometry();
            // Starting from the card's colour, at distance 0, lets the first differing pixel win.
            // The distance adds up the three channels: between white and #202124 it is 223 + 222 +
            // 219 = 664.
            QColor text = tokens.card;
            auto distance = [&](QColor c) {
                return std::abs(c.red() - tokens.card.red()) + std::abs(c.green() - tokens.card.green()) +
                       std::abs(c.blue() - tokens.card.blue());
            };
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (const QColor c(shown.pixel(x, y)); distance(c) > distance(text)) text = c;
            // Antialiased strokes may not reach the full ink, so a small difference in lightness
            // is allowed.
            EXPECT_LE(std::abs(text.lightness() - tokens.ink.lightness()), 24)
                << name << ": " << text.name().toStdString() << " for the ink " << tokens.ink.name().toStdString();
        }
        dialog->reject();
        ASSERT_TRUE(pumpUntil([&] { return asking.done(); }));
        pumpEvents();
    }
}

TEST_F(MailViewsTest, ConfirmShowsMarkupInItsTextsAsTyped) {
    // A subject or a name that looks like markup reads on the dialog as it was written.
    for (const char *text : {"<b>Q3</b> plan", "Tom &amp; Jerry", "a <i>b"}) {
        const QString typed = QString::fromUtf8(text);
        auto asking = testing_support::start(confirm(root.get(), typed, typed, QStringLiteral("Cancel send"), true));
        QDialog *dialog = shownDialog(QStringLiteral("ormail-confirm"));
        ASSERT_TRUE(dialog) << text;
        // label->text() would return the string as it was set even if it were drawn as rich text,
        // so the accessible name is compared instead. Read as markup, "<b>Q3</b> plan" would come
        // out as "Q3 plan".
        for (const char *name : {"ormail-confirm-title", "ormail-confirm-message"}) {
            auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(name));
            ASSERT_TRUE(label) << name;
            // The text the label shows, as assistive technology reads it off the screen.
            QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(label);
            ASSERT_TRUE(shown) << name;
            EXPECT_EQ(shown->text(QAccessible::Name), typed) << name << ": " << text;
        }
        dialog->reject();
        ASSERT_TRUE(pumpUntil([&] { return asking.done(); }));
        pumpEvents();
    }
}

TEST_F(MailViewsTest, TokensLightDarkLerpAndTheExtendedTheme) {
    // extendTheme() chooses light or dark from the palette's Window colour: darkHost below differs
    // from host in that alone.
    OrmailTheme host;
    host.palette.setColor(QPalette::Window, Qt::white);
    host.font = QFont(QStringLiteral("Inter"));
    host.styleSheet = QStringLiteral("QPushButton { color: red; }\n");
    const OrmailTheme light = OrmailKit::extendTheme(host);
    ASSERT_TRUE(light.tokens);
    EXPECT_EQ(light.tokens->accent.rgb(), 0xFF0D6EFDu);
    EXPECT_EQ(light.tokens->accentWeak.rgb(), 0xFFEFF6FFu);
    EXPECT_EQ(light.tokens->accentInk.rgb(), 0xFF0A58CAu);
    EXPECT_EQ(light.tokens->accent2.rgb(), 0xFF0D6EFDu);
    EXPECT_EQ(light.tokens->ink.rgb(), 0xFF202124u);
    EXPECT_FALSE(light.tokens->dark);
    EXPECT_TRUE(light.styleSheet.startsWith(host.styleSheet)) << "the host's own styles stay";
    EXPECT_TRUE(light.styleSheet.contains(QStringLiteral("ormailRole=\"elevated\"")));
    // Extending again leaves one set of tokens and one block of kit rules.
    const OrmailTheme twice = OrmailKit::extendTheme(light);
    EXPECT_EQ(twice.styleSheet, light.styleSheet);

    OrmailTheme darkHost = host;
    darkHost.palette.setColor(QPalette::Window, QColor(0x12, 0x12, 0x12));
    const QTokens dark = *OrmailKit::extendTheme(darkHost).tokens;
    EXPECT_TRUE(dark.dark);
    EXPECT_EQ(dark.surface.rgb(), 0xFF1B1C1Eu);
    EXPECT_EQ(dark.ai.rgb(), 0xFFC084FCu);
    EXPECT_EQ(dark.accent, light.tokens->accent) << "the accents do not depend on brightness";

    const QTokens a = *light.tokens;
    // The dark flag cannot be blended, so it flips halfway: 0.49 keeps the start's flag, 0.5
    // already takes the end's.
    EXPECT_FALSE(a.lerp(dark, 0.49).dark);
    EXPECT_TRUE(a.lerp(dark, 0.5).dark);
    EXPECT_EQ(a.lerp(dark, 0).surface, a.surface);
    EXPECT_EQ(a.lerp(dark, 1).surface, dark.surface);
    // By channel: (0x20 + 0xE8) / 2 = 132 = 0x84, while (0x21 + 0xEA) / 2 = 133.5 and (0x24 +
    // 0xED) / 2 = 136.5 round up to 0x86 and 0x89.
    EXPECT_EQ(a.lerp(dark, 0.5).ink, QColor(0x84, 0x86, 0x89));  // halfway from #202124 to #E8EAED

    QWidget lonely;
    EXPECT_THROW(QTokens::of(&lonely), std::logic_error);
    KitEnvironment bare(QStringLiteral("en"));
    bare.attach(&lonely);
    EXPECT_THROW(QTokens::of(&lonely), std::logic_error) << "a theme never extended has no tokens";
}

} // namespace
} // namespace ormail_kit::test
