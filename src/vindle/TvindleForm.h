/*
 * Declares a bare main window whose constructor is its only addition.
 */
#pragma once

#include <QMainWindow>

// vindle's one window.
class TvindleForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TvindleForm(QWidget *parent = nullptr);
};
