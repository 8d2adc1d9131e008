#pragma once
// NumPy arrays as frames: an (H, W, 3) uint8 array is a BGR frame, an (H, W)
// one a grey frame, both stored top line first as OpenCV stores them. A
// C-contiguous array whose rows are whole 32-bit words (its width a multiple
// of 4) is laid out as the filters' pins carry frames and goes through as it
// stands; any other array (a crop, a flip, rows of another length) goes
// through a frame of padded rows that NumPy copies it into or out of, once.

#include <pybind11/numpy.h>

#include <cstdint>

#include "core/frame.h"
#include "hosts/common/host_graph.h"

namespace zk::py {

namespace pyb = pybind11;

struct ArrayFrame {
    pyb::array array;
    FrameLayout layout;  // as the pins carry the frame: rows padded to 32-bit words
    host::PixelFormat format = host::PixelFormat::Bgr24;
    bool paddedRows = false;  // the array sees a buffer of padded rows (newPackedLike)

    bool sameFrameAs(const ArrayFrame& other) const {
        return layout.width == other.layout.width && layout.height == other.layout.height &&
               format == other.format;
    }
    // The array is laid out as the pins carry frames, top line first.
    bool packed() const;
    // Views of the array's memory when packed() (row 0 of a view is the
    // picture's bottom line).
    ConstFrameView view() const;
    FrameView writableView() const;
};

// The frame `object` holds; `what` names it in errors ("frame", "out").
// TypeError for what is not a uint8 array, ValueError for another shape, an
// empty frame or one too large for the filters.
ArrayFrame frameOf(pyb::handle object, const char* what);

// A new C-contiguous array of `frame`'s shape.
pyb::array newArrayLike(const ArrayFrame& frame);

// A new frame of `frame`'s shape laid out as the pins carry frames: its
// array sees the picture, whose rows lie in a padded buffer it keeps alive.
ArrayFrame newPackedLike(const ArrayFrame& frame);

// Whether the memory the two arrays span overlaps.
bool overlaps(const pyb::array& a, const pyb::array& b);

// NumPy's copy of the pixels of `from` into `to` (same shape, any layout).
void copyPixels(const pyb::array& from, const pyb::array& to);

}  // namespace zk::py
