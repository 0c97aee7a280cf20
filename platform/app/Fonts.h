#pragma once

// Fonts by name. The back end maps the design's names onto faces the machine
// has ("Tahoma", "MS Sans Serif"); which face a window wants is the window's
// choice. Defined in the back end's Fonts_<system>.cpp.

#include <string>

namespace app {

// Makes the design's font names resolve; TApplication does it once.
void InstallStandInFonts();

// Whether a face of this family is installed or added by us (not a
// substitute).
bool FontInstalled(const std::string& family);

// Whether the design's `family` is drawn in a stand-in of ours (another
// maker's face of the same metrics, or a substitute) rather than in the face
// the design was made with.
bool FontIsStandIn(const std::string& family);

}  // namespace app
