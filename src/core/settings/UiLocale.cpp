/*
 * Asks for the system locale afresh on every call, keeping nothing in between.
 */
#include "core/settings/UiLocale.h"

QLocale uiLocale()
{
    QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    return system;
}
