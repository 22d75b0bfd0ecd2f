// Composing a story: the audience sheet and the people picker, the push
// switch card in the settings, the text composer (empty and near its limit),
// and the photo editor with each tool, the crop overlay, the text dialog, a
// video item and a photo that cannot be decoded.

#include "tools/screenshots/shots.h"

#include "zelto/api/stories_store.h"
#include "zelto/screens/settings/settings_screens.h"
#include "zelto/screens/stories/story_editor_screen.h"
#include "zelto/screens/stories/story_privacy.h"
#include "zelto/screens/stories/story_text_composer.h"
#include "zelto/screens/stories/story_text_dialog.h"

#include "testing/fake_video.h"

#include <QTemporaryDir>
#include <QTextEdit>

#include <cmath>

namespace shots {

namespace {

// Draws a harbour whose parts scale with the size, except the five boxes, which stay 90 x 60
// pixels. It serves a wide and a tall photo alike.
QImage harbourPicture(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(120, 180, 240));
    sky.setColorAt(0.6, QColor(250, 200, 150));
    sky.setColorAt(1, QColor(40, 90, 130));
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 170));
    p.drawEllipse(QPoint(size.width() * 3 / 4, size.height() / 4), size.width() / 10, size.width() / 10);
    p.setBrush(QColor(30, 60, 90));
    p.drawRect(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 3));
    p.setBrush(QColor(200, 60, 50));
    // The boxes stand on the waterline, as the 60 taken off equals their height. At 1600 x 1200
    // the water starts at y 800, so they span 740 to 800, with left edges at 160, 426, 693, 960
    // and 1226.
    for (int i = 0; i < 5; ++i) p.drawRect(QRect(size.width() / 10 + i * size.width() / 6, size.height() * 2 / 3 - 60, 90, 60));
    return img;
}

// Runs the event loop for the whole time given, since its condition never becomes true. It suits
// steps that offer no state to wait for, such as a sheet sliding in.
void composeSettle(std::chrono::milliseconds ms = std::chrono::milliseconds(300)) { pumpUntil([] { return false; }, ms); }

// Fills only the id, name and department; the other fields keep their defaults. An empty
// department is allowed and used for one contact below.
zelto::ChatUser storyColleague(qint64 id, const char *name, const char *dept) {
    zelto::ChatUser u;
    u.id = id;
    u.name = QString::fromUtf8(name);
    u.departmentName = QString::fromUtf8(dept);
    return u;
}

} // namespace

