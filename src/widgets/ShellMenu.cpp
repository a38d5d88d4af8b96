/*
 * Builds the context menu for items of a folder and carries out the command chosen from it.
 * CreateShellMenu stores a verb string in each command; ShowShellMenu reads it back, offers it to
 * the control's hook and otherwise passes it to InvokeShellVerb. That function looks up the items'
 * attributes again and checks them itself, because it is also called without a menu, for instance
 * by ShellVerbHandler. Deleting, restoring and pasting are handed to threads, so success there
 * means that the work was started.
 */
#include "widgets/ShellMenu.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/FileOperation.h"
#include "core/fileops/FileOperationThread.h"
#include "core/fileops/PasteThread.h"
#include "core/fileops/PathList.h"
#include "core/fileops/Trash.h"
#include "core/namespace/FileName.h"
#include "core/namespace/FileSystemFolder.h"
#include "core/namespace/TShellFolder.h"
#include "core/system/Launcher.h"
#include "core/system/UserPrompts.h"
#include "widgets/OpenWithDialog.h"
#include "widgets/PropertiesDialog.h"
#include "widgets/TShellListView.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {

// When set, it picks the action in place of the popup, and ShowShellMenu carries on with its
// answer as with a click.
ShellMenuChooser g_chooser;

// What the menu and the verbs need to know of one item. The path stays empty when targetsOf was
// asked for Paths::Unnamed, so code on that route must not use it.
struct Target
{
    QString path;
    quint32 attributes = 0;
    bool trashEntry = false;
};

enum class Paths { Named, Unnamed };

// The selection's items; their paths only when asked: a menu over 100,000 rows needs none.
std::vector<Target> targetsOf(const ShellFolderPtr &folder, const TIDArray &ids, Paths paths = Paths::Named)
{
    std::vector<Target> targets;
    targets.reserve(ids.size());
    // Attributes are asked for through this mask, so a bit that is newly tested further down has
    // to be added here too.
    const quint32 mask = SFGAO::CanCopy | SFGAO::CanMove | SFGAO::CanRename | SFGAO::CanDelete | SFGAO::HasPropSheet
        | SFGAO::DropTarget | SFGAO::Folder | SFGAO::FileSystem;
    for (PCItemIdList id : ids) {
        Target t;
        if (paths == Paths::Named)
            t.path = folder->GetDisplayNameOf(id, SHGDN::ForParsing);
        t.attributes = folder->GetAttributesOf(id, mask);
        t.trashEntry = IdItem::kind(id) == IdItem::TrashEntry;
        targets.push_back(std::move(t));
    }
    return targets;
}

// The items' paths for the clipboard, made on a worker when they are many and the folder
// is one of files (whose names its readers already ask from many threads at once).
NativePathSource clipboardPathsOf(const ShellFolderPtr &folder, const TIDArray &ids)
{
    NativePathList lists; // the items' identifier lists end to end, copied while they exist
    for (PCItemIdList id : ids)
        lists.append(QByteArrayView(reinterpret_cast<const char *>(id), qsizetype(IdListSize(id))));
    // Runs later and perhaps on another thread, so it owns all it uses: its own folder pointer and
    // the copied identifier lists, none of the caller's pointers.
    auto make = [folder, lists = std::move(lists)] {
        NativePathList paths;
        for (qsizetype i = 0; i < lists.size(); ++i)
            paths.append(FileName::encode(
                folder->GetDisplayNameOf(reinterpret_cast<PCItemIdList>(lists.at(i).data()), SHGDN::ForParsing)));
        return paths;
    };
    // Other kinds of folder are asked for their names right here on the calling thread; the
    // function handed on then only returns the finished list.
    if (!dynamic_cast<FileSystemFolder *>(folder.get())) {
        NativePathList now = make();
        return { qsizetype(ids.size()), [now = std::move(now)] { return now; } };
    }
    return { qsizetype(ids.size()), std::move(make) };
}

// Every target has every one of the bits.
bool all(const std::vector<Target> &targets, quint32 attribute)
{
    for (const Target &t : targets)
        if ((t.attributes & attribute) != attribute)
            return false;
    // An empty selection has no attribute, so commands that depend on one are not offered for it.
    return !targets.empty();
}

QStringList pathsOf(const std::vector<Target> &targets)
{
    QStringList paths;
    for (const Target &t : targets)
        paths << t.path;
    return paths;
}

