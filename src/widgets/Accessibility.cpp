#include "widgets/Accessibility.h"

#include "widgets/Announcer.h"
#include "widgets/CategoryButtons.h"
#include "widgets/CategoryButtonsAccessible.h"
#include "widgets/FileListAccessible.h"
#include "widgets/LineEditAccessible.h"
#include "widgets/PathSegment.h"
#include "widgets/TButtonGroup.h"
#include "widgets/TButtonGroupAccessible.h"
#include "widgets/TShellListView.h"
#include "widgets/TStatusBar.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QLineEdit>

namespace {

QAccessibleInterface *interfaceFor(const QString &className, QObject *object)
{
    // The programs' windows that are plain widgets (tool windows): a window, as the main
    // window and the dialogs are, not a pane.
    if (className == QLatin1String("PreviewWindow") || className == QLatin1String("FileListExportWindow")) {
        if (auto *window = qobject_cast<QWidget *>(object); window && window->isWindow())
            return new QAccessibleWidget(window, QAccessible::Window);
    }
    if (className == QLatin1String("QLineEdit") && LineEditAccessible::standsFor(object))
        return new LineEditAccessible(static_cast<QLineEdit *>(object));
    if (auto *announcer = qobject_cast<Announcer *>(object))
        return new AnnouncerAccessible(announcer);
    if (auto *bar = qobject_cast<TStatusBar *>(object))
        return new QAccessibleWidget(bar, QAccessible::StatusBar);
    if (auto *panel = qobject_cast<CategoryButtons *>(object))
        return new CategoryButtonsAccessible(panel);
    if (auto *bar = qobject_cast<TButtonGroup *>(object))
        return new TButtonGroupAccessible(bar);
    if (auto *segment = qobject_cast<PathSegment *>(object))
        return new PathSegmentAccessible(segment);
    // The file list's two views (made in its constructor, so asked for by their parent).
    if (auto *view = qobject_cast<QAbstractItemView *>(object))
        if (auto *list = qobject_cast<TShellListView *>(view->parentWidget()))
            return new FileListAccessible(view, list);
    return nullptr;
}

} // namespace

namespace Accessibility {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(interfaceFor);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace Accessibility
