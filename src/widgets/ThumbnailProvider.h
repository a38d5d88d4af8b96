#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <vector>

// Makes the thumbnails a file list shows in place of its rows' type icons, on workers: the
// list says which files it wants, the most wanted first, and gets each picture back on its
// own thread. A newer wish replaces the one before: what is no longer wanted is dropped, or
// stopped if it is being made. The implementation (and the decoders it needs) lives above
// the widgets; a list without a provider shows type icons.
class ThumbnailProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a file of this name can have a thumbnail (its type, told by its name). Cheap,
    // and safe on any thread.
    virtual bool handles(const QString &fileName) const = 0;

    // The files wanted now, most wanted first, each drawn within box (device pixels). The
    // number of the wish comes back with each picture, so a list can drop the answers to
    // a wish it has replaced (another folder).
    virtual void want(quint64 wish, const std::vector<QString> &paths, QSize box) = 0;

signals:
    // A picture of the file fitted into the box asked for; null when the file has none (not
    // a picture after all, broken, gone). On the thread the provider lives on.
    void ready(quint64 wish, const QString &path, const QImage &image);
};
