/*
 * Builds a small fixed dialog once, in the constructor, with positions in window coordinates and
 * every control owned by the window. The button's click leads to dismiss, which closes the dialog
 * as accepted. Each showing passes through showEvent, which places the window afresh.
 */
#include "tarnwick/AboutWindow.h"

#include "widgets/Application.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

AboutWindow::AboutWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("关于"));
    setModal(true);
    setFixedSize(442, 267);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setGeometry(16, 16, 80, 80);
    logo->setPixmap(Application::logo(devicePixelRatioF()));

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Bevel1"));
    frame->setGeometry(111, 16, 298, 153);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);

    // The labels are siblings of the frame, not its children, and made after it, so they stack
    // above it and top counts from the window's edge.
    auto label = [this](const char *name, const QString &text, int top) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(144, top, 241, 17);
        l->setWordWrap(true);
        return l;
    };
    label("Label1", QStringLiteral("Brellow 文件管理器"), 32);
    label("Label2", QStringLiteral("版本号：2009.06.09"), 79);

    auto *rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("Bevel2"));
    rule->setGeometry(16, 192, 393, 3);
    rule->setFrameStyle(QFrame::HLine | QFrame::Raised);

    auto *okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("Button1"));
    // Right edges line up at 409: 334 + 75 here, 16 + 393 for the rule, 111 + 298 for the frame.
    okButton->setGeometry(334, 219, 75, 25);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &AboutWindow::dismiss);
}

void AboutWindow::dismiss()
{
    accept();
}

void AboutWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The middle of the screen, not of the main window, every time it opens.
    QScreen *screen
        = parentWidget() && parentWidget()->screen() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Title bar and borders count here, as they do for move(), so the whole window is centred.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}
