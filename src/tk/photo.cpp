/*
 * Fills Tk photo images from RGBA buffers; create_photo and set_window_icon both rest on put_photo
 * and delete their photo when a later step throws, so no image is left behind.
 */
#include "tk/photo.h"

#include <tcl.h>
#include <tk.h>

#include "tk/error.h"

namespace vantrel::tk {

std::string create_photo(Interp& interp, const imaging::Rgba& pixels) {
    std::string name = interp("image", "create", "photo").str();
    try {
        put_photo(interp, name, pixels);
    } catch (...) {
        interp("image", "delete", name);
        throw;
    }
    return name;
}

void put_photo(Interp& interp, std::string_view name, const imaging::Rgba& pixels) {
    std::string n(name);
    Tk_PhotoHandle photo = Tk_FindPhoto(interp.raw(), n.c_str());
    if (!photo) throw TclError("image \"" + n + "\" doesn't exist or is not a photo");

    Tk_PhotoImageBlock block;
    // Tk only reads the block.
    block.pixelPtr = const_cast<unsigned char*>(pixels.data());
    block.width = pixels.width();
    block.height = pixels.height();
    // Rows follow one another at four bytes per pixel: a 10-pixel-wide image has a pitch of 40.
    block.pitch = pixels.width() * 4;
    block.pixelSize = 4;
    // Offsets 0 to 3 read each pixel's bytes as red, green, blue and alpha in that order.
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    // The size is set first so a photo of another size is reshaped; COMPOSITE_SET replaces the
    // pixels instead of blending alpha over them.
    if (Tk_PhotoSetSize(interp.raw(), photo, block.width, block.height) != TCL_OK ||
        Tk_PhotoPutBlock(interp.raw(), photo, &block, 0, 0, block.width, block.height, TK_PHOTO_COMPOSITE_SET) !=
            TCL_OK) {
        std::string message = Obj::borrow(Tcl_GetObjResult(interp.raw())).str();
        // Cleared so the error text does not linger as the interpreter's result.
        Tcl_ResetResult(interp.raw());
        throw TclError(message);
    }
}

void set_window_icon(Interp& interp, const std::string& window, const imaging::Rgba& pixels) {
    const std::string icon = create_photo(interp, pixels);
    try {
        interp("wm", "iconphoto", window, icon);
    } catch (...) {
        interp("image", "delete", icon);
        throw;
    }
    interp("image", "delete", icon);
}

}  // namespace vantrel::tk