// Prepares photos on disk, an audience setting and a contact list, then walks through the compose
// screens once per size. Each block owns its window, so a block can be moved or dropped without
// touching the others. The directory must outlive the loop, because the editors open their photos
// by path.
void shootStoryCompose(Shooter &shots) {
    zelto::loadIconFonts();
    QTemporaryDir dir;
    const QString photoPath = dir.filePath(QStringLiteral("harbour.jpg"));
    harbourPicture(QSize(1600, 1200)).save(photoPath, "JPG", 88);
    const QString tallPath = dir.filePath(QStringLiteral("booth.jpg"));
    harbourPicture(QSize(900, 1400)).save(tallPath, "JPG", 88);
    const QString brokenPath = dir.filePath(QStringLiteral("IMG_2041.heic"));
    {
        // Plain text under a picture's name, so decoding fails whichever image plugins are
        // installed. The inner scope closes the file, and so flushes it, before an editor opens
        // it.
        QFile f(brokenPath);
        if (f.open(QIODevice::WriteOnly)) f.write("not a picture Qt can read");
    }
    auto &store = zelto::StoriesStore::I();
    // The excluded ids 3 and 4 must exist in the contact list forced below, where they are Bruno
    // and Chloe. The feed has no authors, as these screens need only the settings.
    store.applyFeedForTesting(zelto::Json{{"enabled", true}, {"audience", "except"}, {"audience_ids", zelto::Json::array({3, 4})}});
    zelto::ChatController::I().contacts.force({storyColleague(2, "Aiko Tanaka", "Design"), storyColleague(3, "Bruno Silva", "Sales"),
                                             storyColleague(4, "Chloe Martin", "Sales"), storyColleague(5, "Daichi Mori", "Engineering"),
                                             storyColleague(6, "Elena Souza", "")});

    for (const Size &size : kSizes) {
        // The audience sheet, and the picker it opens for "except".
        {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            auto *page = new QWidget;
            page->setStyleSheet(QStringLiteral("background: #F8FAFC;"));
            framework::detach(nav->push(page, QStringLiteral("home")));
            window.show();
            // Not awaited: the sheet stays open until it is answered, and the shot has to be taken
            // while it is up.
            framework::detach(zelto::showStoryPrivacy(page));
            composeSettle();
            shots.shoot(&window, size, QStringLiteral("story-privacy-sheet"));
            if (auto *row = window.findChild<QWidget *>(QStringLiteral("story-privacy-except"))) {
                // The row is looked up as a plain widget, which has no click(), so a mouse release
                // is sent to it directly. The button is named as the one released while the set of
                // held buttons is empty, as in a real release. sendEvent delivers at once, so the
                // event may live on the stack.
                QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(row, &release);
                composeSettle();
                shots.shoot(&window, size, QStringLiteral("story-people-picker"));
            } else {
                shots.fail(QStringLiteral("no story-privacy-except"));
            }
            // Takes down what was opened above the home page and lets queued events run while the
            // window still exists.
            nav->popToFirst();
            pumpEvents();
        }
        // The push switch card in the settings.
        {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            // Here the settings are the first page themselves, so there is nothing to pop back to
            // afterwards; the window simply goes out of scope.
            framework::detach(nav->push(new zelto::SettingsScreen, QStringLiteral("settings")));
            window.show();
            composeSettle(std::chrono::milliseconds(800));
            shots.shoot(&window, size, QStringLiteral("story-push-card"));
        }
        // The text composer, empty and near its limit.
        {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            // A blank page at the bottom of the stack, so that popToFirst below removes the
            // composer.
            framework::detach(nav->push(new QWidget, QStringLiteral("home")));
            auto *composer = new zelto::StoryTextComposerScreen;
            framework::detach(nav->push(composer, QStringLiteral("story_text")));
            window.show();
            composeSettle();
            shots.shoot(&window, size, QStringLiteral("story-text-composer"));
            // One step away from the starting background and font, so the second shot differs from
            // the first in more than its text.
            composer->cycleBackground();
            composer->cycleFont();
            QString text;
            while (text.size() < 580) text += QStringLiteral("Quarterly numbers are in, thank you all for a great season! ");
            // The sentence is 60 characters long with its space, so the loop stops after ten
            // copies at 600, and the cut brings the text to exactly 580.
            composer->field()->setPlainText(text.left(580));
            composeSettle(std::chrono::milliseconds(400));
            shots.shoot(&window, size, QStringLiteral("story-text-composer-long"));
            nav->popToFirst();
            pumpEvents();
        }
        // The photo editor: each tool in turn.
        {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            framework::detach(nav->push(new QWidget, QStringLiteral("home")));
            // The positions count: the first photo is the one edited below, and the broken one is
            // selected later by its index 2.
            auto *editor = new zelto::StoryEditorScreen({zelto::StoryPick{photoPath, QStringLiteral("harbour.jpg"), QStringLiteral("image")},
                                                         zelto::StoryPick{tallPath, QStringLiteral("booth.jpg"), QStringLiteral("image")},
                                                         zelto::StoryPick{brokenPath, QStringLiteral("IMG_2041.heic"), QStringLiteral("image")}});
            framework::detach(nav->push(editor, QStringLiteral("story_editor")));
            window.show();
            // A reference into the editor, valid only until popToFirst takes the editor down.
            auto &state = editor->state();
            // The photos are decoded while the event loop runs, so the edits wait for the state to
            // report ready. A timeout is recorded as a failure and the run goes on.
            if (!pumpUntil([&] { return state.sendCheck() == zelto::detail::StoryEditorState::SendCheck::ready; }))
                shots.fail(QStringLiteral("the story editor did not decode its photos"));
            composeSettle();
            auto item = state.current();
            // Edits to show: strokes, a shape, a mosaic and two overlays.
            item->strokes << zelto::detail::Stroke{QStringLiteral("pen"), 0xFFFACC15, 0.012, {}};
            for (int i = 0; i < 30; ++i)
                item->strokes.last().points << QPointF(0.12 + 0.01 * i, 0.22 + 0.04 * std::sin(i * 0.4));
            item->strokes << zelto::detail::Stroke{QStringLiteral("arrow"), 0xFFEF4444, 0.009, {QPointF(0.55, 0.35), QPointF(0.7, 0.55)}};
            item->strokes << zelto::detail::Stroke{QStringLiteral("mosaic"), 0xFF000000, 0.06,
                                                   {QPointF(0.2, 0.62), QPointF(0.3, 0.6), QPointF(0.42, 0.62)}};
            state.addOverlay(QStringLiteral("emoji"), QString::fromUtf8("\xF0\x9F\x8E\x89"));
            // Adding an overlay also selects it, which is why selected() can be moved right away.
            // The text is added last and is therefore the one shown as selected in the next shot.
            state.selected()->pos = QPointF(0.8, 0.2);
            state.addOverlay(QStringLiteral("text"), QStringLiteral("Osaka harbour"), 0xFF0EA5E9, true);
            state.selected()->pos = QPointF(0.5, 0.85);
            composeSettle();
            shots.shoot(&window, size, QStringLiteral("story-editor-selected"));
            const struct {
                zelto::detail::Tool tool;
                const char *name;
            } tools[] = {{zelto::detail::Tool::crop, "story-editor-crop"},
                         {zelto::detail::Tool::filter, "story-editor-filter"},
                         {zelto::detail::Tool::draw, "story-editor-draw"},
                         {zelto::detail::Tool::shape, "story-editor-shape"},
                         {zelto::detail::Tool::mosaic, "story-editor-mosaic"}};
            // Each tool is opened, photographed and put away again. Crop and filter leave their
            // values on the photo, and nothing here undoes them, so the order of the table decides
            // what the later shots show.
            for (const auto &t : tools) {
                state.setTool(t.tool);
                // The rectangle is built from two corners, not from a corner and a size: 0.1 to
                // 0.86 across and 0.08 to 0.9 down, so 0.76 wide and 0.82 high.
                if (t.tool == zelto::detail::Tool::crop) state.setCrop(QRectF(QPointF(0.1, 0.08), QPointF(0.86, 0.9)));
                if (t.tool == zelto::detail::Tool::filter) state.setFilter(QStringLiteral("warm"));
                composeSettle();
                shots.shoot(&window, size, QLatin1String(t.name));
                state.setTool(zelto::detail::Tool::none);
            }
            // The text dialog over the editor.
            editor->editText(nullptr);
            composeSettle();
            // The dialog is driven through object names. A control that is not found is skipped,
            // and the shot is taken all the same.
            if (auto *field = window.findChild<QTextEdit *>(QStringLiteral("story-overlay-text"))) field->setPlainText(QStringLiteral("See you at the booth!"));
            if (auto *bg = window.findChild<QAbstractButton *>(QStringLiteral("story-text-background"))) bg->click();
            if (auto *swatch = window.findChild<QAbstractButton *>(QStringLiteral("story-swatch-4"))) swatch->click();
            composeSettle();
            shots.shoot(&window, size, QStringLiteral("story-text-dialog"));
            // Has to come before the next photo is selected, so that the dialog no longer covers
            // the editor.
            if (auto *done = window.findChild<QAbstractButton *>(QStringLiteral("story-text-done"))) done->click();
            composeSettle();
            // The photo that cannot be decoded.
            state.select(2);
            composeSettle();
            shots.shoot(&window, size, QStringLiteral("story-editor-failed"));
            nav->popToFirst();
            pumpEvents();
        }
        // A video item, previewed by a scripted player.
        {
            // Declared before the window so that it is destroyed after it: the editor is gone by
            // the time the scripted player goes away.
            testing_support::FakeVideo video;
            QWidget window;
            auto *nav = rootNavigator(window, size);
            framework::detach(nav->push(new QWidget, QStringLiteral("home")));
            // Nothing writes clip.mp4; only its path is passed, and the scripted player stands in
            // for the content. The video comes first, as the editor is photographed without
            // selecting another item.
            auto *editor = new zelto::StoryEditorScreen({zelto::StoryPick{dir.filePath(QStringLiteral("clip.mp4")), QStringLiteral("clip.mp4"), QStringLiteral("video")},
                                                         zelto::StoryPick{photoPath, QStringLiteral("harbour.jpg"), QStringLiteral("image")}});
            framework::detach(nav->push(editor, QStringLiteral("story_editor")));
            window.show();
            composeSettle(std::chrono::milliseconds(600));
            shots.shoot(&window, size, QStringLiteral("story-editor-video"));
            nav->popToFirst();
            pumpEvents();
        }
    }
    // Contacts and store are shared by the process, so both are emptied for whatever runs next.
    zelto::ChatController::I().contacts.force({});
    store.clear();
    pumpEvents();
}

} // namespace shots
