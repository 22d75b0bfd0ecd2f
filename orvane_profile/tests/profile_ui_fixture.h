/*
 * Puts the kit's screens in a real 480 by 900 window on a fake clock, with test doubles for what
 * they would otherwise ask of the outside world. The context from ctx() shares `transport` with
 * the test, so answers may be scripted after a screen exists and its requests read back from
 * there. Picture and date questions are recorded and answered from members the test sets.
 */
#pragma once
// The profile kit's screens offscreen: a navigator in a window with a
// snack-bar host, a scripted transport, and a picker that hands out a
// generated JPEG (or whatever a test queues).

#include "orvane_profile/tests/scripted_transport.h"
#include "orvane_profile/views.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"

#include "testing/fixtures.h"

#include <QImage>
#include <QTemporaryDir>

#include <deque>

namespace orvane_profile::test {

using testing_support::pumpEvents;
using testing_support::pumpUntil;

class ProfileUiTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        // The image cache belongs to the process, so it is emptied on both sides of a test;
        // otherwise one test's bytes would spare the next its request.
        PrivateImage::clear();
        window.resize(480, 900);
        nav = new framework::Navigator(&window);
        nav->resize(window.size());
        toasts = new framework::ToastHost(&window);
        window.show();
        pickDateHook = [this](QWidget *, QDate initial, QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
            dateAsked.push_back({initial, first, last});
            co_return dateAnswer;
        };
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is.
        pickDateHook = {};
        PrivateImage::clear();
        FakeClockTest::TearDown();
    }

    // A JPEG of `size` in the test's folder.
    QString jpeg(const QString &name, QSize size = QSize(640, 400)) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x33, 0x66, 0x99));
        const QString path = dir.filePath(name);
        image.save(path, "JPG", 90);
        return path;
    }

    ProfileCtx ctx() {
        return ProfileCtx{OrvaneProfileClient(transport, QStringLiteral("free/profile")), QStringLiteral("en"),
                          [this](QWidget *, bool camera, bool front) -> QCoro::Task<std::optional<QString>> {
                              pickerAsked.push_back({camera, front});
                              std::optional<QString> answer = jpeg(QStringLiteral("picked.jpg"));
                              // Queued answers are used up in order, and a queued nullopt plays a
                              // dismissed picker. With none queued, the generated picture is the
                              // answer.
                              if (!pickerAnswers.empty()) {
                                  answer = pickerAnswers.front();
                                  pickerAnswers.pop_front();
                              }
                              co_return answer;
                          }};
    }

    template <typename W>
    W *find(const QString &name) const {
        return window.findChild<W *>(name);
    }
    QString snack() const { return toasts->currentText(); }

    QWidget window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *toasts = nullptr;
    QTemporaryDir dir;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::vector<std::pair<bool, bool>> pickerAsked;
    std::deque<std::optional<QString>> pickerAnswers;
    struct DateAsk {
        QDate initial, first, last;
    };
    std::vector<DateAsk> dateAsked;
    // Left empty, it answers as a dismissed date dialog.
    std::optional<QDate> dateAnswer;
};

} // namespace orvane_profile::test
