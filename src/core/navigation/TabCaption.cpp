/*
 * Fits a folder path into a given width by measuring ever shorter forms of it, and divides a
 * list's width among six tabs.
 */
#include "core/navigation/TabCaption.h"

#include "core/namespace/PathParts.h"

#include <QStringList>

namespace {

const QString Ellipsis = QStringLiteral("...");

} // namespace

QString MinimizeName(const QString &path, const QString &volumeRoot, int maxWidth, const TextWidthFn &width)
{
    // A remote place's address shortens as a path does, its "scheme://host" standing for the volume.
    const bool address = !path.startsWith(QLatin1Char('/')) && path.contains(QLatin1String("://"));
    if ((!path.startsWith(QLatin1Char('/')) && !address) || width(path) <= maxWidth)
        return path;

    // The volume part always ends in "/" here, so the rest is relative to it.
    QString volume = PathParts::withFinalSlash(volumeRoot);
    // The added slash lets a path that is the volume root itself match, as "/mnt/usb" does
    // "/mnt/usb/"; a volume that does not hold the path gives way to the path's own root.
    if (!(path + QLatin1Char('/')).startsWith(volume))
        volume = address ? path.left(path.indexOf(QLatin1Char('/'), path.indexOf(QLatin1String("://")) + 3) + 1)
                         : QStringLiteral("/");
    if (volume.isEmpty())
        return path;

    QStringList folders = path.mid(volume.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (folders.isEmpty())
        return path;
    const QString name = folders.takeLast();

    QString narrowest = path;
    int narrowestWidth = width(path);
    // "..." may be wider than the name it replaces, so the narrowest form is tracked apart from
    // the test for fit.
    auto tryForm = [&](const QString &form) {
        const int w = width(form);
        if (w < narrowestWidth) {
            narrowest = form;
            narrowestWidth = w;
        }
        return w <= maxWidth;
    };

    while (!folders.isEmpty()) {
        // With "/" as the volume, "/home/ann/src" gives "/.../ann/src", then "/.../src"; ".../src"
        // is tried after the loop.
        folders.removeFirst();
        QString form = volume + Ellipsis + QLatin1Char('/');
        for (const QString &folder : folders)
            form += folder + QLatin1Char('/');
        form += name;
        if (tryForm(form))
            return form;
    }
    tryForm(Ellipsis + QLatin1Char('/') + name);
    return narrowest;
}

int TabWidthForListWidth(int listWidth)
{
    if (listWidth <= 0)
        return 0;
    const int whole = listWidth / 6;
    const int rest = listWidth % 6;
    // A rest of 3 is the exact half: 9 gives 1 rest 3 and goes up to 2, while 15 gives 2 rest 3
    // and stays at 2.
    if (rest > 3 || (rest == 3 && whole % 2 == 1))
        return whole + 1;
    return whole;
}
