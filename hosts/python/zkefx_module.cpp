// The zkefx extension module: the pack's filters on NumPy frames. Each Filter
// is a chain of the host layer with one filter made by class id through the
// module, as every host makes its filters; frames go through it on the
// caller's thread with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hosts/common/setting_values.h"
#include "hosts/python/effect_catalog.h"
#include "hosts/python/filter_session.h"
#include "hosts/python/frame_arrays.h"
#include "hosts/python/settings_text.h"

namespace zk::py {
namespace {

using SessionPtr = std::shared_ptr<FilterSession>;

// An integer from Python (an int, a bool or anything with __index__, such as
// NumPy's integers) from `lo` to `hi`; `what` names it in errors.
long long integerOf(pyb::handle value, const std::string& what, const char* kinds, long long lo,
                    long long hi, const std::string& range) {
    // This turns away a float or other type without __index__ with a TypeError, where a plain
    // conversion might silently drop a fraction.
    if (!PyIndex_Check(value.ptr()))
        throw pyb::type_error(what + " takes " + kinds + ", not " +
                              std::string(pyb::str(value.get_type().attr("__name__"))));
    // PyNumber_Index returns a new reference, so the object takes it over without another count.
    // Null means that __index__ itself raised, and that exception is passed on as it is.
    const auto number = pyb::reinterpret_steal<pyb::object>(PyNumber_Index(value.ptr()));
    if (!number) throw pyb::error_already_set();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    // On overflow the call leaves -1 in v, which lies inside the range a setting allows. The flag
    // therefore has to be tested as well as the bounds.
    if (overflow || v < lo || v > hi)
        throw pyb::value_error(what + "=" + std::string(pyb::str(value)) + ": " + range);
    // Both bounds are included, so callers may narrow the result to the type their range fits
    // without another check.
    return v;
}

// A setting's value from Python: an integer of 32 bits, signed or as a bit
// pattern; a bool; or the text `zkefx render --set` takes (enumerations also by
// their constants' names).
int32_t valueOf(pyb::handle value, const FilterDescriptor& d, const std::string& property) {
    if (pyb::isinstance<pyb::str>(value))
        return host::resolveSetting(d, property, value.cast<std::string>()).value;
    // The range joins those of int32_t and uint32_t, so a pattern such as a colour with its top
    // bit set can be written as a positive number.
    const long long v = integerOf(value, property, "an int, a bool or a str", INT32_MIN, UINT32_MAX,
                                  "the value does not fit in 32 bits");
    // Going through the unsigned types keeps the low 32 bits: 4294967295 and -1 both give -1, and
    // 2147483648 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Keeps the dict's order, which is the order of the puts. A value that cannot be converted throws
// here, before putSettings has handed the session anything.
std::vector<std::pair<std::string, int32_t>> valuesOf(const pyb::dict& settings,
                                                      const FilterDescriptor& d) {
    std::vector<std::pair<std::string, int32_t>> values;
    for (const auto& [key, value] : settings) {
        const std::string property = pyb::str(key);
        values.emplace_back(property, valueOf(value, d, property));
    }
    return values;
}

// The reverse of valueOf for results: a Bool setting comes back as True for any value but 0.
// Enumerations come back as their number, not as the constant's name that valueOf also accepts.
pyb::object pythonValue(const SettingDef& s, int32_t value) {
    if (s.type == SettingType::Bool) return pyb::bool_(value != 0);
    return pyb::int_(value);
}

// A warning for every put the filter kept another value of, as the command
// warns of them.
void warnClamps(const FilterSession& session, const std::vector<PutResult>& results) {
    const FilterDescriptor& d = session.descriptor();
    for (const PutResult& r : results) {
        // A put still waiting for the first frame is passed over here. runFrame calls this
        // function again with the results that process returns.
        if (r.waiting) continue;
        const std::string note = host::keptValueNote(
            d.hostName, d.settings[d.findProperty(r.property)], r.given, r.stored);
        // The call returns a negative number when Python's warning filters turn the warning into
        // an exception. That exception is then pending and has to be thrown, and the results after
        // it get no warning.
        if (!note.empty() && PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 2) < 0)
            throw pyb::error_already_set();
    }
}

// Packed top-down frames between the filters of a chain.
struct ChainBuffers {
    // One layout describes both buffers, so they must change size together.
    FrameLayout layout;
    std::vector<uint8_t> buffers[2];
    // Gives buffer `i`, 0 or 1, for frames of the wanted layout. A change of layout reallocates
    // both buffers, which would pull the memory from under a view still being read. runFrame asks
    // for buffer 0 first and keeps one layout for the whole frame, so a resize can happen only
    // before the first filter runs.
    FrameView view(int i, const FrameLayout& wanted) {
        if (layout.width != wanted.width || layout.height != wanted.height ||
            layout.bitsPerPixel != wanted.bitsPerPixel || buffers[i].size() != wanted.bytes) {
            layout = wanted;
            buffers[0].assign(wanted.bytes, 0);
            buffers[1].assign(wanted.bytes, 0);
        }
        return viewPacked(buffers[i].data(), layout, RowOrder::TopDown);
    }
};

// One frame through `sessions` in order (the buffers between them are
// `between`'s, under `betweenLock`): into a new array, or into `outObject`.
// Arrays laid out as the pins carry frames go through as they stand; others,
// and an input the output overlaps (the filters read neighbouring pixels of
// those they write), go through a padded copy.
pyb::object runFrame(const std::vector<SessionPtr>& sessions, pyb::handle frameObject,
                     pyb::handle outObject, ChainBuffers* between = nullptr,
                     std::mutex* betweenLock = nullptr) {
    // Everything that touches Python objects, from these checks to the views further down, has to
    // happen before the GIL is released.
    const ArrayFrame in = frameOf(frameObject, "frame");
    ArrayFrame out;
    if (outObject.is_none()) {
        // Copying the description gives the output the input's layout and format; only the array
        // is then replaced by a new one.
        out = in;
        out.array = newArrayLike(in);
    } else {
        out = frameOf(outObject, "out");
        if (!out.array.writeable()) throw pyb::value_error("out is read-only");
        if (!out.sameFrameAs(in))
            throw pyb::value_error("out has the shape " +
                                   std::string(pyb::str(outObject.attr("shape"))) + ", the frame " +
                                   std::string(pyb::str(frameObject.attr("shape"))));
    }
    // The filters write into `target`. It is the caller's array when that is packed; otherwise it
    // is a packed stand-by whose pixels are copied to `out` at the end.
    const ArrayFrame target = out.packed() ? out : newPackedLike(in);
    ArrayFrame source = in;
    // The overlap is tested against `target`, not `out`: with an unpacked `out` the filters write
    // to separate memory, so running a frame in place then needs no copy for the overlap.
    if (!in.packed() || overlaps(in.array, target.array)) {
        source = newPackedLike(in);
        copyPixels(in.array, source.array);
    }
    const ConstFrameView inView = source.view();
    const FrameView outView = target.writableView();
    // There is one slot per session. The results are collected without the GIL and become warnings
    // only after it is held again.
    std::vector<std::vector<PutResult>> results(sessions.size());
    {
        pyb::gil_scoped_release release;
        // A single filter needs no buffers between. Filter's __call__ leaves both pointers null,
        // so a caller with more than one session must pass both.
        if (sessions.size() == 1) {
            results[0] = sessions[0]->process(inView, outView, in.format);
        } else {
            // The lock is taken after the GIL is released and dropped before it is taken back. In
            // the opposite order a thread waiting for the chain while holding the GIL could
            // deadlock with the one that is running it.
            std::lock_guard lock(*betweenLock);
            ConstFrameView from = inView;
            // The two buffers take turns, so no filter writes the buffer it reads. With four
            // filters the frame goes from the input to buffer 0, buffer 1, buffer 0 and then the
            // output. The last filter writes straight to the output.
            for (size_t i = 0; i < sessions.size(); ++i) {
                const FrameView to =
                    i + 1 == sessions.size() ? outView : between->view(int(i % 2), in.layout);
                results[i] = sessions[i]->process(from, to, in.format);
                from = to;
            }
        }
    }
    // By now every filter has run, so a warning raised as an exception loses the return value but
    // does not undo the frame: the filters' streams have moved on.
    for (size_t i = 0; i < sessions.size(); ++i) warnClamps(*sessions[i], results[i]);
    // The arrays are compared by identity: they differ only when a packed array was made because
    // `out` was not packed.
    if (!target.array.is(out.array)) copyPixels(target.array, out.array);
    return out.array;
}

// Used by the constructor, `set` and `area`, so all three convert, clamp and warn alike. The whole
// dict is converted to plain C++ values first, because the put itself runs without the GIL.
pyb::dict putSettings(FilterSession& session, const pyb::dict& settings) {
    const auto values = valuesOf(settings, session.descriptor());
    std::vector<PutResult> results;
    {
        // A frame in progress holds the filter: wait for it without the GIL.
        pyb::gil_scoped_release release;
        results = session.put(values);
    }
    // Warnings need the GIL, so they come after the block. If one is raised as an exception, the
    // puts have already been made and only the returned dict is lost.
    warnClamps(session, results);
    pyb::dict stored;
    const FilterDescriptor& d = session.descriptor();
    for (const PutResult& r : results)
        stored[pyb::str(std::string(r.property))] =
            pythonValue(d.settings[d.findProperty(r.property)], r.stored);
    return stored;
}

pyb::object getSetting(const FilterSession& session, const std::string& property) {
    const FilterDescriptor& d = session.descriptor();
    // The index is not used until `get` below has returned. For an unknown name `get` throws
    // first, so the settings are not indexed with a failed search.
    const int field = d.findProperty(property);
    int32_t value = 0;
    {
        // The GIL is released as in putSettings, so that other Python threads can run if the
        // session makes this call wait.
        pyb::gil_scoped_release release;
        value = session.get(property);  // throws for an unknown name
    }
    return pythonValue(d.settings[field], value);
}

// Takes `seed` and `threads` out of the keyword arguments and treats every other name as a
// setting. The session must exist before the settings can be converted, since its descriptor tells
// how to read them.
SessionPtr makeFilter(const std::string& effect, const pyb::kwargs& options) {
    pyb::dict settings;
    // Without a `seed` argument the filter starts from the host layer's default.
    uint32_t seed = host::HostOptions{}.seed;
    int threads = 0;
    for (const auto& [key, value] : options) {
        const std::string name = pyb::str(key);
        if (name == "seed") {
            seed = static_cast<uint32_t>(
                integerOf(value, name, "an int", 0, UINT32_MAX, "a seed is from 0 to 4294967295"));
        } else if (name == "threads") {
            threads = static_cast<int>(integerOf(
                value, name, "an int", 0, kMaxThreads,
                "threads are from 0 (every hardware thread) to " + std::to_string(kMaxThreads)));
        } else {
            // The remaining names keep their order, so the constructor puts settings in the order
            // the caller wrote them.
            settings[key] = value;
        }
    }
    auto session = std::make_shared<FilterSession>(effect, seed, threads);
    // If a setting is refused, the exception leaves this function and the shared pointer drops the
    // new session, so Python gets no half-configured filter.
    putSettings(*session, settings);
    return session;
}

// Holds the same filters twice in the same order: as sessions, which run the frames, and as Python
// objects, so that `filters` gives back the very objects passed in. The mutex guards the buffers
// between the filters, so frames sent through one chain of several filters from different threads
// run one after another.
class Chain {
  public:
    explicit Chain(const pyb::iterable& filters) {
        for (const pyb::handle f : filters) {
            // A name makes a filter with no options. A Filter object is shared, not copied: its
            // settings and its stream stay common to the chain and to the caller, who may still
            // change it.
            pyb::object filter = pyb::isinstance<pyb::str>(f)
                                     ? pyb::cast(makeFilter(f.cast<std::string>(), {}))
                                     : pyb::reinterpret_borrow<pyb::object>(f);
            sessions_.push_back(filter.cast<SessionPtr>());
            filters_.append(filter);
        }
        if (sessions_.empty()) throw pyb::value_error("a chain needs at least one filter");
    }
    pyb::object operator()(pyb::handle frame, pyb::handle out) {
        return runFrame(sessions_, frame, out, &between_, &mutex_);
    }
    void reset() {
        for (const SessionPtr& s : sessions_) s->reset();
    }
    pyb::list filters() const { return filters_; }

