#include "widgets/Application.h"

#include "core/system/PageMemory.h"

#include "widgets/DialogFileOperationPrompts.h"
#include "widgets/DialogPrompts.h"
#include "widgets/QtClipboardStore.h"

#include "core/settings/AppPaths.h"
#include "core/system/Process.h"

#include <QDialog>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTranslator>

// Resources of a static library must be registered by name, outside any namespace.
static void initProgramResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

// Asked before Qt's catalogue: answers only its own few texts, the catalogue the rest.
class QtTextGaps final : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        static const struct
        {
            const char *context, *source, *text;
        } texts[] = {
            // The catalogue has no entries of this context: types in the file dialogs' lists.
            { "QAbstractFileIconProvider", "Folder", "文件夹" },
            { "QAbstractFileIconProvider", "File", "文件" },
            { "QAbstractFileIconProvider", "%1 File", "%1 文件" },
            { "QAbstractFileIconProvider", "Drive", "驱动器" },
            { "QAbstractFileIconProvider", "Unknown", "未知" },
            // The catalogue says 体积; the file list says 大小.
            { "QFileSystemModel", "Size", "大小" },
            // Qt 6 added --help-all after the catalogue was made.
            { "QCommandLineParser", "Displays help, including generic Qt options.", "显示帮助，包括 Qt 的通用选项。" },
        };
        if (!context || !sourceText)
            return QString();
        for (const auto &t : texts)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.text);
        return QString();
    }
    bool isEmpty() const override { return false; }
};

// Set by a termination signal, for the window it ends.
bool g_ending = false;

// Ends the event loops only where one runs: a quit with none running would make
// every later local loop return at once.
void quitRunningLoop()
{
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
}

// While the program ends, a dialog that opens (a question of the close sequence,
// one a caller opens after its own dialog was closed) is closed as it shows.
class DialogsCloser final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (g_ending && event->type() == QEvent::Show) {
            if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isWindow()) {
                QPointer<QDialog> guarded(dialog);
                QMetaObject::invokeMethod(
                    dialog,
                    [guarded] {
                        if (guarded && guarded->isVisible())
                            guarded->reject();
                    },
                    Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// A platform theme sets its own fonts once the program runs, and again when the desktop's
// change; the windows are laid out for their one font, which comes back each time.
class WindowFontKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool fontChanged = event->type() == QEvent::ApplicationFontChange && watched == qApp;
        const bool themeChanged = event->type() == QEvent::ThemeChange && watched->isWindowType();
        if ((fontChanged || themeChanged) && !m_applying) {
            m_applying = true;
            if (QApplication::font() != Application::windowFont() || themeChanged)
                Application::applyWindowFont();
            m_applying = false;
        }
        return false;
    }

private:
    bool m_applying = false;
};

void keepWindowFont()
{
    static WindowFontKeeper *keeper = nullptr;
    if (!keeper) {
        keeper = new WindowFontKeeper(qApp);
        qApp->installEventFilter(keeper);
    }
}

void closeDialogsFromNowOn()
{
    g_ending = true;
    static DialogsCloser *closer = nullptr;
    if (!closer) {
        closer = new DialogsCloser(qApp);
        qApp->installEventFilter(closer);
    }
}

} // namespace

namespace Application {

void closeDialogs()
{
    // A menu's own loop ends with the menu.
    for (int i = 0; i < 100; ++i) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    // Each rejected dialog ends its loop when control comes back to it: the
    // innermost first, then the ones below it.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
            dialog->reject();
    }
}

void closeOnTermination(QWidget *window)
{
    const int signalFd = Process::terminationSignals();
    if (signalFd < 0)
        return;
    g_ending = false;
    auto *notifier = new QSocketNotifier(signalFd, QSocketNotifier::Read, window);
    QPointer<QWidget> target(window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
        Process::drainTerminationSignals();
        // Every signal does all of it again: whatever survived the last one goes now.
        closeDialogsFromNowOn();
        closeDialogs();
        QMetaObject::invokeMethod(
            qApp,
            [target] {
                closeDialogs();
                if (target)
                    target->close();
                quitRunningLoop();
            },
            Qt::QueuedConnection);
    });
}

