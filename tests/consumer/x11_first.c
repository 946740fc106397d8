/* X11's headers before the library's: X11 defines BOOL, and the library's header must not
 * define it again (nor any other name a program's other headers may hold). */
#include <X11/Xlib.h>
#include <X11/Xmd.h>
#include <X11/Xutil.h>

#include <huereg.h>

int x11FirstCompiles(void) {
    BOOL x11Truth = True;
    HGLOBAL none = NULL;
    return x11Truth && none == NULL && CSD_OK == 0;
}
