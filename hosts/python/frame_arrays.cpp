/*
 * Turns Python objects into frames for the filters and back. frameOf validates an object and
 * computes its pin layout, and packed tells whether the array's own memory already has that
 * layout. If so, view and writableView expose it directly; if not, newPackedLike supplies a frame
 * that has it, and copyPixels moves the picture between the two. The views own nothing, so the
 * array must outlive them.
 */
#include "hosts/python/frame_arrays.h"

#include <string>

namespace zk::py {
namespace {

std::string shapeText(const pyb::array& a) {
    std::string text = "(";
    for (pyb::ssize_t i = 0; i < a.ndim(); ++i) {
        if (i) text += ", ";
        text += std::to_string(a.shape(i));
    }
    // A single dimension gets Python's trailing comma, as in "(5,)".
    return text + (a.ndim() == 1 ? ",)" : ")");
}

int channelsOf(const ArrayFrame& frame) {
    return frame.format == host::PixelFormat::Bgr24 ? 3 : 1;
}

}  // namespace

// A BGR width of 4 gives rows of 12 bytes, equal to the stride, and can pass; a width of 5 gives
// 15 against a stride of 16 and cannot.
bool ArrayFrame::packed() const {
    if (paddedRows) return true;
    const auto channels = static_cast<pyb::ssize_t>(channelsOf(*this));
    const auto row = static_cast<pyb::ssize_t>(layout.width) * channels;
    // Rows of exactly the padded length: the array holds every byte a pin's
    // frame has, fill bytes included.
    if (static_cast<size_t>(row) != layout.stride) return false;
    // strides(2) exists only for a BGR array, hence the channel test before it. A mirrored or
    // channel-reversed array fails here through its negative strides.
    if (array.strides(1) != channels || (channels == 3 && array.strides(2) != 1)) return false;
    // With a single row the distance to the next one is never used, so its stride may be anything.
    return layout.height == 1 || array.strides(0) == row;
}

ConstFrameView ArrayFrame::view() const {
    return viewPacked(static_cast<const uint8_t*>(array.data()), layout, RowOrder::TopDown);
}

FrameView ArrayFrame::writableView() const {
    // A second handle to the same NumPy array, not a copy of its pixels: mutable_data needs a
    // non-const object, and throws if the array is read-only.
    pyb::array a = array;
    return viewPacked(static_cast<uint8_t*>(a.mutable_data()), layout, RowOrder::TopDown);
}

ArrayFrame frameOf(pyb::handle object, const char* what) {
    if (!pyb::isinstance<pyb::array>(object))
        throw pyb::type_error(std::string(what) + " must be a numpy array of uint8, not " +
                              std::string(pyb::str(object.get_type().attr("__name__"))));
    ArrayFrame frame;
    // Takes a reference without converting, so the frame shares the caller's memory and keeps it
    // alive.
    frame.array = pyb::reinterpret_borrow<pyb::array>(object);
    const pyb::array& a = frame.array;
    const pyb::dtype dtype = a.dtype();
    if (dtype.kind() != 'u' || dtype.itemsize() != 1)
        throw pyb::type_error(std::string(what) + " must be an array of uint8, not of " +
                              std::string(pyb::str(dtype.attr("name"))));
    // An (H, 3) array is therefore a grey frame 3 pixels wide, and (H, W, 1) is refused.
    const bool bgr = a.ndim() == 3 && a.shape(2) == 3;
    if (!bgr && a.ndim() != 2)
        throw pyb::value_error(std::string(what) +
                               " must have the shape (height, width, 3) of a BGR frame or "
                               "(height, width) of a grey one, not " +
                               shapeText(a));
    if (a.shape(0) < 1 || a.shape(1) < 1)
        throw pyb::value_error(std::string(what) + " is empty: " + shapeText(a));
    frame.format = bgr ? host::PixelFormat::Bgr24 : host::PixelFormat::Grey8;
    // NumPy's shape is height first, while the layout takes width first.
    const LayoutResult layout = makeFrameLayout(a.shape(1), a.shape(0), bgr ? 24 : 8);
    if (!layout.layout || layout.layout->bytes > INT32_MAX)
        throw pyb::value_error(std::string(what) + " of shape " + shapeText(a) +
                               " is larger than a frame can be");
    frame.layout = *layout.layout;
    return frame;
}

pyb::array newArrayLike(const ArrayFrame& frame) {
    const pyb::ssize_t h = frame.layout.height, w = frame.layout.width;
    if (frame.format == host::PixelFormat::Grey8) return pyb::array_t<uint8_t>({h, w});
    return pyb::array_t<uint8_t>({h, w, pyb::ssize_t{3}});
}

ArrayFrame newPackedLike(const ArrayFrame& frame) {
    const pyb::ssize_t h = frame.layout.height, w = frame.layout.width;
    const auto stride = static_cast<pyb::ssize_t>(frame.layout.stride);
    // One row of this buffer is a full stride. A BGR frame 5 wide gets 16 bytes a row, of which
    // the array made below shows 15. Passing rows as the base makes that array a view that keeps
    // the buffer alive, where leaving it out would copy the data.
    pyb::array_t<uint8_t> rows({h, stride});
    ArrayFrame packed = frame;
    packed.paddedRows = true;
    if (frame.format == host::PixelFormat::Grey8)
        packed.array =
            pyb::array_t<uint8_t>({h, w}, {stride, pyb::ssize_t{1}}, rows.mutable_data(), rows);
    else
        packed.array = pyb::array_t<uint8_t>({h, w, pyb::ssize_t{3}},
                                             {stride, pyb::ssize_t{3}, pyb::ssize_t{1}},
                                             rows.mutable_data(), rows);
    return packed;
}

// Compares whole address ranges, so two arrays that interleave, such as the even and odd columns
// of one picture, count as overlapping though they share no byte. Every axis must have at least
// one element.
bool overlaps(const pyb::array& a, const pyb::array& b) {
    auto span = [](const pyb::array& x) {
        auto low = reinterpret_cast<uintptr_t>(x.data());
        uintptr_t high = low + static_cast<uintptr_t>(x.itemsize());
        for (pyb::ssize_t i = 0; i < x.ndim(); ++i) {
            // Distance from the first to the last element along this axis. For a grey 2 x 4 array
            // flipped vertically, strides -4 and 1, data points at the second row p, and the span
            // becomes p - 4 up to p + 4, end excluded.
            const auto reach = static_cast<intptr_t>(x.strides(i)) * (x.shape(i) - 1);
            if (reach < 0)
                low -= static_cast<uintptr_t>(-reach);
            else
                high += static_cast<uintptr_t>(reach);
        }
        return std::pair{low, high};
    };
    const auto [aLow, aHigh] = span(a);
    const auto [bLow, bHigh] = span(b);
    return aLow < bHigh && bLow < aHigh;
}

void copyPixels(const pyb::array& from, const pyb::array& to) {
    // numpy.copyto takes the destination first, the reverse of this function's order.
    pyb::module_::import("numpy").attr("copyto")(to, from);
}

}  // namespace zk::py
