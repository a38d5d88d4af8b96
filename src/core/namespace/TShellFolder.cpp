/*
 * Wraps one entry of the namespace as an item that holds its list relative to its parent and its
 * full list from the desktop. Names, attributes and icons are not stored: each call forwards the
 * relative list to the owner's folder, or the full list to the desktop folder. Root items, made
 * from a text or a full list, hang under one desktop item that lives as long as the process.
 * Column texts are the exception: LoadColumnDetails must fill them before tryColumnText can read
 * them, and a rename drops them together with both old lists.
 */
#include "core/namespace/TShellFolder.h"

#include "core/namespace/NameDisplay.h"
#include "core/system/Launcher.h"
#include "core/system/RemotePlaces.h"

#include <algorithm>
#include <cstring>

namespace {

// Binding a child's own folder, as the item layer needs it.
ShellFolderPtr BindChildFolder(const ShellFolderPtr &folder, PCItemIdList list)
{
    return folder ? folder->BindToObject(list) : nullptr;
}

// Paired by position with kRootFolderCsidl below, so both arrays must keep the same order and
// length. For example "rfMyComputer" at index 1 gives 17 and "rfFonts" at index 12 gives 20.
const char *const kRootFolderNames[] = {
    "rfDesktop",
    "rfMyComputer",
    "rfNetwork",
    "rfRecycleBin",
    "rfAppData",
    "rfCommonDesktopDirectory",
    "rfCommonPrograms",
    "rfCommonStartMenu",
    "rfCommonStartup",
    "rfControlPanel",
    "rfDesktopDirectory",
    "rfFavorites",
    "rfFonts",
    "rfInternet",
    "rfPersonal",
    "rfPrinters",
    "rfPrintHood",
    "rfPrograms",
    "rfRecent",
    "rfSendTo",
    "rfStartMenu",
    "rfStartup",
    "rfTemplates",
};
const int kRootFolderCsidl[] = { 0, 17, 18, 10, 26, 25, 23, 22, 24, 3, 16, 6, 20, 1, 5, 4, 27, 2, 8, 9, 11, 7, 21 };

// Borrowed, never deleted here, and null until a handler is installed, so each use tests it first.
ItemVerbHandler *g_verbHandler = nullptr;
// True only while DesktopItem builds its item. It keeps init from calling DesktopItem again inside
// that function's own static initialisation, which C++ does not allow.
bool g_makingDesktop = false;

} // namespace

TShellFolder::TShellFolder(TShellFolder *parent, PCItemIdList itemId, ShellFolderPtr folder)
    : TShellFolder(parent, DuplicateIdList(itemId), std::move(folder))
{
}

TShellFolder::TShellFolder(TShellFolder *parent, IdListPtr itemId, ShellFolderPtr folder)
    : m_itemId(itemId.release())
{
    init(parent, std::move(folder));
}

// The list must already stand in the memory right behind the object, as withList puts it there;
// init reads it at once.
TShellFolder::TShellFolder(ListInBlock, TShellFolder *parent, ShellFolderPtr folder)
    : m_itemId(listInBlock())
{
    init(parent, std::move(folder));
}

std::unique_ptr<TShellFolder> TShellFolder::withList(TShellFolder *parent, PCItemIdList itemId, ShellFolderPtr folder)
{
    // The block holds the object and then the list, where listInBlock looks for it. A list of 20
    // bytes takes sizeof(TShellFolder) + 20; an empty one still takes 2, for its zero terminator.
    const std::size_t size = IdListSize(itemId);
    void *block = ::operator new(sizeof(TShellFolder) + std::max<std::size_t>(size, 2));
    auto *list = reinterpret_cast<std::uint8_t *>(static_cast<TShellFolder *>(block) + 1);
    if (size)
        std::memcpy(list, itemId, size);
    else
        list[0] = list[1] = 0;
    // The global placement form is named outright because the class's own operator new hides it.
    return std::unique_ptr<TShellFolder>(::new (block) TShellFolder(ListInBlock {}, parent, std::move(folder)));
}

void *TShellFolder::operator new(std::size_t size)
{
    return ::operator new(size);
}

// Takes no size on purpose: a block from withList is larger than the object, so a size worked out
// from the type would be wrong.
void TShellFolder::operator delete(void *block)
{
    ::operator delete(block);
}