// The verb kept as the action's data is what ShowShellMenu later passes on; the visible text plays
// no part in it.
QAction *addVerb(QMenu *menu, const QString &text, const QString &verb, bool enabled, const QString &icon = QString(),
    const QKeySequence &keys = {})
{
    QAction *action = menu->addAction(QIcon::fromTheme(icon), text);
    action->setData(verb);
    action->setEnabled(enabled);
    // The list's own key for the command, shown beside it (the list's key does the work).
    action->setShortcut(keys);
    return action;
}

bool isFileSystemFile(const Target &t)
{
    return (t.attributes & SFGAO::FileSystem) && !(t.attributes & SFGAO::Folder);
}

// Opens one item the way a double-click does: a file with its type's program
// (the Open-With dialog when it has none), a folder in the desktop's browser.
bool openTarget(const Target &t, QWidget *owner)
{
    Launcher &launcher = Launcher::instance();
    if (t.attributes & SFGAO::Folder)
        return launcher.openFolder(t.path) == Launcher::Result::Started;
    switch (launcher.openFile(t.path)) {
    case Launcher::Result::Started:
        return true;
    case Launcher::Result::NoApplication:
        // With no program for the type, the dialog takes over and the open counts as a success;
        // only a failed start returns false.
        OpenWithDialog::showFor(t.path, owner);
        return true;
    case Launcher::Result::Failed:
        break;
    }
    return false;
}

bool clipboardHasSomething()
{
    // An offer of files counts even if some of its entries would be refused: the paste names them.
    ClipboardSnapshot snapshot = ClipboardStore::instance().snapshot();
    // An empty text does not count, so Paste stays grey when the clipboard holds nothing but that.
    return ClipboardFiles::offersFiles(snapshot) || (snapshot.hasText && !snapshot.text.isEmpty())
        || !snapshot.bitmap.isEmpty();
}

// Lets a single item run a verb without any menu or widget, through the ItemVerbHandler interface.
class ShellVerbHandler final : public ItemVerbHandler
{
public:
    bool invoke(const TShellFolder &item, const QString &verb) override
    {
        ShellFolderPtr owner = item.OwnerFolder();
        if (!owner)
            return false;
        // Without an owner widget there is no list to open a folder in, so "open" on a folder goes
        // to the desktop's browser.
        bool ran = InvokeShellVerb(verb, owner, TIDArray { item.ItemId() }, nullptr);
        // A failed open is still answered here: the caller must not start it a second time.
        return ran || verb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0;
    }
};

} // namespace