  private:
    std::vector<SessionPtr> sessions_;
    pyb::list filters_;
    std::mutex mutex_;
    ChainBuffers between_;
};

// The edges stay stored while the area is switched off, but the result is then None whatever they
// hold.
pyb::object area(const FilterSession& s) {
    if (!s.get("EffectAreaEnabled")) return pyb::none();
    return pyb::make_tuple(s.get("Left"), s.get("Top"), s.get("Right"), s.get("Bottom"));
}

void setArea(FilterSession& s, const pyb::object& value) {
    // Python dicts keep insertion order and valuesOf follows it, so the order of the assignments
    // below is the order of the puts.
    pyb::dict puts;
    if (value.is_none()) {
        // None only switches the area off. The stored edges are left alone.
        puts["EffectAreaEnabled"] = 0;
    } else {
        std::vector<pyb::object> edges;
        // A str is a sequence too, and "1234" would otherwise pass as four edges. A value that is
        // no sequence leaves the list empty and ends in the same error as a wrong count.
        if (pyb::isinstance<pyb::sequence>(value) && !pyb::isinstance<pyb::str>(value))
            for (const pyb::handle edge : pyb::reinterpret_borrow<pyb::sequence>(value))
                edges.push_back(pyb::reinterpret_borrow<pyb::object>(edge));
        if (edges.size() != 4)
            throw pyb::value_error("area is (left, top, right, bottom) in pixels, or None");
        // Each edge put clamps against the stored opposite edge: the far edges
        // first reach any area from any stored one, as `zkefx render --area` does.
        puts["Right"] = edges[2];
        // With 0 to 100 stored, a near edge of 200 put first would be clamped against the old 100.
        puts["Bottom"] = edges[3];
        puts["Left"] = edges[0];
        puts["Top"] = edges[1];
        puts["EffectAreaEnabled"] = 1;
    }
    // An edge that gets clamped is warned about as in `set`; the dict of stored values is dropped,
    // since a property setter returns nothing.
    putSettings(s, puts);
}

pyb::list describe(const std::string& name) {
    pyb::list rows;
    for (const SettingDef& s : findEffect(name).descriptor.settings) {
        pyb::dict row;
        // The range is what a host may offer, while the `values` text further down tells what a
        // put keeps; the two need not agree.
        const PutRange r = s.hostRange();
        row["name"] = std::string(s.property);
        row["type"] = typeName(s);
        row["range"] = pyb::make_tuple(r.lo, r.hi);
        row["values"] = valuesText(s);
        // Going through pythonValue makes the default of a Bool setting True or False, as `get`
        // returns it.
        row["default"] = pythonValue(s, s.defaultValue);
        row["description"] = std::string(s.description);
        rows.append(row);
    }
    return rows;
}

}  // namespace
}  // namespace zk::py

