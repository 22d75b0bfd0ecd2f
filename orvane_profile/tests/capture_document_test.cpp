// The outline geometry, the capture screen with an injected picker, and the
// document screen over a scripted transport: reading images into fields,
// the submit rule, masking and the busy overlay.

#include "orvane_profile/capture_screen.h"
#include "orvane_profile/document_screen.h"

#include "orvane_profile/tests/profile_ui_fixture.h"
#include "testing/button_ink.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace orvane_profile::test {
namespace {

using O = OutlinePart;

// Each row picks an area where a different limit decides the size, so changing one factor in
// guideShape breaks a known row. The numbers are compared within 1e-6 because the expected values
// are computed by a slightly different order of floating-point steps.
TEST(GuideShapeTest, OutlinesPerGuideAndAspect) {
    struct Case {
        const char *name;
        CaptureGuide guide;
        QSizeF size;
        std::vector<OutlinePart> parts;
    };
    // For the 600 x 1000 body row: f is 860, the figure's scale; top is 70, half of the height
    // left over; b is 223.6, the torso's width. The parts below are fractions of f and b around
    // the middle, x = 300.
    const qreal f = 0.86 * 1000, top = (1000 - f) / 2, b = 0.26 * f;
    // Face: the width is 0.56 w, the height 1.32 times that, the centre at 0.44 h. In 1000 x 400
    // the height would be 739.2, so it is cut to 300 while the width stays 560. Card: 0.9 w gives
    // 450 x 283.7 in 500 x 800, but 1000 x 500 would need a height of 567, so 0.8 h decides and
    // the width becomes 634.4. Body: the torso ends at 539.56 and the legs start at 522.36, an
    // overlap of 17.2 that leaves no gap between them.
    const std::vector<Case> cases = {
        {"face, tall area", CaptureGuide::face, {400, 1000}, {{O::Oval, QRectF(88, 440 - 147.84, 224, 295.68), 0}}},
        {"face, wide area: at most 0.75 h", CaptureGuide::face, {1000, 400}, {{O::Oval, QRectF(220, 176 - 150, 560, 300), 0}}},
        {"card, tall area: 0.9 w wide", CaptureGuide::card, {500, 800},
         {{O::Rect, QRectF(25, (800 - 450 / 1.586) / 2, 450, 450 / 1.586), 14}}},
        {"card, wide area: 0.8 h high", CaptureGuide::card, {1000, 500},
         {{O::Rect, QRectF((1000 - 1.586 * 400) / 2, 50, 1.586 * 400, 400), 14}}},
        {"body", CaptureGuide::body, {600, 1000},
         {{O::Oval, QRectF(300 - 0.048 * f, top, 0.096 * f, 0.12 * f), 0},
          {O::Rect, QRectF(300 - b / 2, top + 0.126 * f, b, 0.42 * f), 0.25 * b},
          {O::Rect, QRectF(300 - 0.42 * b, top + 0.126 * f + 0.4 * f, 0.36 * b, 0.42 * f), 0},
          {O::Rect, QRectF(300 + 0.06 * b, top + 0.126 * f + 0.4 * f, 0.36 * b, 0.42 * f), 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parts = guideShape(c.guide, c.size);
        // Has to stop the test on a mismatch: the loop below indexes both lists by the size of the
        // first.
        ASSERT_EQ(parts.size(), c.parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].kind, c.parts[i].kind) << i;
            EXPECT_NEAR(parts[i].rect.x(), c.parts[i].rect.x(), 1e-6) << i;
            EXPECT_NEAR(parts[i].rect.y(), c.parts[i].rect.y(), 1e-6) << i;
            EXPECT_NEAR(parts[i].rect.width(), c.parts[i].rect.width(), 1e-6) << i;
            EXPECT_NEAR(parts[i].rect.height(), c.parts[i].rect.height(), 1e-6) << i;
            EXPECT_NEAR(parts[i].radius, c.parts[i].radius, 1e-6) << i;
        }
    }
    // A different guide asks for a repaint; the same guide in the same colour does not.
    EXPECT_TRUE(GuidePainter(CaptureGuide::card, Qt::blue).shouldRepaint(GuidePainter(CaptureGuide::face, Qt::blue)));
    EXPECT_FALSE(GuidePainter(CaptureGuide::card, Qt::blue).shouldRepaint(GuidePainter(CaptureGuide::card, Qt::blue)));
}

// Drives CaptureScreen through its named buttons, with the picker replaced by the fixture's:
// pickerAnswers queues what it gives back and pickerAsked records the two flags of each request.
class CaptureTest : public ProfileUiTest {
protected:
    // Opens the capture screen over a first page; returns the running open().
    testing_support::Running<std::optional<QString>> openCapture(CaptureGuide guide) {
        first = new QWidget;
        nav->push(first);
        // Started, not awaited: open() finishes only when the screen closes, and the test has to
        // press the buttons in between. The wait that follows makes sure they exist.
        auto running = testing_support::start(CaptureScreen::open(first, ctx(), guide, "Face photo", "Hint"));
        // EXPECT rather than ASSERT, since a fatal gtest check can only be used in a function
        // returning void.
        EXPECT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_gallery") != nullptr; }));
        return running;
    }
    // The page beneath the capture screen; it has to be on top again once the capture ends.
    QWidget *first = nullptr;
};

// One open() lives through a retake, a cancelled pick and an unreadable file, and still gives back
// the last good photo: none of these ends the screen.
TEST_F(CaptureTest, PickingUsingAndRetaking) {
    auto running = openCapture(CaptureGuide::face);
    find<QPushButton>("kp_camera")->click();
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_use_photo") != nullptr; }));
    ASSERT_EQ(pickerAsked.size(), 1u);
    EXPECT_EQ(pickerAsked[0], std::make_pair(true, true)) << "camera, front camera for a face";
    find<QPushButton>("kp_retake")->click();
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_gallery") != nullptr; }));
    // Queued before the click, because the click is what asks the picker. With nothing queued the
    // fixture answers with picked.jpg, which the last pick of this test relies on.
    pickerAnswers.push_back(std::nullopt);  // cancelled
    find<QPushButton>("kp_gallery")->click();
    ASSERT_TRUE(pumpUntil([&] { return pickerAsked.size() == 2; }));
    // The picker has been asked, but its answer may still be on the way. Without this turn of the
    // event loop the check for a missing button could pass too early.
    pumpEvents();
    EXPECT_EQ(find<QPushButton>("kp_use_photo"), nullptr) << "a cancelled pick changes nothing";
    // The gallery clears only the first flag; the second still follows the face guide.
    EXPECT_EQ(pickerAsked[1], std::make_pair(false, true));

    // The name ends in .jpg but the content is plain text, so a check of the extension alone would
    // let it through.
    QFile text(dir.filePath("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    pickerAnswers.push_back(text.fileName());
    find<QPushButton>("kp_gallery")->click();
    // The refusal adds no button to wait for, so the message is the sign that the file has been
    // handled.
    ASSERT_TRUE(pumpUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), ProfileStrings::of("en").t("error"));
    EXPECT_EQ(find<QPushButton>("kp_use_photo"), nullptr) << "a file that is not an image is not taken";

    find<QPushButton>("kp_gallery")->click();
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_use_photo") != nullptr; }));
    find<QPushButton>("kp_use_photo")->click();
    ASSERT_TRUE(pumpUntil([&] { return running.done(); }));
    EXPECT_EQ(running.value(), dir.filePath("picked.jpg"));
    EXPECT_EQ(nav->currentPage(), first);
}

TEST_F(CaptureTest, TheOutlinedButtonsStayOutlinedUnderAHostSheetThatFillsEveryButton) {
    // As the app's own sheet does: every button filled in the primary colour.
    struct HostSheet {
        // A default member initialiser runs before the constructor's body, so this holds the old
        // sheet. The sheet belongs to the whole application; the destructor puts it back even when
        // an ASSERT leaves the test early, so later tests are not affected.
        QString before = qApp->styleSheet();
        HostSheet() { qApp->setStyleSheet(QStringLiteral("QPushButton { background-color: #0D6EFD; color: white; border: none; }")); }
        ~HostSheet() { qApp->setStyleSheet(before); }
    } host;
    // A single pixel stands for the button's face: 8 px from the left edge, at half height.
    const auto face = [](QPushButton *b) { return testing_support::drawnOnWhite(b).pixelColor(8, b->height() / 2); };
    auto running = openCapture(CaptureGuide::face);
    auto *gallery = find<QPushButton>("kp_gallery");
    EXPECT_EQ(face(gallery), QColor(Qt::white));
    // The host sheet also sets white text, and a white glyph on a white face would pass the check
    // above; counting inked pixels rules that out.
    EXPECT_GE(testing_support::iconInkPixels(gallery), 20) << "the gallery glyph shows";
    auto *camera = find<QPushButton>("kp_camera");
    // The expected colour is read from the button's palette, not from the literal in the host
    // sheet.
    EXPECT_EQ(face(camera), camera->palette().color(QPalette::Highlight)) << "the filled one stays filled";
    camera->click();
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_retake") != nullptr; }));
    EXPECT_EQ(face(find<QPushButton>("kp_retake")), QColor(Qt::white));
}

TEST_F(CaptureTest, GoingBackGivesNone) {
    auto running = openCapture(CaptureGuide::card);
    find<QWidget>("kp_back")->metaObject();
    // The click is invoked by name through the meta-object, so the test needs only a QWidget and
    // not the concrete class of the back button.
    QMetaObject::invokeMethod(find<QWidget>("kp_back"), "click");
    ASSERT_TRUE(pumpUntil([&] { return running.done(); }));
    EXPECT_EQ(running.value(), std::nullopt);
    EXPECT_TRUE(pickerAsked.empty());
}

// Every shot or pick is a copy in the private capture folder: only the one
// handed back stays there, a retaken or unused one goes with the screen.
TEST_F(CaptureTest, OnlyThePhotoHandedBackStaysInTheCaptureFolder) {
    const QString folder = captureFolder();
    // An empty path would make QDir list the current directory, and the comparisons below would be
    // about the wrong files.
    ASSERT_FALSE(folder.isEmpty());
    constexpr QFileDevice::Permissions kShared = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFileInfo(folder).permissions() & kShared) << "the folder is ours alone";
    // Taken once for all rows. The folder may already hold files, so only names that are not in
    // this list count as added.
    const QStringList before = QDir(folder).entryList(QDir::Files);
    const auto added = [&] {
        QStringList out;
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            if (!before.contains(name)) out << QDir(folder).filePath(name);
        return out;
    };
    ProfileCtx copying = ctx();
    // Unlike the fixture's picker, this one puts its result into the capture folder through
    // storeCapture, so each shot or pick leaves a file whose fate can be followed.
    copying.picker = [this](QWidget *, bool, bool) -> QCoro::Task<std::optional<QString>> {
        co_return storeCapture(QImage(jpeg(QStringLiteral("shot.jpg"))));
    };
    struct Case {
        const char *name;
        QStringList steps;  // buttons, or "back"
    };
    // In the second row the gallery pick makes one copy, the retake gives it up and the camera
    // makes another; using that one must leave exactly one file, the path returned. The other two
    // rows return nothing and must leave no file.
    const std::vector<Case> cases = {
        {"retake, then back", {"kp_camera", "kp_retake", "back"}},
        {"picked twice, then used", {"kp_gallery", "kp_retake", "kp_camera", "kp_use_photo"}},
        {"back without using", {"kp_gallery", "back"}},
    };
    // A button of the capture screen on top (a popped one may still await its deletion).
    const auto button = [&](const QString &name) -> QAbstractButton * {
        // Gives null as soon as something else is on top, so a step may only name a button that
        // the previous wait has brought up.
        auto *screen = qobject_cast<CaptureScreen *>(nav->currentPage());
        return screen ? screen->findChild<QAbstractButton *>(name) : nullptr;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nav->push(new QWidget);
        auto running = testing_support::start(CaptureScreen::open(nav->currentPage(), copying, CaptureGuide::card, "Front", "Hint"));
        ASSERT_TRUE(pumpUntil([&] { return button("kp_gallery") != nullptr; }));
        for (const QString &step : c.steps) {
            if (step == QLatin1String("back")) QMetaObject::invokeMethod(button("kp_back"), "click");
            else button(step)->click();
            const bool picking = step == QLatin1String("kp_camera") || step == QLatin1String("kp_gallery");
            // A pick is done when its photo can be used. A retake is done when the gallery button
            // is back, and using or going back when open() has finished.
            ASSERT_TRUE(pumpUntil([&] {
                return picking ? button("kp_use_photo") != nullptr : running.done() || button("kp_gallery") != nullptr;
            }));
        }
        // Going back right after a retake can meet the wait above at once, as the gallery button
        // is still there; the real end is awaited here.
        ASSERT_TRUE(pumpUntil([&] { return running.done(); }));
        const QStringList expected = running.value() ? QStringList{*running.value()} : QStringList{};
        // Polled for up to two seconds, since open() may finish before the closed screen has
        // removed its unused copies.
        EXPECT_TRUE(pumpUntil([&] { return added() == expected; }, std::chrono::seconds(2))) << added().join(", ").toStdString();
        // The photo handed back is the receiver's to remove. Doing it here also lets the next row
        // start with nothing added, as the list of earlier files is not taken again.
        for (const QString &path : expected) discardCapture(path);
    }
}

// ---- the document form's rules, without a window

DocRecord doc(const char *json) { return DocRecord::fromJson(Json::parse(json)); }

// Shows that the side decides who wins: the front replaces what was typed, the back only completes
// it. `filled` names just the fields the image really wrote, so in the second row it holds
// expires_on but not number.
TEST(DocumentFormTest, ReadFieldsFillByTheSide) {
    struct Case {
        const char *name;
        const char *side;
        TextMap typed;  // the user's values before the image
        TextMap read;
        TextMap expected;
        std::set<QString> filled;
    };
    const std::vector<Case> cases = {
        {"front overwrites", "front", {{"number", "typed"}}, {{"number", "A1"}, {"name", "Yamada"}},
         {{"number", "A1"}, {"name", "Yamada"}, {"expires_on", ""}}, {"number", "name"}},
        {"back fills only empty fields", "back", {{"number", "typed"}}, {{"number", "B2"}, {"expires_on", "2028-05-31"}},
         {{"number", "typed"}, {"name", ""}, {"expires_on", "2028-05-31"}}, {"expires_on"}},
        {"unknown and empty values are skipped", "front", {}, {{"colour", "red"}, {"name", ""}},
         {{"number", ""}, {"name", ""}, {"expires_on", ""}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentForm form(doc(R"({"type": "drivers_license", "sides": ["front", "back"],
                                  "fields": [{"key": "number"}, {"key": "name"}, {"key": "expires_on", "kind": "date"}]})"));
        // Typed first, so that imageSent meets values it has to replace or respect.
        for (const auto &[k, v] : c.typed) form.edit(k, v);
        form.imageSent(QString::fromUtf8(c.side), c.read);
        // Declared fields without a value are submitted as empty strings, while a key the record
        // does not declare, such as colour, is dropped.
        EXPECT_EQ(form.submitValues(), c.expected);
        EXPECT_EQ(form.filled, c.filled);
        // Holds for the third row too: a side counts as sent even if nothing could be read from
        // it.
        EXPECT_TRUE(form.sent.count(QString::fromUtf8(c.side)));
    }

    DocumentForm card(doc(R"({"type": "my_number_card", "fields": [{"key": "my_number_masked"}, {"key": "name"}]})"));
    // The spaces are dropped and the first eight of the twelve digits become black circles,
    // leaving 9012.
    card.imageSent("front", {{"my_number_masked", "1234 5678 9012"}, {"name", "Sato"}});
    EXPECT_EQ(card.value("my_number_masked"), QString(8, QChar(0x25CF)) + "9012") << "masked before it is shown";
    // The masked number is locked by its key even when the form is editable; the name is locked
    // only when the flag says so.
    EXPECT_TRUE(DocumentForm::locked(DocField{"my_number_masked", "text", {}}, false));
    EXPECT_FALSE(DocumentForm::locked(DocField{"name", "text", {}}, false));
    EXPECT_TRUE(DocumentForm::locked(DocField{"name", "text", {}}, true));
}

TEST(DocumentFormTest, WhenADocumentCanBeSubmitted) {
    struct Case {
        const char *name;
        const char *record;
        const char *sentSide;  // an image sent from the screen, or none
        bool edited;
        bool expected;
    };
    // The rows pin down two conditions: a front is stored or has been sent, and a document in
    // review has also been changed. The last row shows that a stored front counts by its entry in
    // `files`, even when `sides` does not list it.
    const std::vector<Case> cases = {
        {"stored front", R"({"files": {"front": "f/1"}})", nullptr, false, true},
        {"stored front, in review", R"({"status": "in_review", "files": {"front": "f/1"}})", nullptr, false, false},
        {"stored front, in review, then typed", R"({"status": "in_review", "files": {"front": "f/1"}})", nullptr, true, true},
        {"no image yet", R"({"sides": ["front", "back"]})", nullptr, true, false},
        {"only the back sent", R"({"sides": ["front", "back"]})", "back", false, false},
        {"front sent", R"({"sides": ["front", "back"]})", "front", false, true},
        // Without a side "front", no other side stands for it.
        {"no front, first side stored", R"({"sides": ["page1", "page2"], "files": {"page1": "f/p"}})", nullptr, false, false},
        {"no front, first side sent", R"({"sides": ["page1", "page2"], "status": "in_review"})", "page1", false, false},
        {"no front, only the second side", R"({"sides": ["page1", "page2"]})", "page2", false, false},
        {"no front, every side stored and typed", R"({"sides": ["page1", "page2"], "files": {"page1": "f/p", "page2": "f/q"}})",
         nullptr, true, false},
        {"no front among the sides, a front stored", R"({"sides": ["page1"], "files": {"front": "f/1"}})", nullptr, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentForm form(doc(c.record));
        // The key is not a declared field, yet the edit counts as a change. It cannot stand in for
        // an image, as the row without one shows.
        if (c.edited) form.edit("x", "y");
        // Nothing is read from the image here, so it is the sending itself that counts.
        if (c.sentSide) form.imageSent(QString::fromUtf8(c.sentSide), {});
        EXPECT_EQ(form.canSubmit(false), c.expected);
        EXPECT_FALSE(form.canSubmit(true)) << "never while a request runs";
    }
}

// ---- the document screen

class DocumentScreenTest : public ProfileUiTest {
protected:
    DocumentScreen *open(const char *record, bool readOnly = false) {
        // A page beneath, so that the document screen has something to return to when it closes.
        nav->push(new QWidget);
        screen = new DocumentScreen(ctx(), doc(record), readOnly);
        // Holds the result of push(), which arrives when the screen closes; after a submit the
        // tests read true from it.
        pushed.emplace(testing_support::start(nav->push(screen)));
        pumpEvents();
        return screen;
    }
    // Taps a side, takes the generated photo and uses it.
    void sendSide(const QString &side) {
        // An ASSERT in this helper ends only the helper, not the test that called it. It returns
        // when the document screen is back on top; the upload may still be running then, so
        // callers wait for its effect.
        QTest::mouseClick(find<QWidget>("kp_side_" + side), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_camera") != nullptr; }));
        find<QPushButton>("kp_camera")->click();
        ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_use_photo") != nullptr; }));
        find<QPushButton>("kp_use_photo")->click();
        ASSERT_TRUE(pumpUntil([&] { return nav->currentPage() == screen; }));
    }
    // Looked up anew at each call and null if there is no such field, so a wait that may run while
    // the form changes has to check it first.
    QLineEdit *edit(const QString &key) { return find<QLineEdit>("kp_doc_" + key); }

    DocumentScreen *screen = nullptr;
    std::optional<testing_support::Running<QVariant>> pushed;
};

// Rejected rather than in review, so a front is all that a submit lacks. The stored class Z is
// deliberately not among the options A and B.
const char *const kLicense = R"({"type": "drivers_license", "sides": ["front", "back"], "status": "rejected",
    "review_note": "Blurred", "days_to_expire": 12,
    "fields": [{"key": "number"}, {"key": "expires_on", "kind": "date"},
               {"key": "license_class", "kind": "select", "options": ["A", "B"]}],
    "values": {"number": "typed", "license_class": "Z"}})";

TEST_F(DocumentScreenTest, AnImageIsReadIntoTheFieldsAndSubmitted) {
    open(kLicense);
    EXPECT_NE(find<QWidget>("kp_doc_review"), nullptr);
    EXPECT_NE(find<QWidget>("kp_doc_expiring"), nullptr);
    EXPECT_EQ(find<QComboBox>("kp_doc_license_class")->currentIndex(), -1) << "a value that is no option selects nothing";
    EXPECT_FALSE(find<QPushButton>("kp_doc_submit")->isEnabled()) << "no front yet";

    // The two seconds run on the test's clock, so the upload stays pending, and the overlay
    // visible, until advance() is called.
    transport->on("postFile", "free/profile/document",
                  Answer::reply({{"ok", true}, {"ocr", {{"fields", {{"number", "B-77"}, {"expires_on", "2029-01-01"}}}}}},
                                std::chrono::seconds(2)));
    sendSide("back");
    // The overlay is only checked once the request is known to be under way.
    ASSERT_TRUE(pumpUntil([&] { return transport->pending == 1; }));
    ASSERT_NE(find<QWidget>("kp_busy"), nullptr);
    EXPECT_TRUE(find<QWidget>("kp_busy")->isVisible());
    EXPECT_EQ(find<QLabel>("kp_busy_text")->text(), "Reading the document…");
    // While the overlay shows, neither a tile nor back does anything.
    QTest::mouseClick(find<QWidget>("kp_side_front"), Qt::LeftButton);
    QMetaObject::invokeMethod(find<QWidget>("kp_back"), "click");
    pumpEvents();
    EXPECT_EQ(nav->currentPage(), screen);
    // Lets the delayed answer arrive; the overlay's text going away marks the end of the reading.
    advance(std::chrono::seconds(2));
    ASSERT_TRUE(pumpUntil([&] { return !screen->busyText(); }));
    EXPECT_EQ(transport->calls.size(), 1u) << "one upload only";
    EXPECT_EQ(transport->calls[0].fields, (TextMap{{"side", "back"}, {"type", "drivers_license"}}));
    EXPECT_EQ(edit("number")->text(), "typed") << "the back fills only empty fields";
    EXPECT_EQ(edit("expires_on")->text(), "2029-01-01");
    EXPECT_EQ(find<QLabel>("kp_doc_hint_expires_on")->text(), "OCR");
    EXPECT_NE(find<QWidget>("kp_doc_ocr"), nullptr);
    // The back has filled in the date, but without a front the form still cannot be submitted.
    EXPECT_FALSE(find<QPushButton>("kp_doc_submit")->isEnabled());

    // This reply holds the read values directly under `ocr`, while the first one nested them under
    // `fields`; both shapes have to be understood.
    transport->on("postFile", "free/profile/document", Answer::reply({{"ok", true}, {"ocr", {{"number", "F-1"}}}}));
    sendSide("front");
    ASSERT_TRUE(pumpUntil([&] { return edit("number")->text() == "F-1"; })) << "the front overwrites";
    ASSERT_TRUE(find<QPushButton>("kp_doc_submit")->isEnabled());

    transport->on("postJson", "free/profile/document/confirm", Answer::reply({{"ok", true}}));
    find<QPushButton>("kp_doc_submit")->click();
    ASSERT_TRUE(pumpUntil([&] { return pushed->done(); }));
    EXPECT_EQ(pushed->value(), QVariant(true));
    // Combines the three sources: the date from the back, the number from the front over the typed
    // one, and the stored class Z, which is kept although the box could not select it. The order
    // of the keys does not matter to the comparison.
    EXPECT_EQ(transport->calls.back().body,
              Json::parse(R"({"type": "drivers_license", "values": {"expires_on": "2029-01-01", "license_class": "Z", "number": "F-1"}})"));
    EXPECT_EQ(snack(), "Submitted. Your company will review it.");
}

TEST_F(DocumentScreenTest, ARefusedUploadKeepsWhatWasTyped) {
    open(kLicense);
    // Emptied first, or the keys would be added to the stored text. Key clicks are used for the
    // new value because setText() does not emit textEdited, as real typing does.
    edit("number")->setText("");
    QTest::keyClicks(edit("number"), "mine");
    // The user is shown `message`, not the short code in `error`.
    transport->on("postFile", "free/profile/document", Answer::reply({{"ok", false}, {"error", "blurred"}, {"message", "Too blurred"}}));
    sendSide("front");
    ASSERT_TRUE(pumpUntil([&] { return snack() == "Too blurred"; }));
    ASSERT_TRUE(pumpUntil([&] { return !screen->busyText(); }));
    EXPECT_EQ(edit("number")->text(), "mine");
    EXPECT_FALSE(screen->form().sent.count("front")) << "the side is not marked as sent";
    EXPECT_EQ(find<QWidget>("kp_doc_ocr"), nullptr);
}

TEST_F(DocumentScreenTest, ADocumentWithoutAFrontIsNeverSubmittable) {
    open(R"({"type": "vehicle_inspection", "sides": ["page1", "page2"], "fields": [{"key": "plate_number"}]})");
    EXPECT_FALSE(find<QPushButton>("kp_doc_submit")->isEnabled());
    // The reply is accepted but has no `ocr` part, so the notice asks for the fields to be typed
    // in.
    transport->on("postFile", "free/profile/document", Answer::reply({{"ok", true}}));
    sendSide("page1");
    ASSERT_TRUE(pumpUntil([&] { return find<QWidget>("kp_doc_ocr"); }));
    EXPECT_EQ(find<QWidget>("kp_doc_ocr")->findChild<QLabel *>("kp_notice_text")->text(),
              "We could not read it automatically. Please type it in.");
    // The upload itself succeeded and is recorded; it is the missing front that keeps the button
    // off.
    EXPECT_TRUE(screen->form().sent.count("page1"));
    EXPECT_FALSE(find<QPushButton>("kp_doc_submit")->isEnabled());
}

TEST_F(DocumentScreenTest, TheMyNumberCardIsMaskedAndItsNumberLocked) {
    open(R"({"type": "my_number_card", "fields": [{"key": "my_number_masked"}, {"key": "name"}], "files": {"front": "f/front.jpg"}})");
    transport->on("getBytes", "f/front.jpg", Answer::data("x"));
    EXPECT_NE(find<QWidget>("kp_doc_mynumber"), nullptr);
    EXPECT_TRUE(edit("my_number_masked")->isReadOnly());
    EXPECT_EQ(find<QLabel>("kp_doc_hint_my_number_masked")->text(), ProfileStrings::of("en").t("mynumber_masked"));
    // Hyphens here, spaces in the form's own test: both give the same masked text.
    transport->on("postFile", "free/profile/document", Answer::reply({{"ok", true}, {"ocr", {{"my_number_masked", "1234-5678-9012"}}}}));
    sendSide("front");
    const QString masked = QString(8, QChar(0x25CF)) + "9012";
    ASSERT_TRUE(pumpUntil([&] { return edit("my_number_masked") && edit("my_number_masked")->text() == masked; }));
    // The field was filled by reading, yet the hint that explains the mask takes precedence.
    EXPECT_EQ(find<QLabel>("kp_doc_hint_my_number_masked")->text(), ProfileStrings::of("en").t("mynumber_masked"))
        << "never the OCR mark";
    transport->on("postJson", "free/profile/document/confirm", Answer::reply({{"ok", true}}));
    find<QPushButton>("kp_doc_submit")->click();
    ASSERT_TRUE(pumpUntil([&] { return pushed->done(); }));
    // The confirm request carries the masked text, not the twelve digits that were read.
    EXPECT_EQ(transport->calls.back().body["values"]["my_number_masked"], masked.toStdString());
}

TEST_F(DocumentScreenTest, ReadOnlyShowsWithoutMeansToChange) {
    open(kLicense, true);
    EXPECT_EQ(find<QPushButton>("kp_doc_submit"), nullptr);
    EXPECT_TRUE(edit("number")->isReadOnly());
    EXPECT_EQ(find<QComboBox>("kp_doc_license_class"), nullptr) << "a locked select is a read-only field";
    EXPECT_EQ(find<QWidget>("kp_doc_date_expires_on"), nullptr);
    // The tap would open the capture screen in an editable form; here the page on top must stay
    // the same.
    QTest::mouseClick(find<QWidget>("kp_side_front"), Qt::LeftButton);
    pumpEvents();
    EXPECT_EQ(nav->currentPage(), screen);
    EXPECT_EQ(find<QLabel>("kp_doc_instruction")->text(), "Submitted images");
}

TEST_F(DocumentScreenTest, ADateChosenIsWrittenAndCountsAsAChange) {
    // A front is stored and the document is in review, so only a change can enable the submit
    // button. The value "soon" is no date, which tests where the date picker opens.
    open(R"({"type": "residence_card", "status": "in_review", "files": {"front": "f/x"},
             "fields": [{"key": "expires_on", "kind": "date"}], "values": {"expires_on": "soon"}})");
    transport->on("getBytes", "f/x", Answer::data("x"));
    EXPECT_FALSE(find<QPushButton>("kp_doc_submit")->isEnabled()) << "in review, nothing changed";
    // Set before the click, as the click opens the picker that gives this answer.
    dateAnswer = QDate(2031, 7, 4);
    find<QWidget>("kp_doc_date_expires_on")->metaObject();
    QMetaObject::invokeMethod(find<QWidget>("kp_doc_date_expires_on"), "click");
    ASSERT_TRUE(pumpUntil([&] { return edit("expires_on")->text() == "2031-07-04"; }));
    ASSERT_EQ(dateAsked.size(), 1u);
    // Today is taken from the fixture's clock, so the expected dates do not depend on the day the
    // test runs.
    EXPECT_EQ(dateAsked[0].initial, clock.wallNow().date()) << "an unreadable date opens at today";
    EXPECT_EQ(dateAsked[0].first, QDate(1920, 1, 1));
    // The upper end is 1 January twenty years ahead, whatever today's month and day.
    EXPECT_EQ(dateAsked[0].last, QDate(clock.wallNow().date().year() + 20, 1, 1));
    EXPECT_TRUE(find<QPushButton>("kp_doc_submit")->isEnabled());
}

} // namespace
} // namespace orvane_profile::test
