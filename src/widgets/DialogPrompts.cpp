#include "widgets/DialogPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

DialogPrompts::DialogPrompts(QWidget *parent)
    : m_parent(parent)
{
}

UserPrompts::Answer DialogPrompts::ask(const QString &text, const QString &caption, Buttons buttons, Icon icon)
{
    QMessageBox box(m_parent ? m_parent.data() : QApplication::activeWindow());
    box.setText(text);
    QString title = caption;
    if (title.isEmpty())
        title = QApplication::applicationDisplayName();
    box.setWindowTitle(title);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    // Button texts in Chinese whatever translations are installed.
    auto add = [&](const char *label, QMessageBox::ButtonRole role) { return box.addButton(QString::fromUtf8(label), role); };
    QAbstractButton *ok = nullptr, *yes = nullptr, *no = nullptr, *cancel = nullptr;
    switch (buttons) {
    case Buttons::Ok: ok = add("确定", QMessageBox::AcceptRole); break;
    case Buttons::OkCancel: ok = add("确定", QMessageBox::AcceptRole); cancel = add("取消", QMessageBox::RejectRole); break;
    case Buttons::YesNo: yes = add("是(&Y)", QMessageBox::YesRole); no = add("否(&N)", QMessageBox::NoRole); break;
    case Buttons::YesNoCancel:
        yes = add("是(&Y)", QMessageBox::YesRole);
        no = add("否(&N)", QMessageBox::NoRole);
        cancel = add("取消", QMessageBox::RejectRole);
        break;
    }
    if (cancel)
        box.setEscapeButton(cancel);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (clicked && clicked == ok)
        return Answer::Ok;
    if (clicked && clicked == yes)
        return Answer::Yes;
    if (clicked && clicked == no)
        return Answer::No;
    return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}

void DialogPrompts::beep()
{
    QApplication::beep();
}
