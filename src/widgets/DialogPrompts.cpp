/*
 * Asks the user questions through message boxes and a password dialog, in two ways. ask runs its
 * box in a nested event loop and returns the answer; the methods taking a done callback open a
 * window that deletes itself, return at once and pass the answer on when it finishes. ask and
 * askLater share makeBox, which builds the box and hands back a function that reads the pressed
 * button. Windows hang on the owner if one is given, else on m_parent, else on the active window.
 */
#include "widgets/DialogPrompts.h"

#include "core/system/ElideText.h"
#include "widgets/PasswordDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <vector>

DialogPrompts::DialogPrompts(QWidget *parent)
    : m_parent(parent)
{
}

namespace {

// A message box with the buttons in Chinese whatever translations are installed; answerOf tells
// the pressed button's answer once it has been pressed.
QMessageBox *makeBox(QWidget *parent, const QString &text, const QString &caption, UserPrompts::Buttons buttons,
    UserPrompts::Icon icon, std::function<UserPrompts::Answer()> *answerOf)
{
    using Buttons = UserPrompts::Buttons;
    using Icon = UserPrompts::Icon;
    using Answer = UserPrompts::Answer;
    auto *box = new QMessageBox(parent);
    box->setText(ElideText::breakableLongRuns(ElideText::capped(text)));
    QString title = caption;
    if (title.isEmpty())
        title = QApplication::applicationName();
    box->setWindowTitle(title);
    switch (icon) {
    case Icon::None:
        box->setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box->setIcon(QMessageBox::Question);
        break;
    }
    auto add = [&](const char *label, QMessageBox::ButtonRole role) {
        return box->addButton(QString::fromUtf8(label), role);
    };
    // Buttons the chosen set lacks stay null, and clickedButton() is null too when nothing was
    // pressed; hence the test of clicked before each comparison below.
    QAbstractButton *ok = nullptr, *yes = nullptr, *no = nullptr, *cancel = nullptr;
    switch (buttons) {
    case Buttons::Ok:
        ok = add("确定", QMessageBox::AcceptRole);
        break;
    case Buttons::OkCancel:
        ok = add("确定", QMessageBox::AcceptRole);
        cancel = add("取消", QMessageBox::RejectRole);
        break;
    case Buttons::YesNo:
        yes = add("是(&Y)", QMessageBox::YesRole);
        no = add("否(&N)", QMessageBox::NoRole);
        break;
    case Buttons::YesNoCancel:
        yes = add("是(&Y)", QMessageBox::YesRole);
        no = add("否(&N)", QMessageBox::NoRole);
        cancel = add("取消", QMessageBox::RejectRole);
        break;
    }
    // YesNo names no escape button here and leaves that to the toolkit's own detection.
    if (cancel)
        box->setEscapeButton(cancel);
    *answerOf = [box, ok, yes, no, buttons] {
        // Reads the box itself, so it must run before the box is deleted.
        QAbstractButton *clicked = box->clickedButton();
        if (clicked && clicked == ok)
            return Answer::Ok;
        if (clicked && clicked == yes)
            return Answer::Yes;
        if (clicked && clicked == no)
            return Answer::No;
        // Nothing matched: a box with a single button has one possible answer, the others count as
        // cancelled, YesNo included.
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    };
    return box;
}

} // namespace

UserPrompts::Answer DialogPrompts::ask(const QString &text, const QString &caption, Buttons buttons, Icon icon)
{
    std::function<Answer()> answerOf;
    std::unique_ptr<QMessageBox> box(
        makeBox(m_parent ? m_parent.data() : QApplication::activeWindow(), text, caption, buttons, icon, &answerOf));
    // The program's timers and queued calls go on running in this loop while the caller waits.
    box->exec();
    return answerOf();
}

void DialogPrompts::askLater(const QString &text, const QString &caption, Buttons buttons, Icon icon,
    std::function<void(Answer)> done, QWidget *owner)
{
    std::function<Answer()> answerOf;
    QWidget *parent = owner ? owner : m_parent ? m_parent.data() : QApplication::activeWindow();
    QMessageBox *box = makeBox(parent, text, caption, buttons, icon, &answerOf);
    // Closing deletes the box through the event loop, so the finished handler below can still read
    // its pressed button.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A message that only tells has no one waiting for its answer.
    QObject::connect(box, &QMessageBox::finished, box, [answerOf, done = std::move(done)] {
        if (done)
            done(answerOf());
    });
    box->open();
}

void DialogPrompts::askPasswordLater(
    const PasswordRequest &request, std::function<void(std::optional<PasswordAnswer>)> done, QWidget *owner)
{
    QWidget *parent = owner ? owner : m_parent ? m_parent.data() : QApplication::activeWindow();
    auto *dialog = new PasswordDialog(request, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The answer is read inside the handler, while the dialog still exists; rejecting or closing
    // gives nullopt. done is called unchecked, so it must hold a function, as in chooseLater.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? std::optional<PasswordAnswer>(dialog->answer()) : std::nullopt);
    });
    dialog->open();
}

void DialogPrompts::chooseLater(
    const QString &text, const QStringList &choices, std::function<void(int)> done, QWidget *owner)
{
    QWidget *parent = owner ? owner : m_parent ? m_parent.data() : QApplication::activeWindow();
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QApplication::applicationDisplayName());
    box->setText(ElideText::breakableLongRuns(text));
    // Kept in the order of choices, as the toolkit may arrange the buttons differently; the
    // position here is the number handed to done.
    std::vector<QAbstractButton *> buttons;
    QPushButton *cancel = nullptr;
    for (const QString &choice : choices) {
        QPushButton *b = box->addButton(choice, QMessageBox::ActionRole);
        buttons.push_back(b);
        if (choice == QStringLiteral("取消") && !cancel) {
            box->setEscapeButton(b);
            cancel = b;
        }
    }
    // The choice that changes nothing is also the one Return takes: the box would give it to the
    // first choice.
    if (cancel)
        box->setDefaultButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, done = std::move(done)] {
        const auto it = std::find(buttons.begin(), buttons.end(), box->clickedButton());
        // With the choices A, B, 取消, pressing B gives 1 and Escape gives 2, since 取消 is the escape
        // button. -1 means a button outside the list, such as the OK the toolkit adds when choices
        // is empty.
        done(it == buttons.end() ? -1 : int(it - buttons.begin()));
    });
    box->open();
}

void DialogPrompts::beep()
{
    QApplication::beep();
}
