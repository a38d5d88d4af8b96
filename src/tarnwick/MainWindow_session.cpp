// The session a restart brings back: each tab's whole history with its position and its view
// style, and whether hidden items are shown. Kept beside the specified keys, which keep their
// meaning, so older settings files still read and older programs still read this one.
#include "core/system/PostedCall.h"
#include "tarnwick/MainWindow.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"
#include "core/system/DirectoryReader.h"
#include "core/system/Workers.h"
#include "widgets/TShellListView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTabBar>
#include <QThread>

namespace {

const QString kTabs = QStringLiteral("tabs");
const QString kView = QStringLiteral("view");
// A history has no limit while the program runs; what is kept for the next run has one.
constexpr int kStoredPerTab = 100;

QString key(int tab, const char *name)
{
    return QStringLiteral("%1.%2").arg(tab).arg(QLatin1String(name));
}

// An entry as the settings file holds it: as it is where that reads back exactly (text on one
// line), else as a file address that carries its bytes.
QString storedEntry(const QString &entry)
{
    if (ClassIds::isVirtual(entry))
        return entry;
    const QByteArray bytes = FileName::encode(entry);
    if (IniFile::canStore(entry) && QString::fromUtf8(bytes) == entry && entry.startsWith(QLatin1Char('/')))
        return entry;
    return QString::fromLatin1(ClipboardFiles::uriOf(entry));
}

QString entryOf(const QString &stored)
{
    return stored.startsWith(QLatin1String("file:")) ? ClipboardFiles::pathOfUri(stored.toUtf8()) : stored;
}

bool isOpenableEntry(const QString &entry)
{
    if (ClassIds::isVirtual(entry))
        return entry == ClassIds::Desktop || entry == ClassIds::Computer || entry == ClassIds::RecycleBin
            || entry == ClassIds::Network;
    return entry.startsWith(QLatin1Char('/')) && !entry.contains(QChar(0));
}

} // namespace

bool MainWindow::hiddenItemsStored()
{
    return IniFile(AppPaths::confIni()).readBool(kView, QStringLiteral("hidden"), true);
}

void MainWindow::restoreTabSessions(const IniFile &conf)
{
    const QHash<QString, QString> tabs = conf.readSection(kTabs);
    const QHash<QString, QString> paths = conf.readSection(QStringLiteral("path"));
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        bool ok = false;
        const int style = tabs.value(key(t, "style")).toInt(&ok);
        m_tabStyles[t] = ok && style >= 0 && style <= 3 ? style : 3;
        // The history belongs to the folder the specified key names: one written by another
        // program since (or by hand) wins, and the tab starts from it alone.
        if (!tabs.contains(key(t, "shown")) || tabs.value(key(t, "shown")) != paths.value(QString::number(t)))
            continue;
        const int count = tabs.value(key(t, "count")).toInt();
        const int index = tabs.value(key(t, "index")).toInt(&ok);
        QStringList entries;
        for (int n = 0; n < count && n < kStoredPerTab; ++n) {
            const QString entry = entryOf(tabs.value(key(t, "") + QString::number(n)));
            if (entry.isEmpty())
                break;
            entries << entry;
        }
        if (!ok || entries.size() != count)
            continue;
        const QString fallback = m_history.current(t);
        m_history.restore(t, entries, index);
        // A hand-edited line may name what no folder change can open: a relative path (it
        // would depend on the working folder) or a virtual folder that does not exist here.
        m_history.dropEntries(t, [](const QString &e) { return !isOpenableEntry(e); });
        if (!isOpenableEntry(m_history.current(t)))
            m_history.reset(t, fallback);
    }
}

std::vector<IniFile::Section> MainWindow::sessionSections() const
{
    std::vector<IniFile::Entry> tabs;
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        const QStringList &entries = m_history.entries(t);
        const int index = m_history.index(t);
        // The entries nearest the position, when there are more than are kept.
        const int first = std::clamp(index - kStoredPerTab / 2, 0, std::max(0, int(entries.size()) - kStoredPerTab));
        const int count = std::min(int(entries.size()) - first, kStoredPerTab);
        tabs.push_back({ key(t, "count"), QString::number(count) });
        tabs.push_back({ key(t, "index"), QString::number(index - first) });
        for (int n = 0; n < count; ++n)
            tabs.push_back({ key(t, "") + QString::number(n), storedEntry(entries[first + n]) });
        tabs.push_back({ key(t, "style"), QString::number(m_tabStyles[t]) });
        tabs.push_back({ key(t, "shown"), nearestStorableFolder(m_history.current(t)) });
    }
    const bool hidden = m_list->objectTypes() & TShellListView::otHidden;
    return { { kTabs, tabs },
        { kView, { { QStringLiteral("hidden"), hidden ? QStringLiteral("1") : QStringLiteral("0") } } } };
}

void MainWindow::dropVanishedHistoryEntries()
{
    // Whether a folder is still there is asked on a worker: a volume that went away may hang.
    std::array<QStringList, TabHistory::TabCount> seen;
    QStringList folders;
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        seen[t] = m_history.entries(t);
        for (const QString &e : seen[t]) {
            if (!ClassIds::isVirtual(e) && !folders.contains(e))
                folders << e;
        }
    }
    QPointer<MainWindow> form(this);
    QThread *worker = QThread::create([form, folders, seen] {
        QSet<QString> gone;
        for (const QString &f : folders) {
            if (Workers::stopping())
                return;
            if (!DirectoryReader::isFolder(FileName::encode(f)))
                gone.insert(f);
        }
        if (gone.isEmpty())
            return;
        postCall(qApp, [form, gone, seen] {
            if (!form)
                return;
            for (int t = 0; t < TabHistory::TabCount; ++t) {
                // A tab the user has moved on in since keeps its history as it is now.
                if (form->m_history.entries(t) != seen[t])
                    continue;
                const QString before = form->m_history.current(t);
                form->m_history.dropEntries(t, [&](const QString &e) { return gone.contains(e); });
                if (form->m_history.current(t) != before && t != form->currentTab())
                    form->setTabCaption(t, form->m_history.current(t), true);
            }
        });
    });
    worker->setObjectName(QStringLiteral("HistoryCheck"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start(QThread::LowPriority);
}