void TShellFolder::init(TShellFolder *parent, ShellFolderPtr folder)
{
    // The parent is borrowed and must outlive this item, since FullId and OwnerFolder go through
    // it later.
    m_parent = parent;
    if (folder)
        extra().shellFolder = std::move(folder);
    // Items of the desktop and root items know their full list at once: threads reading
    // a folder ask its root item while the window does. A row makes its own when asked.
    if (!parent)
        m_fullId = JoinIdLists(DesktopIdList().get(), m_itemId).release();
    else if (!parent->m_parent)
        m_fullId = JoinIdLists(parent->FullId(), m_itemId).release();
    // The desktop item alone keeps a null parent, which is how the test above recognises its
    // direct children.
    if (!m_parent && !g_makingDesktop)
        m_parent = DesktopItem();
}

void TShellFolder::releaseList()
{
    // A list inside the item's block goes with the block and must not be freed by itself. After a
    // rename the item owns a separate list, and the old bytes stay unused behind the object.
    if (m_itemId != listInBlock())
        ReleaseIdList(m_itemId);
    m_itemId = nullptr;
}

TShellFolder::~TShellFolder()
{
    releaseList();
    ReleaseIdList(m_fullId.load());
}

PCItemIdList TShellFolder::FullId() const
{
    // Acquire pairs with the exchange below, so a thread that sees the pointer also sees the
    // finished list. The list returned stays the item's and is valid until a rename or the item's
    // end.
    PItemIdList id = m_fullId.load(std::memory_order_acquire);
    if (id)
        return id;
    IdListPtr made = JoinIdLists(m_parent->FullId(), m_itemId);
    // When another thread was faster, the exchange fails and puts that thread's list into id; the
    // one made here is then freed by its IdListPtr.
    if (m_fullId.compare_exchange_strong(id, made.get(), std::memory_order_acq_rel))
        return made.release();
    return id; // another thread made it first
}

TShellFolder::Extra &TShellFolder::extra()
{
    // Made with no lock or atomic step, unlike the full list, so two threads must not be the first
    // to need it at once.
    if (!m_extra)
        m_extra = std::make_unique<Extra>();
    return *m_extra;
}

const ShellFolderPtr &TShellFolder::ShellFolder() const
{
    static const ShellFolderPtr none;
    return m_extra ? m_extra->shellFolder : none;
}

const QStringList &TShellFolder::Details() const
{
    static const QStringList none;
    return m_extra ? m_extra->details : none;
}

void TShellFolder::forgetColumnDetails()
{
    if (m_extra)
        m_extra->details.clear();
}

void TShellFolder::setDetailsStamp(quint32 stamp)
{
    // An item without Extra reads as stamp 0, so setting 0 on it allocates nothing.
    if (stamp != detailsStamp())
        extra().detailsStamp = stamp;
}

bool TShellFolder::isDesktop() const
{
    // A root item made for the desktop has an empty list too, under the desktop item whose full
    // list is empty; it counts as the desktop as well.
    return IdItemSize(m_itemId) == 0 && (!m_parent || m_parent == this || IdItemSize(m_parent->FullId()) == 0);
}

TShellFolder *DesktopItem()
{
    // Made on first use and kept for the life of the process: every root item points to it.
    static TShellFolder *desktop = [] {
        g_makingDesktop = true;
        auto *item = new TShellFolder(nullptr, DesktopIdList(), DesktopFolderIntf());
        g_makingDesktop = false;
        return item;
    }();
    return desktop;
}

ShellFolderPtr TShellFolder::OwnerFolder() const
{
    // The relative list only makes sense to the folder it was made in. Children of the desktop,
    // and items whose parent has no folder of its own, are answered by the desktop folder.
    if (m_parent && m_parent != this && m_parent->ShellFolder())
        return m_parent->ShellFolder();
    return DesktopFolderIntf();
}

ShellFolderPtr TShellFolder::DetailsSource()
{
    const ShellFolderPtr &folder = ShellFolder();
    return folder && folder->supportsDetails() ? folder : nullptr;
}

ShellFolderPtr TShellFolder::ShellFolder2()
{
    return DetailsSource();
}

