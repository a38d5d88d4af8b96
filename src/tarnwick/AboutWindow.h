#pragma once

#include <QDialog>

// The About window (design TForm4, object "Form4"): the logo, the program's name
// and version. Shown modally, always in the middle of the screen. Its controls are
// made once and never touched again, so none is kept: each carries its design name
// as object name (Image1 the logo, Bevel1 its frame, Label1 the name, Label2 the
// version, Bevel2 the rule, Button1 确定).
class AboutWindow : public QDialog
{
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void dismiss(); // Button1Click
};
