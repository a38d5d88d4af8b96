#include "tarnwick/AboutWindow.h"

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

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(16, 16, 80, 80);
    Image1->setPixmap(QPixmap(QStringLiteral(":/logo.png")));

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(111, 16, 298, 153);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    auto label = [this](const char *name, const QString &text, int top) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(144, top, 241, 17);
        l->setWordWrap(true);
        return l;
    };
    Label1 = label("Label1", QStringLiteral("Brellow 文件管理器"), 32);
    Label2 = label("Label2", QStringLiteral("版本号：2009.06.09"), 79);

    Bevel2 = new QFrame(this);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setGeometry(16, 192, 393, 3);
    Bevel2->setFrameStyle(QFrame::HLine | QFrame::Raised);

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(334, 219, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &AboutWindow::Button1Click);
}

void AboutWindow::Button1Click()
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
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}
