#pragma once

#include "widgets/ItemPanelAccessible.h"

class TButtonGroup;

// The quick-launch bar as a screen reader reads it: a tool bar whose children are its
// buttons, each named by its file or folder, described by the full path, opened by
// its press action and removed by its remove action (after the same question as Delete).
class TButtonGroupAccessible final : public ItemPanelAccessible
{
public:
    explicit TButtonGroupAccessible(TButtonGroup *bar);

    static QString removeAction();

    QString text(QAccessible::Text t) const override;

    int itemCount() const override;
    QAccessible::Role itemRole(int item) const override;
    QString itemText(int item, QAccessible::Text text) const override;
    QRect itemRect(int item) const override;
    QAccessible::State itemState(int item) const override;
    QStringList itemActions(int item) const override;
    QString itemActionName(const QString &action) const override;
    void doItemAction(int item, const QString &action) override;
    QStringList itemKeyBindings(int item, const QString &action) const override;
    int currentItem() const override;
    QWidget *viewport() const override;

private:
    TButtonGroup *bar() const;
};
