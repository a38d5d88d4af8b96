#pragma once

#include <QLocale>

// The locale for numbers and dates the user reads: the system's, except that
// the neutral C locale (no choice made) reads as Simplified Chinese, the
// language of every text of the programs.
QLocale uiLocale();
