/* The library's header before X11's: nothing it defines is defined again by X11. */
#include <huereg.h>

#include <X11/Xlib.h>
#include <X11/Xmd.h>
#include <X11/Xutil.h>

int x11AfterCompiles(void) {
    BOOL x11Truth = True;
    return x11Truth && GMEM_MOVEABLE != 0;
}