// The caller has a menu to delete in every case; without a folder or items it is simply empty.
QMenu *CreateShellMenu(const ShellFolderPtr &folder, const TIDArray &ids, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    if (!folder || ids.empty())
        return menu;
    // Only the "open with" submenu needs a path, and it is built for a single item only.
    const std::vector<Target> targets = targetsOf(folder, ids, ids.size() == 1 ? Paths::Named : Paths::Unnamed);
    const bool one = targets.size() == 1;
    // Stays true only if every item is a Trash entry; one ordinary item among them brings the
    // ordinary menu.
    bool inTrash = true;
    for (const Target &t : targets)
        inTrash = inTrash && t.trashEntry;

    if (inTrash) {
        addVerb(menu, QStringLiteral("还原"), QStringLiteral("restore"), true, QStringLiteral("edit-undo"));
        addVerb(menu, QStringLiteral("彻底删除"), QStringLiteral("delete"), true, QStringLiteral("edit-delete"));
        menu->addSeparator();
        addVerb(
            menu, QStringLiteral("属性"), QStringLiteral("properties"), true, QStringLiteral("document-properties"));
        return menu;
    }

    QAction *open
        = addVerb(menu, QStringLiteral("打开"), QStringLiteral("open"), true, QStringLiteral("document-open"));
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold);
    // A volume of the computer folder: what the desktop lets one do with the device.
    const QStringList deviceVerbs = one ? folder->deviceVerbsOf(ids.front()) : QStringList();
    if (!deviceVerbs.isEmpty()) {
        menu->addSeparator();
        if (deviceVerbs.contains(QLatin1String("mount")))
            addVerb(menu, QStringLiteral("挂载"), QStringLiteral("mount"), true, QStringLiteral("drive-harddisk"));
        if (deviceVerbs.contains(QLatin1String("unmount")))
            addVerb(menu, QStringLiteral("卸载"), QStringLiteral("unmount"), true);
        if (deviceVerbs.contains(QLatin1String("eject")))
            addVerb(menu, QStringLiteral("弹出"), QStringLiteral("eject"), true, QStringLiteral("media-eject"));
    }
    if (one && isFileSystemFile(targets.front())) {
        QMenu *with = menu->addMenu(QStringLiteral("打开方式"));
        for (const Launcher::Application &app : Launcher::instance().applicationsFor(targets.front().path)) {
            QAction *action = with->addAction(QIcon::fromTheme(app.iconName), app.name);
            // Two strings instead of one: the verb and the program's id. ShowShellMenu tells the
            // two forms apart by the type of the data.
            action->setData(QStringList { QStringLiteral("openwith"), app.id });
        }
        // Separates the programs from the chooser entry, so it is left out when no program was
        // found.
        if (!with->isEmpty())
            with->addSeparator();
        addVerb(with, QStringLiteral("选择其他程序…"), QStringLiteral("openas"), true);
    }
    menu->addSeparator();
    // Here and for the commands below, one item lacking a needed bit greys the command for the
    // whole selection.
    addVerb(menu, QStringLiteral("剪切"), QStringLiteral("cut"), all(targets, SFGAO::CanMove | SFGAO::FileSystem),
        QStringLiteral("edit-cut"), QKeySequence(Qt::CTRL | Qt::Key_X));
    addVerb(menu, QStringLiteral("复制"), QStringLiteral("copy"), all(targets, SFGAO::CanCopy | SFGAO::FileSystem),
        QStringLiteral("edit-copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    // Paste is left out unless the selection is one real folder, and only then is the clipboard
    // read, to decide whether the command is enabled.
    if (one && all(targets, SFGAO::Folder | SFGAO::FileSystem))
        addVerb(menu, QStringLiteral("粘贴"), QStringLiteral("paste"), clipboardHasSomething(),
            QStringLiteral("edit-paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    menu->addSeparator();
    addVerb(menu, QStringLiteral("删除"), QStringLiteral("delete"), all(targets, SFGAO::CanDelete | SFGAO::FileSystem),
        QStringLiteral("edit-delete"), QKeySequence(Qt::Key_Delete));
    addVerb(menu, QStringLiteral("重命名"), QStringLiteral("rename"), one && all(targets, SFGAO::CanRename), QString(),
        QKeySequence(Qt::Key_F2));
    menu->addSeparator();
    addVerb(menu, QStringLiteral("属性"), QStringLiteral("properties"), all(targets, SFGAO::FileSystem),
        QStringLiteral("document-properties"), QKeySequence(Qt::ALT | Qt::Key_Return));
    return menu;
}

void ShowShellMenu(QWidget *control, const ShellFolderPtr &folder, const TIDArray &ids, const QPoint &pos)
{
    if (!folder || ids.empty())
        return;
    const QPoint global = control->mapToGlobal(pos);
    // Deleted on return, although it has a parent; otherwise each menu would stay until the
    // control goes. The chosen action belongs to it, so the menu must live until the action's data
    // is read.
    std::unique_ptr<QMenu> menu(CreateShellMenu(folder, ids, control));
    QAction *chosen = g_chooser ? g_chooser(*menu, global) : menu->exec(global);
    // The menu was dismissed: the hook hears nothing.
    if (!chosen)
        return;
    QString verb;
    QString argument;
    if (chosen->data().typeId() == QMetaType::QStringList) {
        QStringList data = chosen->data().toStringList();
        verb = data.value(0);
        argument = data.value(1);
    } else {
        verb = chosen->data().toString();
    }
    // The control may implement this interface as well. BeforeVerb can set handled, which skips
    // the built-in command and counts as success; AfterVerb is called either way.
    auto *hook = dynamic_cast<IShellVerbHook *>(control);
    bool handled = false;
    if (hook)
        hook->BeforeVerb(verb, handled);
    bool succeeded = handled || InvokeShellVerb(verb, folder, ids, control, argument);
    if (hook)
        hook->AfterVerb(verb, succeeded);
}

bool InvokeShellVerb(
    const QString &verb, const ShellFolderPtr &folder, const TIDArray &ids, QWidget *owner, const QString &argument)
{
    if (!folder || ids.empty())
        return false;
    // Verbs are compared in lower case, so "Open" and "open" are the same command.
    const QString v = verb.toLower();
    const bool clipboard = v == QLatin1String("cut") || v == QLatin1String("copy");
    // For cut and copy clipboardPathsOf makes the paths itself, so building them here would do the
    // work twice.
    const std::vector<Target> targets = targetsOf(folder, ids, clipboard ? Paths::Unnamed : Paths::Named);
    if (v == QLatin1String("open")) {
        // A folder chosen in a file list's own menu opens in that list: it is the
        // file manager. It shows one folder, the first; the files open as well.
        auto *list = qobject_cast<TShellListView *>(owner);
        const Target *inPlace = nullptr;
        bool ok = true;
        for (const Target &t : targets) {
            // Without a list as owner this test fails, and every folder goes to openTarget like
            // the files do.
            if (list && (t.attributes & SFGAO::Folder)) {
                if (!inPlace)
                    inPlace = &t;
                continue;
            }
            // openTarget stands before ok so that it is called even after a failure: if the first
            // of three files fails, the other two still open and the result is false.
            ok = openTarget(t, owner) && ok;
        }
        // The pointer leads into targets, which does not change after it is built, so the path
        // holds while the list moves to the new folder.
        if (inPlace) {
            QString error;
            if (!list->setRoot(inPlace->path, &error)) {
                UserPrompts::instance().error(error);
                ok = false;
            }
        }
        return ok;
    }
    if (v == QLatin1String("openas")) {
        if (targets.size() != 1 || !isFileSystemFile(targets.front()))
            return false;
        OpenWithDialog::showFor(targets.front().path, owner);
        return true;
    }
    // The argument is the program id that the submenu stored beside the verb.
    if (v == QLatin1String("openwith"))
        return targets.size() == 1
            && Launcher::instance().openWith(argument, targets.front().path) == Launcher::Result::Started;
    if (v == QLatin1String("properties")) {
        QStringList paths;
        // Items outside the file system are left out and the rest are shown; it fails only when
        // none remain. The menu is stricter and greys the command if any item is outside.
        for (const Target &t : targets)
            if (t.attributes & SFGAO::FileSystem)
                paths << t.path;
        if (paths.isEmpty())
            return false;
        PropertiesDialog::showFor(paths, owner);
        return true;
    }
    if (v == QLatin1String("restore") || v == QLatin1String("delete")) {
        // One item that cannot be deleted stops the whole delete before anything starts. Restore
        // has no such test.
        if (v == QLatin1String("delete") && !all(targets, SFGAO::CanDelete | SFGAO::FileSystem))
            return false;
        // Items shown in the Trash are erased by a delete; the list shows what is left afterwards.
        const bool trash = targets.front().trashEntry;
        const FileOperationKind kind
            = v == QLatin1String("restore") ? FileOperationKind::Restore : FileOperationKind::Delete;
        // The list may be gone by the time the operation ends, so the callback holds a QPointer
        // and tests it.
        QPointer<TShellListView> list = qobject_cast<TShellListView *>(owner);
        FileOperationThread::start(kind, pathsOf(targets), QString(), owner, [list, trash](bool) {
            if (list && trash)
                list->Reload();
        });
        return true;
    }
    if (v == QLatin1String("cut") || v == QLatin1String("copy")) {
        // The needed bits are joined into one mask: a cut asks for FileSystem and CanMove, a copy
        // for FileSystem and CanCopy, from every item.
        if (!all(targets, SFGAO::FileSystem | (v == QLatin1String("cut") ? SFGAO::CanMove : SFGAO::CanCopy)))
            return false;
        // A list marks what it cut as the clipboard takes it.
        QPointer<TShellListView> list = qobject_cast<TShellListView *>(owner);
        PutFilesOnClipboard(
            clipboardPathsOf(folder, ids), v == QLatin1String("cut"), [list](const ClipboardContents &contents) {
                if (list)
                    list->takeCutMarks(contents);
            });
        return true;
    }
    if (v == QLatin1String("paste")) {
        if (targets.size() != 1 || !all(targets, SFGAO::Folder | SFGAO::FileSystem))
            return false;
        PasteThread::startFor(targets.front().path);
        return true;
    }
    // Unknown verbs end here, and so do "rename", "mount", "unmount" and "eject": the menu offers
    // them, but a control's hook has to handle them in BeforeVerb.
    return false;
}

// An empty chooser brings the popup back.
void setShellMenuChooser(ShellMenuChooser chooser)
{
    g_chooser = std::move(chooser);
}

void InstallShellVerbs()
{
    // Static, because setInstance is given its address and the handler must outlast this call. A
    // handler that is already installed is kept, so calling this again changes nothing.
    static ShellVerbHandler handler;
    if (!ItemVerbHandler::instance())
        ItemVerbHandler::setInstance(&handler);
}
