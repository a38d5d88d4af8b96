#pragma once

#include "widgets/ItemPanelAccessible.h"

class CategoryButtons;

// A panel of category buttons as a screen reader reads it: a group named by its
// category, whose first child is the category's caption (expanded or collapsed,
// toggled by its action) and whose other children are the buttons, each with its
// caption as name, its target as description and a press action.
class CategoryButtonsAccessible final : public ItemPanelAccessible
{
public:
    explicit CategoryButtonsAccessible(CategoryButtons *panel);

    QString text(QAccessible::Text t) const override;

    int itemCount() const override;
    QAccessible::Role itemRole(int item) const override;
    QString itemText(int item, QAccessible::Text text) const override;
    QRect itemRect(int item) const override;
    QAccessible::State itemState(int item) const override;
    QStringList itemActions(int item) const override;
    void doItemAction(int item, const QString &action) override;
    QStringList itemKeyBindings(int item, const QString &action) const override;
    int currentItem() const override;
    QWidget *viewport() const override;

private:
    CategoryButtons *panel() const;
};
