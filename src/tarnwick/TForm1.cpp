/*
 * A bare main window that sets nothing but its title.
 */
#include "tarnwick/TForm1.h"

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tarnwick"));
}
