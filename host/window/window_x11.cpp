/*
 * Turns Xlib's error callbacks into interrupt requests and waits for events on the X connection's
 * own descriptor. WatchX11 fills in the globals that the other functions read; until it has found
 * an X11 window, WaitEvent uses SDL's wait and X11WithoutWindowManager answers false. Once set,
 * g_lost is never cleared.
 */
#include "host/window/window_x11.h"

#include <SDL2/SDL_syswm.h>
#include <poll.h>

#include <atomic>

#include "host/interrupt.h"

#ifdef SDL_VIDEO_DRIVER_X11
#include <X11/Xlib.h>
#endif

namespace host {
namespace {

std::atomic<bool> g_lost{false};
int g_connection = -1;  // the X connection's file descriptor

#ifdef SDL_VIDEO_DRIVER_X11
Window g_window = 0;
Display* g_display = nullptr;

// A protocol error leaves the connection usable, so g_lost stays as it is.
int OnError(Display*, XErrorEvent*) {
  RequestInterrupt();
  return 0;
}

int OnConnectionLost(Display*) {
  g_lost = true;
  RequestInterrupt();
  return 0;
}

// Returning leaves the connection dead instead of ending the process.
void OnConnectionLostExit(Display*, void*) {}
#endif

}  // namespace

void WatchX11([[maybe_unused]] SDL_Window* window) {
#ifdef SDL_VIDEO_DRIVER_X11
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo fails unless the version is filled in first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  g_window = info.info.x11.window;
  g_display = info.info.x11.display;
  g_connection = ConnectionNumber(info.info.x11.display);
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnConnectionLost);
  XSetIOErrorExitHandler(info.info.x11.display, OnConnectionLostExit, nullptr);
  // SDL leaves these events off by default; without them X11WindowDestroyed would never see a
  // DestroyNotify.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}

bool X11ConnectionLost() {
  return g_lost;
}

bool X11WindowDestroyed([[maybe_unused]] const SDL_Event& event) {
#ifdef SDL_VIDEO_DRIVER_X11
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  return x.type == DestroyNotify && x.xdestroywindow.window == g_window;
#else
  return false;
#endif
}

bool X11WithoutWindowManager() {
#ifdef SDL_VIDEO_DRIVER_X11
  if (!g_display || g_lost) return false;
  // True asks for an existing atom only: None means that no client has ever named it, so no window
  // manager has set the property.
  const Atom check = XInternAtom(g_display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  // One 32-bit unit is enough to see whether the property is there; a missing one still returns
  // Success, but with type None.
  const int got = XGetWindowProperty(g_display, DefaultRootWindow(g_display), check, 0, 1, False,
                                     AnyPropertyType, &type, &format, &items, &left, &data);
  if (data) XFree(data);
  return got != Success || type == None || items == 0;
#else
  return false;
#endif
}

bool WaitEvent(SDL_Event& event, int timeout_ms) {
  if (g_connection < 0) return SDL_WaitEventTimeout(&event, timeout_ms) != 0;
  // Polling reads whatever the connection holds, so that nothing waits
  // unread in Xlib's queue while the wait below sleeps.
  if (SDL_PollEvent(&event)) return true;
  // The poll above may itself have found the connection lost.
  if (g_lost) return false;
  pollfd connection{g_connection, POLLIN, 0};
  ::poll(&connection, 1, timeout_ms);
  // The wait's result is not needed: after input, a signal or the timeout this looks once more, so
  // false can come before timeout_ms has passed.
  return SDL_PollEvent(&event) != 0;
}

}  // namespace host
