// The window's connection to the X server. Left to Xlib, an error the
// server reports or the connection lost (the server gone) end the process
// with an exit code of its own in the middle of an SDL call. Here both end the run as
// closing the window does: an interrupt, so the session ends with "^C" and
// kBreak and finishes its recordings; a lost connection is not touched again.
// The window destroyed by another client (xdotool windowclose) is closed.
#pragma once

#include <SDL2/SDL.h>

namespace host {

// Installs the handlers where `window` is on X11; elsewhere does nothing.
void WatchX11(SDL_Window* window);
// The connection to the X server is gone: no SDL call may be made that
// would use it.
bool X11ConnectionLost();
// `event` says that the window was destroyed by another client.
bool X11WindowDestroyed(const SDL_Event& event);
// SDL_WaitEventTimeout, but on X11 waiting on the connection itself: SDL's
// own wait wakes itself through a second connection, which would end the
// process (Xlib's exit) if written to after the server went away.
bool WaitEvent(SDL_Event& event, int timeout_ms);
// The window is on X11 and no window manager runs there (none has set the
// root window's _NET_SUPPORTING_WM_CHECK), so that nobody makes a window
// full screen when asked: the window must cover the screen itself.
bool X11WithoutWindowManager();

}  // namespace host
