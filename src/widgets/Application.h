#pragma once

#include <QApplication>
#include <QString>

// What both programs set up before their first window: names, the Chinese
// translations of Qt's own dialogs, a CJK-capable font, an icon theme and the
// dialog implementation of the user questions.
namespace Application {

void setUp(const QString &name);

// The desktop's CJK sans font at the window size of the original design.
QFont windowFont();

// SIGTERM, SIGINT and SIGHUP close the window normally, so its close sequence runs.
void closeOnTermination(QWidget *window);
QFont fixedFont();

} // namespace Application
