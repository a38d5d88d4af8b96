#include "widgets/Application.h"

#include "widgets/DialogPrompts.h"

#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Application {

QFont windowFont()
{
    QFont font;
    const QStringList families = QFontDatabase::families();
    for (const char *name : {"Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei", "Source Han Sans SC"}) {
        if (families.contains(QString::fromLatin1(name))) {
            font.setFamily(QString::fromLatin1(name));
            break;
        }
    }
    font.setPixelSize(12);
    return font;
}

QFont fixedFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QStringList families = QFontDatabase::families();
    for (const char *name : {"Noto Sans Mono CJK SC", "Noto Mono", "DejaVu Sans Mono"}) {
        if (families.contains(QString::fromLatin1(name))) {
            font.setFamily(QString::fromLatin1(name));
            break;
        }
    }
    font.setPixelSize(13);
    return font;
}

void setUp(const QString &name)
{
    QApplication::setApplicationName(name);
    QApplication::setApplicationDisplayName(name);
    QApplication::setOrganizationName(QStringLiteral("tarnwick"));

    static QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));

    QApplication::setFont(windowFont());

    static DialogPrompts prompts;
    UserPrompts::setInstance(&prompts);
}

} // namespace Application
