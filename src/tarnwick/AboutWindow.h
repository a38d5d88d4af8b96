#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The About window: the logo, the program's name and version. Shown modally,
// always in the middle of the screen.
class AboutWindow : public QDialog
{
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *parent = nullptr);

    QLabel *Image1 = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QFrame *Bevel2 = nullptr;
    QPushButton *Button1 = nullptr;

public slots:
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;
};
