#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// One button of the quick-launch bar: the full path it opens and the index of
// its picture in the bar's icon list.
struct QuickLaunchItem
{
    QString caption; // a FileName path: its raw bytes are stored as the escapes that stand for them
    int imageIndex = -1; // -1: no picture

    friend bool operator==(const QuickLaunchItem &, const QuickLaunchItem &) = default;
};

// The quick-launch bar's content and its two files: bgroup.Dat (the buttons in
// bar order) and ilist.Dat (the pictures in index order, PNG each). The icon
// list only grows, so the image index of every remaining button stays valid
// when a button is removed. Files are versioned and checksummed; a damaged file
// is refused as a whole rather than read in part, and set aside under a new name
// so that the bar saved later never takes its place.
class QuickLaunchStore
{
public:
    static constexpr quint32 FormatVersion = 1;
    static inline const QString ButtonsFileName = QStringLiteral("bgroup.Dat");
    static inline const QString IconsFileName = QStringLiteral("ilist.Dat");

    enum class FileState { Missing, Loaded, Damaged };
    struct FileReport
    {
        FileState state = FileState::Missing;
        QString path;
        QString reason; // why a Damaged file was refused
        QString asidePath; // where a Damaged file was moved; empty when it could not be
        QString asideError; // why it could not be moved
    };
    struct LoadReport
    {
        FileReport icons;
        FileReport buttons;
    };
    struct SaveReport
    {
        bool ok = true;
        QString path; // the first file that could not be written
        QString reason;
        bool skipped = false; // nothing written: a damaged file could not be set aside
    };

    const std::vector<QuickLaunchItem> &items() const { return m_items; }
    const std::vector<QByteArray> &icons() const { return m_icons; }
    int count() const { return int(m_items.size()); }

    // Adds the picture (PNG; empty for none) at the end of the icon list and a
    // button for it at the end of the bar. Returns the new button's index.
    int append(const QString &caption, const QByteArray &png);
    // The button goes; its picture stays in the icon list.
    bool removeAt(int index);
    void clear();

    // Replaces the content from the two files in folder. A missing or damaged
    // ilist.Dat leaves no pictures; a missing or damaged bgroup.Dat leaves no
    // buttons. A damaged file is renamed aside (PrivateFile::trySetAside); one
    // that cannot be renamed keeps trySave from writing anything, so it is never
    // overwritten. Buttons whose index names no stored picture lose their
    // picture, so a later drop cannot lend them its icon.
    LoadReport tryLoad(const QString &folder);
    // Writes ilist.Dat, then bgroup.Dat, each replaced atomically, mode 0600.
    SaveReport trySave(const QString &folder) const;

    // The file forms, exposed for tests of damaged files.
    static QByteArray encodeButtons(const std::vector<QuickLaunchItem> &items);
    static QByteArray encodeIcons(const std::vector<QByteArray> &icons);
    static bool tryDecodeButtons(const QByteArray &data, std::vector<QuickLaunchItem> &items, QString &reason);
    static bool tryDecodeIcons(const QByteArray &data, std::vector<QByteArray> &icons, QString &reason);

private:
    std::vector<QuickLaunchItem> m_items;
    std::vector<QByteArray> m_icons;
    bool m_saveBlocked = false;
};
