/*
 * Declares a QMainWindow subclass that has no parent unless given one.
 */
#pragma once

#include <QMainWindow>

// Tarnwick's main window.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
};
