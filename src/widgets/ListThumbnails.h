#pragma once

#include "widgets/ThumbnailProvider.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <vector>

class QListView;
class QTimer;
class TShellListView;

// The thumbnails a file list shows in its icon views in place of its files' type icons:
// which rows are on screen (and the next screenful either way), what is asked of the
// provider for them, and the pictures that came back. Painting only looks a picture up;
// a row without one asks for the rows on screen again, once per turn of the event loop.
// Another folder drops every picture and every answer still to come.
class ListThumbnails final : public QObject
{
    Q_OBJECT
public:
    ListThumbnails(TShellListView *list, QListView *view);

    void setProvider(ThumbnailProvider *provider);
    ThumbnailProvider *provider() const { return m_provider; }
    // On in the large- and small-icon views of a list with a provider.
    bool active() const;

    // The row's thumbnail, or a null pixmap (for now, or for good); asks soon for the rows
    // on screen when the row has none yet. For the window's thread, cheap enough to paint with.
    QPixmap pixmapFor(int row);

    // Another folder is shown: every picture and every answer still to come goes.
    void folderChanged();
    // The rows on screen may be others now (scrolled, resized, rows came, another style).
    void schedule();

    // What is kept now, for the tests: pictures and files known to have none.
    int keptCount() const { return int(m_kept.size()); }
    // The files asked for last, most wanted first.
    const std::vector<QString> &wanted() const { return m_wanted; }

private:
    struct Kept
    {
        QPixmap pixmap; // null: the file has none
        qint64 modifiedMs = 0; // of the file when it was asked for
        qint64 size = -1;
        quint64 used = 0;
    };
    void ask();
    void take(quint64 wish, const QString &path, const QImage &image);
    std::vector<int> rowsOnScreen() const;
    bool current(const Kept &kept, int row) const;
    void trim();

    TShellListView *m_list;
    QListView *m_view;
    QPointer<ThumbnailProvider> m_provider;
    QTimer *m_askTimer;
    quint64 m_wish = 1;
    quint64 m_uses = 0;
    QHash<QString, Kept> m_kept;
    QHash<QString, std::pair<int, Kept>> m_asked; // row and stamp of each file asked for
    std::vector<QString> m_wanted;
    QSize m_box;
};
