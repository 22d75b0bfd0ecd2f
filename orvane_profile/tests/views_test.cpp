// The kit's texts, error texts, status colours and the private image view.

#include "orvane_profile/tests/profile_ui_fixture.h"

#include "platform/app_paths.h"

#include <gtest/gtest.h>

namespace orvane_profile::test {
namespace {

// Codes are matched whole and without regard to case: "FIL" gives "tl", but "pt-BR" is not cut
// down to "pt" and falls back to "ja", as the empty code does.
TEST(ProfileStringsTest, LanguagesAndFallbacks) {
    const std::vector<std::pair<const char *, const char *>> langs = {
        {"FIL", "tl"}, {"fil", "tl"}, {"tl", "tl"}, {"jp", "ja"}, {"ja", "ja"}, {"EN", "en"}, {"pt", "pt"},
        {"pt-BR", "ja"}, {"en-us", "ja"}, {"es", "ja"}, {"", "ja"},
    };
    for (const auto &[code, lang] : langs) EXPECT_EQ(ProfileStrings::of(code).lang(), lang) << code;

    const ProfileStrings en = ProfileStrings::of("en");
    EXPECT_EQ(en.t("missing_count", {{"n", "3"}}), "3 items left");
    EXPECT_EQ(en.t("missing_count", {{"x", "3"}}), "{n} items left") << "a parameter without a placeholder is ignored";
    // A missing text comes back as its own key, which the loop at the end of this test relies on
    // to detect gaps.
    EXPECT_EQ(en.t("no_such_key"), "no_such_key");
    EXPECT_EQ(en.status("in_review"), "Under review");
    EXPECT_EQ(en.doc("bank_account"), "Payment account (passbook/cash card)");
    EXPECT_EQ(en.doc("pet_license"), "d_pet_license") << "an unknown type shows its key";
    EXPECT_EQ(en.side("back"), "Back");
    EXPECT_EQ(en.photo("body"), "Full-body photo");
    EXPECT_EQ(en.field("my_number_masked"), "My Number (not stored)");
    EXPECT_EQ(ProfileStrings::of("ja").t("expired_on", {{"d", "2025-01-31"}}), "有効期限切れ（2025-01-31）");

    // Every key has a text in every language.
    const char *const keys[] = {"purpose_default", "consent", "saved", "error", "offline", "postal_hint", "guide_face",
                                "guide_mynumber", "st_missing", "f_account_holder", "d_residence_card", "date_hint"};
    // t() returns the key when it has no text, so a result that differs from the key shows that a
    // text exists.
    for (const char *lang : {"ja", "pt", "en", "tl"})
        for (const char *key : keys) EXPECT_NE(ProfileStrings::of(lang).t(key), key) << lang << " " << key;
}

// Pins which failures show their own message, which read as offline and which get the general
// text, and the colour of each status.
TEST(ProfileViewsTest, ErrorTextsAndStatusColours) {
    const ProfileStrings en = ProfileStrings::of("en");
    const QString error = en.t("error"), offline = en.t("offline");
    struct Case {
        const char *name;
        std::exception_ptr thrown;
        QString text;
    };
    // Only a kit exception with a non-empty message is quoted to the user. Other exceptions are
    // searched for a few words in lower case, so "CONNECTION refused" matches "connection". The
    // thrown 42 has no text to search and gets the general error.
    const std::vector<Case> cases = {
        {"message", std::make_exception_ptr(OrvaneProfileException("x", QStringLiteral("x"))), "x"},
        {"empty message", std::make_exception_ptr(OrvaneProfileException("x", QString())), error},
        {"no message", std::make_exception_ptr(OrvaneProfileException("network")), error},
        {"CONNECTION", std::make_exception_ptr(std::runtime_error("CONNECTION refused")), offline},
        {"socket", std::make_exception_ptr(std::runtime_error("SocketException: reset")), offline},
        {"timeout", std::make_exception_ptr(std::runtime_error("TimeoutException")), offline},
        {"type error", std::make_exception_ptr(ProfileTypeError("\"missing\" is not a list")), error},
        {"not an exception", std::make_exception_ptr(42), error},
    };
    for (const Case &c : cases) EXPECT_EQ(errorText(c.thrown, en), c.text) << c.name;

    EXPECT_EQ(statusColor(ProfileStatus::approved).rgba(), 0xFF2E7D32u);
    EXPECT_EQ(statusColor(ProfileStatus::inReview).rgba(), 0xFF1565C0u);
    EXPECT_EQ(statusColor(ProfileStatus::expired), kErrorColor);
    EXPECT_EQ(statusColor(ProfileStatus::rejected), kErrorColor);
    // Missing and incomplete share one amber, as expired and rejected above share the error
    // colour.
    EXPECT_EQ(statusColor(ProfileStatus::missing).rgba(), 0xFFB26A00u);
    EXPECT_EQ(statusColor(ProfileStatus::incomplete).rgba(), 0xFFB26A00u);
    StatusChip chip(ProfileStatus::rejected, en);
    EXPECT_EQ(chip.text(), "Sent back");
}

class PrivateImageTest : public ProfileUiTest {
protected:
    QByteArray bytesOf(const QString &path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

// Follows one path through the cache: the first view fetches, the second is served from memory,
// and a view made after clear() fetches again. Then a failing change of path must leave the shown
// picture alone.
TEST_F(PrivateImageTest, CachedOnceClearedOnDemandAndKeptOnAFailedChange) {
    const QByteArray a = bytesOf(jpeg("a.jpg"));
    transport->on("getBytes", "f/a.jpg", Answer::data(a));
    {
        // The first view is destroyed at the end of this block, so the second can only get its
        // picture from the cache.
        PrivateImage first(ctx(), "f/a.jpg");
        ASSERT_TRUE(pumpUntil([&] { return first.hasImage(); }));
    }
    PrivateImage second(ctx(), "f/a.jpg");
    // No events are pumped before this check, so the image must have been set inside the
    // constructor.
    EXPECT_TRUE(second.hasImage()) << "from memory at once, no progress circle";
    EXPECT_EQ(transport->calls.size(), 1u);

    PrivateImage::clear();
    PrivateImage third(ctx(), "f/a.jpg");
    ASSERT_TRUE(pumpUntil([&] { return third.hasImage(); }));
    EXPECT_EQ(transport->calls.size(), 2u) << "after clear the image is fetched again";

    // A new path that fails to load leaves the previous image showing.
    transport->on("getBytes", "f/gone.jpg", Answer::fail(OrvaneProfileException("http_404"), std::chrono::seconds(1)));
    third.setPath("f/gone.jpg");
    EXPECT_TRUE(third.hasImage()) << "the old image stays while the new one loads";
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(pumpUntil([&] { return third.failed(); }));
    // Failed and showing an image are both true here: the failure is noted, but the earlier
    // picture is not dropped.
    EXPECT_TRUE(third.hasImage());
    EXPECT_FALSE(PrivateImage::isCached("f/gone.jpg"));
}

// An image asked for before the cache was emptied (a sign-out, a new
// reading) or before its path left it (a replaced document side) reaches
// only the view that asked: the next view of that path asks again.
TEST_F(PrivateImageTest, BytesAskedForBeforeTheCacheWasEmptiedAreNotKept) {
    // The delay holds the answer back, so that the cache can be emptied between the request and
    // its reply.
    Answer slow = Answer::data(bytesOf(jpeg("a.jpg")));
    slow.delay = std::chrono::seconds(1);
    // One scripted answer is enough for the three requests below, because the transport repeats
    // the last one.
    transport->on("getBytes", "f/a.jpg", slow);
    const struct {
        const char *name;
        std::function<void()> empty;
    } ways[] = {
        {"clear", [] { PrivateImage::clear(); }},
        {"evict", [] { PrivateImage::evict(QStringLiteral("f/a.jpg")); }},
    };
    // Both ways of emptying must raise the epoch. The fetch noted the old epoch when the view was
    // built, so its bytes still reach `asking`, whose path is unchanged, but are not stored.
    for (const auto &way : ways) {
        {
            PrivateImage asking(ctx(), "f/a.jpg");
            way.empty();
            advance(std::chrono::seconds(1));
            ASSERT_TRUE(pumpUntil([&] { return asking.hasImage(); })) << way.name;
        }
        EXPECT_FALSE(PrivateImage::isCached("f/a.jpg")) << way.name << ": the earlier answer was kept";
    }
    // Counted here so that the check below sees just the request made by `next`.
    const std::size_t asked = transport->calls.size();
    PrivateImage next(ctx(), "f/a.jpg");
    EXPECT_FALSE(next.hasImage());
    EXPECT_EQ(transport->calls.size(), asked + 1) << "the next view asks again";
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(pumpUntil([&] { return next.hasImage(); }));
    // Nothing emptied the cache during this last request, so its bytes are kept as usual.
    EXPECT_TRUE(PrivateImage::isCached("f/a.jpg"));
}

} // namespace
} // namespace orvane_profile::test

#include "testing/fake_file_dialog.h"

#include "framework/clamped_label.h"

#include <QLockFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace orvane_profile::test {
namespace {

// A page's title stays on one line beside the back button; one too long for
// the window ends in an ellipsis instead of being cut through a word.
TEST_F(ProfileUiTest, APageTitleTooLongForItsRowEndsInAnEllipsis) {
    // A short and a long title are each tried in a narrow and a wide window. Whether a title fits
    // is worked out from the label's own font, so the expectations hold whichever font the machine
    // has.
    for (const QString &title : {QStringLiteral("Residence card"), QStringLiteral("Payment account (passbook/cash card)")}) {
        for (const int width : {420, 1280}) {
            SCOPED_TRACE(qPrintable(QStringLiteral("%1 at %2").arg(title).arg(width)));
            QWidget page;
            auto *column = new QVBoxLayout(&page);
            column->addWidget(pageHeader(&page, title));
            column->addStretch(1);
            page.resize(width, 300);
            page.show();
            pumpEvents();
            auto *label = page.findChild<framework::ClampedLabel *>(QStringLiteral("kp_title"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), title);
            const QFontMetrics metrics(label->font());
            const QStringList lines = label->shownLines();
            ASSERT_EQ(lines.size(), 1);
            EXPECT_LE(metrics.horizontalAdvance(lines[0]), label->contentsRect().width());
            EXPECT_GE(label->height(), metrics.height());
            // When the title fits it must be shown unchanged; when it does not, the shown line
            // must differ and end in U+2026.
            const bool fits = metrics.horizontalAdvance(title) <= label->contentsRect().width();
            EXPECT_EQ(lines[0] == title, fits);
            if (!fits) EXPECT_TRUE(lines[0].endsWith(QChar(0x2026))) << lines[0].toStdString();
            // Centred on the back button's line.
            auto *back = page.findChild<QWidget *>(QStringLiteral("kp_back"));
            ASSERT_NE(back, nullptr);
            // One pixel of tolerance covers whole-number rounding of the two centres.
            EXPECT_NEAR(label->geometry().center().y(), back->geometry().center().y(), 1);
        }
    }
}

// Runs the real picker with scripted file choices: a large picture, a small one, a file that is no
// picture and a dismissal. It then checks that discardCapture deletes the stored copies and leaves
// the chosen files.
TEST_F(ProfileUiTest, TheDefaultPickerStoresAReducedCopyAndRemovesOnlyItsOwn) {
    testing_support::ScriptedFileDialog dialogs;
    const QString big = jpeg("big.jpg", QSize(3000, 2000));
    dialogs.queuePaths({big});
    auto picked = testing_support::await(orvaneProfileDefaultPicker(&window, true, false));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(QFileInfo(*picked).absolutePath(), QFileInfo(captureFolder()).absoluteFilePath());
    // The longer side sets the scale: 2400 / 3000 = 0.8, and 2000 * 0.8 = 1600.
    EXPECT_EQ(QImage(*picked).size(), QSize(2400, 1600)) << "at most 2400 by 2400";
    EXPECT_EQ(dialogs.asked, QList<platform::FileKind>{platform::FileKind::Image}) << "no camera here: the file dialog";

    const QString small = jpeg("small.jpg", QSize(300, 200));
    dialogs.queuePaths({small});
    const auto copy = testing_support::await(orvaneProfileDefaultPicker(&window, false, false));
    ASSERT_TRUE(copy.has_value());
    // A picture under the limit keeps its size but is still written anew into the capture folder,
    // so the caller never holds the user's own path for it.
    EXPECT_NE(*copy, small);
    EXPECT_EQ(QImage(*copy).size(), QSize(300, 200));

    // Plain text does not decode as an image, so the picker returns the chosen path itself and
    // stores no copy.
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    dialogs.queuePaths({text.fileName()});
    EXPECT_EQ(testing_support::await(orvaneProfileDefaultPicker(&window, false, false)), text.fileName())
        << "handed on for the capture screen to refuse";
    // No paths are queued any more, so the dialog yields nothing and the picker answers nullopt.
    EXPECT_EQ(testing_support::await(orvaneProfileDefaultPicker(&window, false, false)), std::nullopt) << "dismissed";

    // Both files lie in the fixture's folder, not in the capture folder, and discardCapture goes
    // by the folder a file is in.
    discardCapture(small);
    discardCapture(text.fileName());
    EXPECT_TRUE(QFile::exists(small)) << "the user's own files stay";
    EXPECT_TRUE(QFile::exists(text.fileName()));
    discardCapture(*picked);
    discardCapture(*copy);
    EXPECT_FALSE(QFile::exists(*picked));
    EXPECT_FALSE(QFile::exists(*copy));
}

// Photos of identity documents that a run left behind when it ended early (a
// crash, a kill) go with the next use of the capture folder; those of a run
// that still holds its lock stay.
TEST_F(ProfileUiTest, CapturesThatAnEndedRunLeftBehindAreRemoved) {
    const QString root = QDir(platform::AppPaths::temporary()).filePath(QStringLiteral("orvane_profile"));
    // The first call creates the root and this run's locked folder before the leftovers are
    // planted, so the sweep under test is that of a later call.
    ASSERT_FALSE(captureFolder().isEmpty());
    const auto put = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("card");
    };
    // No lock file is put beside this folder, so the sweep can take its lock and treats the run as
    // ended.
    const QString ended = root + QStringLiteral("/run-ended-by-a-crash");
    put(ended + QStringLiteral("/my_number_card.jpg"));
    put(root + QStringLiteral("/residence_card.jpg"));  // a loose picture of the earlier layout
    const QString running = root + QStringLiteral("/run-still-running");
    // Stands in for another running program. The lock names this live process and its stale time
    // is 0, so age alone never frees it and the sweep's own attempt to take it fails.
    QLockFile held(running + QStringLiteral(".lock"));
    held.setStaleLockTime(0);
    ASSERT_TRUE(held.tryLock(0));
    put(running + QStringLiteral("/drivers_license.jpg"));

    // This call does the sweeping; the checks below look at what it left.
    const QString own = captureFolder();
    EXPECT_FALSE(QFileInfo::exists(ended)) << "an ended run's photos stayed";
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/residence_card.jpg")));
    EXPECT_TRUE(QFileInfo::exists(running + QStringLiteral("/drivers_license.jpg"))) << "a running program keeps its photos";
    EXPECT_TRUE(QFileInfo(own).isDir());
    EXPECT_NE(own, running);
    // The sweep rightly spared this folder, so the test removes it itself. The lock file goes when
    // `held` is destroyed.
    QDir(running).removeRecursively();
}

} // namespace
} // namespace orvane_profile::test
