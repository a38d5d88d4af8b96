#include "widgets/Application.h"

#include <QCoreApplication>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

// The folder chooser is Qt's own dialog: its list speaks Chinese too, the words the file list uses.
TEST(QtTexts, TheFileDialogsListSpeaksChinese)
{
    Application::installQtTranslations();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("子文件夹"));
    QFileSystemModel model;
    const QModelIndex root = model.setRootPath(dir.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount(root) == 1; }, 10000));
    const QModelIndex folder = model.index(0, 2, root);
    EXPECT_EQ(model.data(folder).toString(), "文件夹");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "大小");
    // What the gaps do not hold still comes from Qt's catalogue.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), "打开");
}

// The logo is drawn for the screen's pixel ratio, so it stays sharp at 150 % and 200 %.
TEST(Logo, IsDrawnAtTheScreensPixelRatio)
{
    for (const qreal ratio : { 1.0, 1.5, 2.0 }) {
        const QPixmap logo = Application::logo(ratio);
        EXPECT_EQ(logo.deviceIndependentSize().toSize(), QSize(80, 80)) << ratio;
        EXPECT_EQ(logo.size(), QSize(qRound(80 * ratio), qRound(80 * ratio))) << ratio;
        // The folder's yellow and the lines' blue, where the design has them.
        const QImage image = logo.toImage();
        const auto at = [&](int x, int y) { return image.pixelColor(qRound(x * ratio), qRound(y * ratio)); };
        EXPECT_EQ(at(40, 68), QColor(0xF3, 0xC9, 0x4B)) << ratio;
        EXPECT_EQ(at(30, 33), QColor(0x2F, 0x6F, 0xB5)) << ratio;
        EXPECT_EQ(at(1, 1).alpha(), 0) << ratio;
    }
}

// A name with colour emoji draws them in colour in the windows' fonts, not as empty boxes, nor
// in the black and white of a text font that has a few emoji of its own.
TEST(Fonts, ColourEmojiInNamesDrawInColour)
{
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        << "the colour emoji font is a dependency (fonts-noto-color-emoji)";
    for (QFont font : { Application::windowFont(), Application::fixedFont() }) {
        font.setPixelSize(32);
        // Not ☕ or ⚽: the CJK text font draws those itself, and Qt picks a font per character.
        for (const char *emoji : { "派对🎉📷", "😀", "😂", "🐱", "🙈" }) {
            QImage image(160, 48, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8(emoji));
            }
            int coloured = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::max({ c.red(), c.green(), c.blue() }) - std::min({ c.red(), c.green(), c.blue() }) > 80)
                        ++coloured;
                }
            EXPECT_GT(coloured, 50) << emoji << " in " << font.family().toStdString();
        }
    }
}
