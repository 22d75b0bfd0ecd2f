/*
 * Hands whole lists to KeyedListModel and checks that each replacement becomes row inserts,
 * removals, moves and value changes instead of a reset. The fixture writes the model's signals as
 * short strings into signals_, while a QAbstractItemModelTester watches the same model; its
 * warnings are caught by a message handler and fail the test in TearDown. Lists are written as
 * specs that rows() parses and shown() writes back, so contents compare as text.
 */
#include "framework/keyed_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

namespace {

struct Row {
    QString key;
    QString text;
    // The std::equal checks below rely on this comparing both key and text, so a stale value under
    // the right key is noticed.
    bool operator==(const Row &) const = default;
};

using Model = framework::KeyedListModel<Row>;

// "a b:x c" -> rows a, b (text "x"), c; a row's text is its key unless given.
QList<Row> rows(const QString &spec) {
    QList<Row> out;
    // Skipping empty parts makes an empty spec an empty list rather than one row with an empty
    // key.
    for (const QString &word : spec.split(' ', Qt::SkipEmptyParts)) {
        const auto colon = word.indexOf(':');
        // Only the first colon separates, so a text may contain further ones, and "c:" gives row c
        // with an empty text.
        out.append(colon < 0 ? Row{word, word} : Row{word.left(colon), word.mid(colon + 1)});
    }
    return out;
}

// Reads through index() and data() as a view would, not through items(), so the role function
// given to the model is tested along with the order of the rows.
QString shown(const Model &model) {
    QStringList words;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex i = model.index(r);
        const QString key = i.data(Qt::UserRole).toString(), text = i.data().toString();
        words << (key == text ? key : key + ':' + text);
    }
    return words.join(' ');
}

std::string text(const QStringList &list) { return list.join(' ').toStdString(); }

// Model warnings of QAbstractItemModelTester, collected for the running test.
QStringList &modelWarnings() {
    // Qt takes a plain function as message handler, which can carry no state, so the warnings live
    // in a static and SetUp has to clear them for each test.
    static QStringList warnings;
    return warnings;
}
QtMessageHandler previousHandler = nullptr;
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    // The category may be null and is checked before it is compared. Messages of the model tester
    // are kept for TearDown and not passed on; other messages go to the handler that was installed
    // before.
    if (context.category && QByteArray(context.category) == "qt.modeltest") {
        modelWarnings() << message;
        return;
    }
    if (previousHandler) previousHandler(type, context, message);
}

class KeyedListModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        modelWarnings().clear();
        // Installed before the tester exists, so that warnings from the checks it makes on
        // construction are collected too.
        previousHandler = qInstallMessageHandler(collect);
        model = std::make_unique<Model>([](const Row &r) { return r.key; },
                                        [](const Row &r, int role) -> QVariant {
                                            if (role == Qt::DisplayRole) return r.text;
                                            if (role == Qt::UserRole) return r.key;
                                            return {};
                                        });
        // In Warning mode the tester logs what it finds instead of ending the process, which
        // leaves the verdict to TearDown.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        // Both row numbers are inclusive: "+0..2" stands for three new rows.
        QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int a, int b) {
            signals_ << QStringLiteral("+%1..%2").arg(a).arg(b);
        });
        QObject::connect(model.get(), &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int a, int b) {
            signals_ << QStringLiteral("-%1..%2").arg(a).arg(b);
        });
        // The target is the row before which the block lands, counted before the move, as Qt
        // defines it. Moving the first of four rows to the bottom therefore reads "m0..0>4", not
        // ">3".
        QObject::connect(model.get(), &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex &, int a, int b, const QModelIndex &, int to) {
                             signals_ << QStringLiteral("m%1..%2>%3").arg(a).arg(b).arg(to);
                         });
        QObject::connect(model.get(), &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &a, const QModelIndex &b) {
                             signals_ << QStringLiteral("~%1..%2").arg(a.row()).arg(b.row());
                         });
        // Resets and layout changes are recorded so that tests can assert their absence: either
        // would mean the replacement was not told row by row.
        QObject::connect(model.get(), &QAbstractItemModel::modelReset, [this] { signals_ << "reset"; });
        QObject::connect(model.get(), &QAbstractItemModel::layoutChanged, [this] { signals_ << "layout"; });
    }
    void TearDown() override {
        // The tester goes before the model it watches, and the handler is restored after both, so
        // warnings raised during destruction still count.
        tester.reset();
        model.reset();
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(modelWarnings().isEmpty()) << modelWarnings().join('\n').toStdString();
    }

    std::unique_ptr<Model> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QStringList signals_;
};