PYBIND11_MODULE(zkefx, m) {
    using namespace zk::py;
    namespace py = pybind11;
    m.doc() =
        "The zkefx video effects on NumPy frames (BGR uint8 arrays, top line first, as "
        "OpenCV gives them).";
    m.attr("__version__") = ZKEFX_VERSION;

    // An exception of another type leaves the translator again when rethrown, and pybind11 then
    // offers it to the translators registered earlier.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const zk::host::UsageError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const zk::host::HostFailure& e) {
            PyErr_SetString(PyExc_RuntimeError, e.what());
        }
    });

    m.def(
        "effects",
        [] {
            py::list names;
            for (const std::string_view n : effectNames()) names.append(std::string(n));
            return names;
        },
        "The effects' names, for Filter(name).");
    m.def("describe", &describe, py::arg("name"),
          "The settings of an effect: one dict per setting with its name, type ('bool', "
          "'int' or the enumeration's name), range (lo, hi) a host may offer, values (the "
          "values a put keeps, W and H standing for the frame's size), default and "
          "description.");
    m.def("_stub_text", &stubText, "The module's type stub (zkefx.pyi).");

    static const std::string filterDocText = filterDoc();
    py::class_<FilterSession, SessionPtr>(m, "Filter", filterDocText.c_str())
        .def(py::init(&makeFilter), py::arg("effect"))
        .def(
            "__call__",
            [](const SessionPtr& s, py::handle frame, py::handle out) {
                // The list holds its own shared pointer, so the session lives through the whole
                // frame even while the GIL is released.
                return runFrame({s}, frame, out);
            },
            py::arg("frame"), py::arg("out") = py::none(),
            "Runs one frame (an (H, W, 3) BGR or (H, W) grey uint8 array) and returns the "
            "result: a new array, or `out` written.")
        .def(
            "set",
            [](FilterSession& s, const py::kwargs& settings) { return putSettings(s, settings); },
            "Puts settings by name in the order given; returns the values stored (clamped "
            "values are warned about). Before the first frame they wait for it.")
        .def("get", &getSetting, py::arg("name"), "A setting's value.")
        .def_property_readonly(
            "settings",
            [](const FilterSession& s) {
                py::dict all;
                // The values are read one at a time, so a put from another thread may fall between
                // two of them.
                for (const zk::SettingDef& d : s.descriptor().settings)
                    all[py::str(std::string(d.property))] = getSetting(s, std::string(d.property));
                return all;
            },
            "Every setting's value, by name.")
        .def_property("area", &area, &setArea,
                      "The effect area (left, top, right, bottom) in pixels, top and bottom "
                      "counted from the picture's top, or None for the whole frame.")
        .def(
            "set_map",
            [](FilterSession& s, py::handle map) {
                ArrayFrame frame = frameOf(map, "map");
                if (frame.format != zk::host::PixelFormat::Bgr24)
                    throw py::value_error("a map is an (H, W, 3) BGR array");
                // The map must be packed like a frame. Assigning the copy to `frame` keeps its
                // memory alive until setMap has returned.
                if (!frame.packed()) {
                    const ArrayFrame packed = newPackedLike(frame);
                    copyPixels(frame.array, packed.array);
                    frame = packed;
                }
                s.setMap(frame.view());
            },
            py::arg("map"),
            "Bump Map: the relief from this (H, W, 3) BGR image instead of the frame "
            "(UseBuffer on); the image is copied.")
        .def("reset", &FilterSession::reset,
             "Starts the stream again: Rain and Dizzy begin as on the first frame, the "
             "generators from the seed; Aging's scratches on screen go on, as the filter's do "
             "after a stop.")
        .def_property_readonly(
            "effect", [](const FilterSession& s) { return std::string(s.descriptor().hostName); })
        .def_property_readonly("seed", &FilterSession::seed)
        .def_property_readonly("threads", &FilterSession::threads)
        .def(
            "_last_buffers",
            [](const FilterSession& s) {
                // The addresses are returned as plain integers, for comparing only. An address
                // equal to that of the caller's array shows that the frame went through without a
                // copy.
                const auto [in, out] = s.lastBuffers();
                return py::make_tuple(reinterpret_cast<uintptr_t>(in),
                                      reinterpret_cast<uintptr_t>(out));
            },
            "The addresses of the buffers the filter was handed for the last frame (input, "
            "output), for tests.")
        .def("__repr__", [](const FilterSession& s) {
            // Settings are not part of the text, so two filters that differ only in settings print
            // alike.
            return "zkefx.Filter('" + std::string(s.descriptor().hostName) +
                   "', seed=" + std::to_string(s.seed()) +
                   ", threads=" + std::to_string(s.threads()) + ")";
        });

    // The mutex inside makes a Chain neither copyable nor movable, so pybind11 constructs it in
    // place and Python only ever holds a reference to it.
    py::class_<Chain>(m, "Chain",
                      "Several filters run in order on each frame: Chain([Filter(...), "
                      "'maze', ...]) (a name makes a filter with the defaults).")
        .def(py::init<const py::iterable&>(), py::arg("filters"))
        .def("__call__", &Chain::operator(), py::arg("frame"), py::arg("out") = py::none(),
             "Runs one frame through every filter in order, as Filter.__call__ does.")
        .def("reset", &Chain::reset, "Starts every filter's stream again.")
        .def_property_readonly("filters", &Chain::filters);
}
