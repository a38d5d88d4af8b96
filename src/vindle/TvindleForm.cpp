/*
 * Sets the window title and leaves the form otherwise empty.
 */
#include "vindle/TvindleForm.h"

TvindleForm::TvindleForm(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("vindle"));
}