QString TShellFolder::ShownName() const
{
    // The desktop item itself has no owner to ask.
    if (m_parent == this || (!m_parent && IdItemSize(m_itemId) == 0))
        return DesktopFolderIntf()->GetDisplayNameOf(m_itemId, SHGDN::InFolder);
    return OwnerFolder()->GetDisplayNameOf(m_itemId, SHGDN::InFolder);
}

QString TShellFolder::ParsingName() const
{
    // Asked with the full list, so the answer does not depend on the parent having its folder
    // bound.
    return DesktopFolderIntf()->GetDisplayNameOf(FullId(), SHGDN::ForParsing);
}

bool TShellFolder::IsFolderItem() const
{
    if (isDesktop())
        return true;
    return OwnerFolder()->GetAttributesOf(m_itemId, SFGAO::Folder) & SFGAO::Folder;
}

TShellFolder::Abilities TShellFolder::ItemAbilities() const
{
    if (isDesktop())
        return 0;
    // One call fetches the whole set, then each bit moves to its place in Ability: Rename is the
    // fifth value, so CanRename becomes 1 << 4 = 16.
    quint32 a = OwnerFolder()->GetAttributesOf(m_itemId,
        SFGAO::CanCopy | SFGAO::CanMove | SFGAO::CanLink | SFGAO::CanRename | SFGAO::CanDelete | SFGAO::HasPropSheet
            | SFGAO::DropTarget);
    Abilities r = 0;
    auto set = [&](quint32 bit, Ability ability) {
        if (a & bit)
            r |= 1u << unsigned(ability);
    };
    set(SFGAO::CanCopy, Ability::Copy);
    set(SFGAO::CanDelete, Ability::Delete);
    set(SFGAO::CanLink, Ability::Link);
    set(SFGAO::CanMove, Ability::Move);
    set(SFGAO::CanRename, Ability::Rename);
    set(SFGAO::DropTarget, Ability::DropTarget);
    set(SFGAO::HasPropSheet, Ability::PropertySheet);
    return r;
}

TShellFolder::Traits TShellFolder::ItemTraits() const
{
    ShellFolderPtr owner = OwnerFolder();
    quint32 display = 0, other = 0;
    if (!isDesktop()) {
        display = owner->GetAttributesOf(m_itemId, SFGAO::Link | SFGAO::Share | SFGAO::ReadOnly | SFGAO::Hidden);
        // A zero mask means no filter in the desktop and computer folders, so all attributes they
        // know come back.
        other = owner->GetAttributesOf(m_itemId, 0);
    }
    Traits r = 0;
    auto set = [&](quint32 source, quint32 bit, Trait trait) {
        if (source & bit)
            r |= 1u << unsigned(trait);
    };
    set(display, SFGAO::Hidden, Trait::Ghosted);
    set(display, SFGAO::Link, Trait::Link);
    set(display, SFGAO::ReadOnly, Trait::ReadOnly);
    set(display, SFGAO::Share, Trait::Shared);
    set(other, SFGAO::FileSystem, Trait::FileSystem);
    set(other, SFGAO::FileSysAncestor, Trait::FileSystemAncestor);
    set(other, SFGAO::Removable, Trait::Removable);
    set(other, SFGAO::Validate, Trait::Validate);
    return r;
}

int TShellFolder::IconIndex(bool large) const
{
    Q_UNUSED(large); // one theme icon serves every size
    // An item with an empty list has nothing its owner could look up, so the desktop is asked with
    // the full list.
    if (IdItemSize(m_itemId) == 0)
        return SystemImageList::indexOf(DesktopFolderIntf()->iconNameOf(FullId(), false));
    return SystemImageList::indexOf(OwnerFolder()->iconNameOf(m_itemId, false));
}

void TShellFolder::LoadColumnDetails(TShellFolder *container, int count)
{
    // Texts already loaded for enough columns are kept; forgetColumnDetails must run first to have
    // them read anew.
    if (Details().size() >= count)
        return;
    ShellFolderPtr source = container ? container->ShellFolder2() : nullptr;
    if (!source) {
        forgetColumnDetails();
        return;
    }
    QStringList &details = extra().details;
    details.clear();
    // Column 0, the name, is not stored: count 3 loads columns 1 to 3 into places 0 to 2. A column
    // that fails still gets an empty text, or the later ones would move forward.
    for (int n = 1; n <= count; ++n) {
        QString text;
        if (!source->GetDetailsOf(m_itemId, n, text))
            text.clear();
        details << text;
    }
}

