/*
 * Drives real message boxes through DialogPrompts and checks which answer comes back when they are
 * dismissed. Each round asks without blocking, finds the visible box with openBox, dismisses it by
 * key, click or reject, and waits until no box is left before the next round starts. A small
 * recording class covers the default askLater of UserPrompts, which needs no window.
 */
#include "widgets/DialogPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Returns the first visible message box or null. Hidden boxes are passed over, so one that is
// closed but not yet destroyed does not count, and callers keep a single box up at a time to know
// which one they get.
QMessageBox *openBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// A stand-in that tells without a window: the default askLater answers at once.
class Telling final : public UserPrompts
{
public:
    Answer ask(const QString &text, const QString &, Buttons, Icon) override
    {
        texts << text;
        return Answer::Ok;
    }
    void beep() override { }
    QStringList texts;
};

} // namespace

// A message that only tells (no one waits for its answer) closes however it is dismissed; a
// question still gives its answer.
TEST(DialogPrompts, AMessageThatOnlyTellsClosesHoweverItIsDismissed)
{
    using Answer = UserPrompts::Answer;
    using Buttons = UserPrompts::Buttons;
    QWidget owner;
    owner.show();
    DialogPrompts prompts(&owner);
    const struct
    {
        const char *name;
        Buttons buttons;
        std::function<void(QMessageBox *)> dismiss;
        Answer expected;
    } cases[] = {
        { "Enter", Buttons::Ok, [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Return); }, Answer::Ok },
        { "Escape", Buttons::Ok, [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Escape); }, Answer::Ok },
        { "确定", Buttons::OkCancel,
            [](QMessageBox *b) {
                // The button is found by its caption, so this case also fails if the OK button is
                // not labelled 确定: nothing is clicked and the wait for the box to close runs out.
                for (QAbstractButton *button : b->buttons())
                    if (button->text() == QStringLiteral("确定"))
                        button->click();
            },
            Answer::Ok },
        { "closed", Buttons::YesNoCancel, [](QMessageBox *b) { b->reject(); }, Answer::Cancel },
    };
    for (const auto &c : cases) {
        // Each way of dismissing is tried twice, without and with a callback, because an empty
        // callback is what marks a message as only telling.
        for (bool waiting : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (waiting ? ", answer awaited" : ", only told"));
            // Stays empty until the callback runs, which tells "no answer came" apart from every
            // real answer, Cancel included.
            std::optional<Answer> answer;
            std::function<void(Answer)> done;
            if (waiting)
                done = [&](Answer a) { answer = a; };
            prompts.askLater(QStringLiteral("无法挂载“U盘”：内核不支持这种文件系统。"), QString(), c.buttons,
                UserPrompts::Icon::Error, done, &owner);
            QMessageBox *box = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (box = openBox()) != nullptr; }, 5000));
            c.dismiss(box);
            // The box must be gone before the next round, or openBox would find this one again and
            // dismiss it in place of the new one.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !openBox(); }, 5000));
            if (waiting) {
                ASSERT_TRUE(answer.has_value());
                EXPECT_EQ(*answer, c.expected);
            } else {
                EXPECT_FALSE(answer.has_value());
            }
        }
    }

    Telling telling;
    // Nothing is waited for here: the text must already be recorded when askLater returns, and the
    // empty callback must be accepted.
    telling.askLater(QStringLiteral("已卸载。"), QString(), Buttons::Ok, UserPrompts::Icon::None, {});
    EXPECT_EQ(telling.texts, QStringList { QStringLiteral("已卸载。") });
}

// A question whose choices hold 取消 takes 取消 on Return and on Escape: the box put its focus on
// the first choice, and Return replaced the file a save was about to write over.
TEST(DialogPrompts, ReturnOrEscapeOnAChoiceTakesTheOneThatChangesNothing)
{
    QWidget owner;
    owner.show();
    DialogPrompts prompts(&owner);
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        std::optional<int> choice;
        prompts.chooseLater(
            QStringLiteral("“a.txt”已存在。要替换它吗？"), { QStringLiteral("替换"), QStringLiteral("取消") },
            [&](int c) { choice = c; }, &owner);
        QMessageBox *box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = openBox()) != nullptr; }, 5000));
        // Keyboard focus is settled only once the window is active, so the focus is read after
        // this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        QWidget *focus = box->focusWidget();
        ASSERT_NE(focus, nullptr);
        // A focus widget that is not a push button gives an empty string, which fails the
        // comparison without dereferencing a null cast.
        EXPECT_EQ(qobject_cast<QPushButton *>(focus) ? qobject_cast<QPushButton *>(focus)->text() : QString(),
            QStringLiteral("取消"));
        // The key goes to the focused widget, as real typing would, so Return presses whichever
        // button holds the focus.
        QTest::keyClick(focus, key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return choice.has_value(); }, 5000));
        // The choice is the index in the list passed in: 替换 is 0 and 取消 is 1, for both keys.
        EXPECT_EQ(*choice, 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !openBox(); }, 5000));
    }
}
