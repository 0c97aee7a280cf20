#pragma once

#include <QFont>

// Makes the window's design fonts available: Tahoma from Wine's free
// metric-compatible copy, and "MS Sans Serif" mapped onto it, since Wine's
// MS Sans Serif is bitmap-only and will not scale. Bold Tahoma is drawn in a
// heavier free face (see DesignFont).
void InstallStandInFonts();

// A font as the window design stores it: a negative height is the character
// height in pixels.
QFont DesignFont(const char* family, int height, bool bold = false, bool italic = false);
