/*
 * Builds the message that lists indexed paths a command refused to act on, cut to the first ten
 * with the remainder counted.
 */
#include "core/system/IndexedPathCheck.h"

#include "core/namespace/NameDisplay.h"
#include "core/system/ElideText.h"

QString IndexedPathCheck::refusedText(const QStringList &refused, const QString &verb)
{
    constexpr int kShown = 10;
    QStringList lines;
    for (const QString &path : refused.mid(0, kShown))
        lines << ElideText::capped(NameDisplay::shown(path));
    // The verb and the paths go in through one arg() call, so a "%2" inside a file name is not
    // replaced.
    QString text
        = QStringLiteral("以下 %1 项没有%2：索引中的路径经过符号链接或进入另一个卷，所指的已不是建立索引时的文件。\n%3")
              .arg(refused.size())
              .arg(verb, lines.join(QLatin1Char('\n')));
    if (refused.size() > kShown)
        text += QStringLiteral("\n…以及另外 %1 项").arg(refused.size() - kShown);
    return text;
}
