#include "platform/backend/sdl/window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(PINPICK_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace backend {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(PINPICK_X11)
namespace {

bool g_x_error = false;
int NoteXError(Display*, XErrorEvent*) {
  g_x_error = true;
  return 0;
}

// The window that `holder`'s _NET_SUPPORTING_WM_CHECK names, or None.
Window CheckWindow(Display* d, Window holder, Atom check) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = None;
  if (XGetWindowProperty(d, holder, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data)
    named = *reinterpret_cast<Window*>(data);
  if (data) XFree(data);
  return named;
}

}  // namespace

bool FullscreenIsHonoured(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* d = info.info.x11.display;
  // A running window manager of today's kind names a window of its own on the root window, and
  // that window names itself: a name left behind by one that has gone names nothing.
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  XSync(d, False);
  g_x_error = false;
  auto* before = XSetErrorHandler(NoteXError);
  const Window wm = CheckWindow(d, DefaultRootWindow(d), check);
  const bool runs = wm != None && CheckWindow(d, wm, check) == wm;
  XSync(d, False);
  XSetErrorHandler(before);
  return runs && !g_x_error;
}

#else

bool FullscreenIsHonoured(SDL_Window*) {
  return true;
}

#endif

}  // namespace backend
