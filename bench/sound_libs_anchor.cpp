// Linked into the bare window only to make it load SDL and libsndfile, as the
// program does, without calling them.
#include <SDL2/SDL.h>
#include <sndfile.h>

extern const void* const volatile kSoundLibAnchors[];
const void* const volatile kSoundLibAnchors[] = {reinterpret_cast<const void*>(&SDL_GetVersion),
                                                 reinterpret_cast<const void*>(&sf_version_string)};
