/*
 * Fits each drive caption to the room its row has, by replacing the option's text once the base
 * class has filled it in. The base class's painting and shownText both pass through
 * initStyleOption, so shownText reports what the row paints.
 */
#include "vindle/DriveRowDelegate.h"

#include "core/system/ElideText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>

QString DriveRowDelegate::shownText(const QListWidget *list, int row) const
{
    QListWidgetItem *item = list->item(row);
    if (!item)
        return QString();
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.widget = list;
    option.font = list->font();
    option.rect = list->visualItemRect(item);
    option.decorationSize = list->iconSize();
    // The room for the text is measured from the rectangle, icon size and font set above, so they
    // must be in place before this call.
    initStyleOption(&option, list->indexFromItem(item));
    return option.text;
}

QSize DriveRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Only the height of the base hint counts in a view; without one its width stands too.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        size.setWidth(view->viewport()->width());
    return size;
}

void DriveRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QWidget *widget = option->widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // The margin is taken off both sides: a text rectangle 140 wide with a focus margin of 2
    // leaves 140 - 2 * 3 = 134.
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width() - 2 * margin;
    const QFontMetrics metrics(option->font);
    const QString where = index.data(WhereRole).toString();
    option->text = ElideText::keepingEnds(QString(), where.isEmpty() ? index.data(MountRole).toString() : where,
        QLatin1Char('(') + index.data(LabelRole).toString() + QLatin1Char(')'), room,
        [&metrics](const QString &t) { return metrics.horizontalAdvance(t); });
}
