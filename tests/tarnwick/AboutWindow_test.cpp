/*
 * Checks the about dialog in two ways: built without a parent for its fixed names, captions and
 * sizes, and run modally over a main window that stands at different places. The second test
 * reuses one dialog, so a later exec() must centre and show it again after it was closed.
 */
#include "tarnwick/AboutWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(AboutWindow, ShowsTheNameAndVersion)
{
    AboutWindow about;
    EXPECT_EQ(about.objectName(), "Form4");
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于"));
    EXPECT_EQ(about.size(), QSize(442, 267));
    auto *name = about.findChild<QLabel *>("Label1");
    auto *version = about.findChild<QLabel *>("Label2");
    auto *ok = about.findChild<QPushButton *>("Button1");
    auto *logo = about.findChild<QLabel *>("Image1");
    ASSERT_TRUE(name && version && ok && logo);
    EXPECT_EQ(name->text(), QStringLiteral("Brellow 文件管理器"));
    EXPECT_EQ(version->text(), QStringLiteral("版本号：2009.06.09"));
    EXPECT_EQ(ok->text(), QStringLiteral("确定"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(logo->pixmap().size(), QSize(80, 80));
    EXPECT_EQ(logo->geometry(), QRect(16, 16, 80, 80));
}

TEST(AboutWindow, ModalAndCentredOnTheScreenWhereverTheMainWindowIs)
{
    QMainWindow main;
    main.resize(300, 200);
    main.show();
    AboutWindow about(&main);
    const QPoint screenCentre = main.screen()->availableGeometry().center();

    const struct
    {
        QPoint mainAt;
        bool closeBox;
    } cases[] = { { { 0, 0 }, false }, { { 420, 310 }, true }, { { 37, 5 }, false } };
    for (const auto &c : cases) {
        main.move(c.mainAt);
        bool wasModal = false;
        QPoint centre;
        // exec() blocks until the dialog ends, so the probe is queued first and runs inside its
        // event loop. It must also close the dialog, or exec() would not return.
        QTimer::singleShot(0, &about, [&] {
            wasModal = QApplication::activeModalWidget() == &about;
            centre = about.frameGeometry().center();
            if (c.closeBox)
                about.close();
            else
                QTest::mouseClick(about.findChild<QPushButton *>("Button1"), Qt::LeftButton);
        });
        const int result = about.exec();
        EXPECT_EQ(result, c.closeBox ? QDialog::Rejected : QDialog::Accepted);
        EXPECT_TRUE(wasModal);
        // The length adds the x and y offsets, so one pixel each way passes; sizes such as 442
        // have no exact middle pixel.
        EXPECT_LE((centre - screenCentre).manhattanLength(), 2) << c.mainAt.x() << "," << c.mainAt.y();
        EXPECT_FALSE(about.isVisible());
    }
}
