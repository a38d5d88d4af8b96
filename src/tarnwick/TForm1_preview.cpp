/*
 * Ties a preview window to the list: the button toggles it, and item clicks load into it only
 * while it is visible.
 */
#include "tarnwick/TForm1.h"

#include "tarnwick/TForm2.h"
#include "widgets/TShellListView.h"

#include <QToolButton>

// Call once: a second call connects again, and one button click would then show and close the
// preview.
void TForm1::setPreviewForm(TForm2 *form)
{
    Form2 = form;
    connect(ToolButton9, &QToolButton::clicked, this, &TForm1::ToolButton9Click);
    connect(ShellListView1, &TShellListView::itemClicked, this, &TForm1::ShellListView1Click);
}

void TForm1::ToolButton9Click()
{
    if (!Form2)
        return;
    if (Form2->isVisible()) {
        Form2->close();
        return;
    }
    Form2->show();
    // Clicks made while the preview was hidden loaded nothing, so the current selection is loaded
    // here.
    Form2->LoadShellItem(ShellListView1->SelectedShellItem());
}

void TForm1::ShellListView1Click()
{
    TShellFolder *item = ShellListView1->SelectedShellItem();
    if (!item || !Form2 || !Form2->isVisible())
        return;
    Form2->LoadShellItem(item);
}

void TForm1::closePreview()
{
    if (Form2 && Form2->isVisible())
        Form2->close();
}