TEST_F(KeyedListModelTest, ReplacedListsBecomeTheFewestRowSignalsAndPersistentIndexesFollow) {
    struct Case {
        const char *name;
        QString before, after;
        QString expected;  // what the model shows afterwards
        std::optional<QStringList> signals_;  // none: only the order and the absence of a reset are checked
    };
    // "All at once" shows the order of the steps. From a b c d, removing b (-1..1) leaves a c d;
    // moving d from row 2 to 0 gives d a c; inserting e at row 2 gives d a e c; last, the new text
    // of d is told as ~0..0. Each number refers to the list as it stands at that step. Scattered
    // removals run from the back (4, 2, 0), so the rows still to be removed keep their numbers.
    const std::vector<Case> cases = {
        {"empty to list", "", "a b c", "a b c", QStringList{"+0..2"}},
        {"list to empty", "a b c", "", "", QStringList{"-0..2"}},
        {"insert at front", "a b c", "x a b c", "x a b c", QStringList{"+0..0"}},
        {"insert in the middle and at the end", "a b c", "a x y b c z", "a x y b c z", QStringList{"+1..2", "+5..5"}},
        {"move to top", "a b c d", "d a b c", "d a b c", QStringList{"m3..3>0"}},
        {"move to bottom", "a b c d", "b c d a", "b c d a", QStringList{"m0..0>4"}},
        {"remove one", "a b c d", "a c d", "a c d", QStringList{"-1..1"}},
        {"remove scattered", "a b c d e", "b d", "b d", QStringList{"-4..4", "-2..2", "-0..0"}},
        {"swap two neighbours", "a b c d", "a c b d", "a c b d", QStringList{"m1..1>3"}},
        {"total reorder", "a b c d e f", "f e d c b a", "f e d c b a", std::nullopt},
        {"changed value, same key", "a b:1 c", "a b:2 c", "a b:2 c", QStringList{"~1..1"}},
        {"unchanged list", "a b:1 c", "a b:1 c", "a b:1 c", QStringList{}},
        {"changed runs, same keys", "a b:1 c d:1 e", "a:x b:2 c d:2 e:y", "a:x b:2 c d:2 e:y", QStringList{"~0..1", "~3..4"}},
        {"same keys and a repeated one", "a b", "a b a:later", "a b", QStringList{}},
        {"duplicates keep the first", "a b", "c:first a c:second b a:later", "c:first a b", QStringList{"+0..0"}},
        {"all at once", "a b c d", "d:x a e c", "d:x a e c", QStringList{"-1..1", "m2..2>0", "+2..2", "~0..0"}},
    };
    for (const auto &c : cases) {
        model->setItems(rows(c.before));
        std::vector<std::pair<QString, QPersistentModelIndex>> marks;
        // One persistent index per key, taken before the replacement, so the loop at the end can
        // check that each followed its row or became invalid with it.
        for (int r = 0; r < model->rowCount(); ++r) marks.emplace_back(model->at(r).key, QPersistentModelIndex(model->index(r)));
        // Filling the model emitted signals of its own, which are not part of the expectation.
        signals_.clear();

        model->setItems(rows(c.after));

        EXPECT_EQ(shown(*model).toStdString(), c.expected.toStdString()) << c.name;
        EXPECT_FALSE(signals_.contains("reset") || signals_.contains("layout")) << c.name;
        if (c.signals_) {
            EXPECT_EQ(text(signals_), text(*c.signals_)) << c.name;
        }
        for (const auto &[key, mark] : marks) {
            // rowOf() is negative for a key that is no longer in the list.
            const int row = model->rowOf(key);
            EXPECT_EQ(mark.isValid(), row >= 0) << c.name << " " << key.toStdString();
            if (row >= 0) {
                EXPECT_EQ(mark.row(), row) << c.name << " " << key.toStdString();
                EXPECT_EQ(mark.data(Qt::UserRole).toString(), key) << c.name;
            }
        }
        // Emptying the model makes the next case fill it from nothing instead of from this result.
        model->setItems({});
    }
}

// A list with the shown keys in the shown order only compares values; the
// same list with a dropped duplicate appended goes the general way. Both
// must tell the same rows and end the same.
TEST_F(KeyedListModelTest, SameKeysInTheSameOrderTellWhatTheGeneralPathTells) {
    struct Case {
        const char *name;
        QString before, after;
    };
    const std::vector<Case> cases = {
        {"nothing changed", "a b c d", "a b c d"},
        {"one changed", "a b c d", "a b:x c d"},
        {"first and last changed", "a b c d", "a:x b c d:y"},
        {"runs changed", "a b c d e f", "a:1 b:1 c d:2 e f:3"},
        {"all changed", "a b c", "a:1 b:2 c:3"},
        {"changed back", "a:1 b:2 c", "a b c"},
        {"one row", "a", "a:x"},
    };
    for (const auto &c : cases) {
        // Plays one replacement from a fresh start and returns the signals told, the rows shown
        // and the row found for each key. It empties the model at the end so that both runs begin
        // alike.
        const auto run = [&](const QString &after) {
            model->setItems(rows(c.before));
            signals_.clear();
            model->setItems(rows(after));
            const QStringList told = signals_;
            std::vector<int> rowsOfKeys;
            for (int r = 0; r < model->rowCount(); ++r) rowsOfKeys.push_back(model->rowOf(model->at(r).key));
            const QString shownAfter = shown(*model);
            model->setItems({});
            return std::make_tuple(told, shownAfter, rowsOfKeys);
        };
        const auto quick = run(c.after);
        // Repeats the first key with the text "dropped", for example "a b:x c d a:dropped". The
        // list is now longer than the shown one, but the repeated key is discarded, so signals and
        // result must equal those of the quick run.
        const auto general = run(c.after + " " + rows(c.before).front().key + ":dropped");
        EXPECT_EQ(text(std::get<0>(quick)), text(std::get<0>(general))) << c.name;
        EXPECT_EQ(std::get<1>(quick).toStdString(), std::get<1>(general).toStdString()) << c.name;
        EXPECT_EQ(std::get<2>(quick), std::get<2>(general)) << c.name;
    }
}