bool TShellFolder::tryColumnText(int n, QString &text, QString *error) const
{
    const QStringList &details = Details();
    if (details.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: Missing call to LoadColumnDetails").arg(ShownName());
        return false;
    }
    // A column out of range is no error: with three texts loaded, n = 2 reads place 1, while n = 4
    // gives an empty text and true.
    text = n >= 1 && n <= details.size() ? details[n - 1] : QString();
    return true;
}

bool TShellFolder::RenameTo(const QString &newName, QString *error)
{
    if (!hasAbility(Ability::Rename))
        return false;
    QString reason;
    // The item keeps its old list until the folder has accepted the new name, so a refusal leaves
    // it unchanged.
    IdListPtr renamed = OwnerFolder()->SetNameOf(m_itemId, newName, &reason);
    if (!renamed) {
        if (error) {
            *error = QStringLiteral("无法重命名为“%1”。").arg(NameDisplay::shown(newName));
            if (!reason.isEmpty())
                *error += QStringLiteral("\n") + reason;
        }
        return false;
    }
    releaseList();
    m_itemId = renamed.release();
    // Joined after m_itemId holds the new list. Pointers taken earlier from ItemId or FullId are
    // dead once the swap below is done.
    IdListPtr fullId = m_parent ? JoinIdLists(m_parent->FullId(), m_itemId) : DuplicateIdList(m_itemId);
    ReleaseIdList(m_fullId.exchange(fullId.release()));
    forgetColumnDetails();
    return true;
}

bool TShellFolder::OpenDefault() const
{
    if (g_verbHandler && g_verbHandler->invoke(*this, QStringLiteral("open")))
        return true;
    return Launcher::instance().openFile(ParsingName()) == Launcher::Result::Started;
}

bool TShellFolder::InvokeVerb(const QString &verb) const
{
    return g_verbHandler && g_verbHandler->invoke(*this, verb);
}

void ItemVerbHandler::setInstance(ItemVerbHandler *handler)
{
    g_verbHandler = handler;
}

ItemVerbHandler *ItemVerbHandler::instance()
{
    return g_verbHandler;
}

int SpecialFolderCsidl(const QString &rootText)
{
    for (std::size_t i = 0; i < std::size(kRootFolderNames); ++i)
        if (rootText.compare(QLatin1String(kRootFolderNames[i]), Qt::CaseInsensitive) == 0)
            return kRootFolderCsidl[i];
    return -1;
}

TShellFolder *ItemForFullId(PCItemIdList fullId)
{
    ShellFolderPtr folder = BindChildFolder(DesktopFolderIntf(), fullId);
    // An item that cannot be bound, such as a file, still gets a folder: the desktop's. The list
    // is copied, and the caller owns the new item.
    if (!folder)
        folder = DesktopFolderIntf();
    return new TShellFolder(DesktopItem(), fullId, folder);
}

TShellFolder *MakeRootItem(const QString &rootText, QString *error)
{
    IdListPtr list;
    int csidl = SpecialFolderCsidl(rootText);
    // A known special name is never tried as a path, even when it leads to no folder here; an
    // empty text leaves the list null and ends in the error below.
    if (csidl >= 0) {
        list = SHGetSpecialFolderLocation(csidl);
    } else if (!rootText.isEmpty()) {
        list = DesktopFolderIntf()->ParseDisplayName(rootText);
    }
    // A file is no folder to show: refusing it here keeps the list where it was.
    ShellFolderPtr folder = list ? BindChildFolder(DesktopFolderIntf(), list.get()) : nullptr;
    if (!folder) {
        if (error) {
            // A remote place's folder by its address, as the bar shows it.
            const QString address = RemotePlaces::addressOf(rootText, RemotePlaces::places());
            *error = QStringLiteral("无法转到“%1”：没有这个文件夹。")
                         .arg(address.isEmpty() ? NameDisplay::shown(rootText) : address);
        }
        return nullptr;
    }
    return new TShellFolder(DesktopItem(), std::move(list), folder);
}