void endWithWindow(QWidget *window)
{
    class Ender final : public QObject
    {
    public:
        Ender(QWidget *window)
            : QObject(window)
            , m_window(window)
        {
        }

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Close) {
                // Whether the close was taken is known once the window has handled it.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (!m_window->isVisible()) {
                            closeDialogs();
                            quitRunningLoop();
                        }
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }

    private:
        QWidget *m_window;
    };
    window->installEventFilter(new Ender(window));
}

namespace {

// The colour emoji font right after the text font: for a character the text font lacks, the
// families of the font come before the system's fallbacks, where a text font with black and
// white emoji of its own (DejaVu) would stand first.
void emojiInColour(QFont &font, const QStringList &families)
{
    const QString emoji = QStringLiteral("Noto Color Emoji");
    if (families.contains(emoji))
        font.setFamilies({ font.family(), emoji });
}

} // namespace

QFont windowFont()
{
    QFont font;
    const QStringList families = QFontDatabase::families();
    for (const char *name : { "Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei", "Source Han Sans SC" }) {
        if (families.contains(QString::fromLatin1(name))) {
            font.setFamily(QString::fromLatin1(name));
            break;
        }
    }
    emojiInColour(font, families);
    font.setPixelSize(12);
    return font;
}

QFont fixedFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QStringList families = QFontDatabase::families();
    for (const char *name : { "Noto Sans Mono CJK SC", "Noto Mono", "DejaVu Sans Mono" }) {
        if (families.contains(QString::fromLatin1(name))) {
            font.setFamily(QString::fromLatin1(name));
            break;
        }
    }
    emojiInColour(font, families);
    font.setPixelSize(13);
    return font;
}

void applyWindowFont()
{
    const QFont font = windowFont();
    QApplication::setFont(font);
    // A desktop's platform theme gives some classes fonts of their own (labels, buttons, lists),
    // which would stand over the application's and overflow the windows' fixed layouts; the
    // windows keep one font, and get it back whenever the theme changes.
    for (const char *widgetClass : { "QLabel", "QPushButton", "QCheckBox", "QRadioButton", "QToolButton",
             "QAbstractItemView", "QListView", "QHeaderView", "QMenu", "QMenuBar", "QMessageBox", "QStatusBar",
             "QComboMenuItem", "QComboLineEdit", "QTipLabel", "QDockWidgetTitle", "QMdiSubWindowTitleBar" })
        QApplication::setFont(font, widgetClass);
}

QIcon logoIcon()
{
    QIcon icon(QStringLiteral(":/logo.svg"));
    icon.addFile(QStringLiteral(":/logo.png"), QSize(80, 80));
    return icon;
}

QPixmap logo(qreal devicePixelRatio)
{
    const QPixmap drawn = QIcon(QStringLiteral(":/logo.svg")).pixmap(QSize(80, 80), devicePixelRatio);
    return drawn.isNull() ? QPixmap(QStringLiteral(":/logo.png")) : drawn;
}

void keepGlDriverLoaded()
{
    Process::keepGraphicsDriversLoaded();
}

void installQtTranslations()
{
    static QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    // Installed last, asked first.
    static QtTextGaps gaps;
    QApplication::installTranslator(&gaps);
}

void setUp(const QString &name)
{
    PageMemory::keepHeapsLean();
    keepGlDriverLoaded();
    initProgramResources();
    // No display name: Qt would add it to every window's caption (" — Tarnwick"), and the
    // captions are the windows' own. Where a name is asked for, the application's stands in.
    QApplication::setApplicationName(name);
    QApplication::setOrganizationName(QStringLiteral("tarnwick"));
    // The desktop finds the program's entry and icon by it (the window's app id, its taskbar icon).
    QGuiApplication::setDesktopFileName(
        name == QLatin1String("vindle") ? AppPaths::vindleAppId() : AppPaths::tarnwickAppId());

    // Type names of files and Qt's own texts follow the language of the interface.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    installQtTranslations();

    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));

    applyWindowFont();
    keepWindowFont();

    static DialogPrompts prompts;
    UserPrompts::setInstance(&prompts);
    static QtClipboardStore clipboard;
    ClipboardStore::setInstance(&clipboard);
    DialogFileOperationPrompts::install(nullptr);
}

} // namespace Application