TEST_F(KeyedListModelTest, TotalReorderMovesEveryRowButTheLongestOrderedRunOnce) {
    model->setItems(rows("a b c d e f g h"));
    signals_.clear();
    model->setItems(rows("b a d c f e h g"));  // pairs swapped: four rows keep their order
    EXPECT_EQ(shown(*model), "b a d c f e h g");
    // In terms of old rows the new order is 1 0 3 2 5 4 7 6. One row of each pair can stay in
    // place, so four of eight stay and four moves are needed.
    EXPECT_EQ(signals_.size(), 4);
    signals_.clear();
    // This is the exact reverse of the list before it, so at most one row can stay; the check asks
    // only that nothing but moves is told.
    model->setItems(rows("g h e f c d a b"));
    EXPECT_EQ(shown(*model), "g h e f c d a b");
    EXPECT_TRUE(std::all_of(signals_.begin(), signals_.end(), [](const QString &s) { return s.startsWith('m'); }));
}

TEST_F(KeyedListModelTest, TwoThousandRowsTakeOneSignalForTheUsualUpdates) {
    QList<Row> list;
    for (int i = 0; i < 2000; ++i) list.append(Row{QString::number(i), QStringLiteral("t%1").arg(i)});
    model->setItems(list);
    // The first fill of 2000 rows is one insert, not one per row.
    EXPECT_EQ(text(signals_), "+0..1999");

    struct Step {
        const char *name;
        std::function<void(QList<Row> &)> edit;
        QString signal;
    };
    // The steps build on each other, since list keeps each edit: the prepend makes it 2001 rows
    // long and the removal brings it back to 2000.
    const std::vector<Step> steps = {
        {"move to top", [](QList<Row> &l) { l.move(1500, 0); }, "m1500..1500>0"},
        {"change one", [](QList<Row> &l) { l[700].text = "edited"; }, "~700..700"},
        {"new at top", [](QList<Row> &l) { l.prepend(Row{"new", "new"}); }, "+0..0"},
        {"remove one", [](QList<Row> &l) { l.removeAt(1234); }, "-1234..1234"},
    };
    for (const auto &step : steps) {
        signals_.clear();
        step.edit(list);
        model->setItems(list);
        EXPECT_EQ(text(signals_), step.signal.toStdString()) << step.name;
        EXPECT_EQ(model->count(), list.size()) << step.name;
        EXPECT_TRUE(std::equal(list.begin(), list.end(), model->items().begin(), model->items().end())) << step.name;
    }
}

TEST_F(KeyedListModelTest, RandomReplacementsKeepTheModelConsistent) {
    // The fixed seed gives the same generator output on each run, so a failing round can be played
    // again.
    std::mt19937 random(20260115);
    for (int round = 0; round < 300; ++round) {
        // Up to 25 rows from only 31 keys and three texts per key make repeated keys within a
        // list, and kept keys with a new text between lists, common.
        const int length = std::uniform_int_distribution<int>(0, 25)(random);
        QList<Row> next;
        for (int i = 0; i < length; ++i) {
            const int key = std::uniform_int_distribution<int>(0, 30)(random);
            const int text = std::uniform_int_distribution<int>(0, 2)(random);
            next.append(Row{QString::number(key), QStringLiteral("%1/%2").arg(key).arg(text)});
        }
        // Works out the expected rows the plain way: the first row of a key stays and later ones
        // are dropped.
        QList<Row> expected;
        for (const Row &r : next)
            if (std::none_of(expected.begin(), expected.end(), [&](const Row &e) { return e.key == r.key; }))
                expected.append(r);
        // The model is not emptied between rounds, so each list is applied on top of the previous
        // random result.
        model->setItems(next);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), model->items().begin(), model->items().end()))
            << "round " << round;
        for (int r = 0; r < model->count(); ++r) ASSERT_EQ(model->rowOf(model->at(r).key), r) << "round " << round;
    }
    EXPECT_FALSE(signals_.contains("reset") || signals_.contains("layout"));
}

TEST_F(KeyedListModelTest, ListSetFromASlotOfTheModelIsAppliedAfterTheCurrentOne) {
    bool once = false;
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, [&] {
        // Applying "z a" inserts a row and so enters this slot again; without the flag it would
        // keep setting the list.
        if (once) return;
        once = true;
        model->setItems(rows("z a"));
    });
    model->setItems(rows("a b"));
    // Checked right after the outer setItems(), with no event pumping: the list set from the slot
    // has to be in place by the time that call returns.
    EXPECT_EQ(shown(*model), "z a");
}

} // namespace
