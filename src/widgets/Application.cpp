#include "widgets/Application.h"

#include "widgets/DialogFileOperationPrompts.h"
#include "widgets/DialogPrompts.h"
#include "widgets/QtClipboardStore.h"

#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

// Resources of a static library must be registered by name, outside any namespace.
static void initProgramResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}
} // namespace

namespace Application {

void closeOnTermination(QWidget *window)
{
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, window);
    QPointer<QWidget> target(window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [notifier, target] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        if (target)
            target->close();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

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
    initProgramResources();
    QApplication::setApplicationName(name);
    QApplication::setApplicationDisplayName(name);
    QApplication::setOrganizationName(QStringLiteral("tarnwick"));

    // Type names of files and Qt's own texts follow the language of the interface.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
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
    static QtClipboardStore clipboard;
    ClipboardStore::setInstance(&clipboard);
    DialogFileOperationPrompts::install(nullptr);
}

} // namespace Application
