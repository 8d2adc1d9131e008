"""Frames in and out: contiguous arrays go through without a copy, any other
layout gives the bytes of its contiguous copy, bad input raises with a
sentence, and a size change or a reset restarts the stream."""
import numpy
import pytest
import zkefx
from conftest import random_frames


def address(array):
    return array.__array_interface__["data"][0]


@pytest.mark.parametrize("shape", [(48, 64, 3), (48, 64)], ids=["bgr", "grey"])
def test_contiguous_frames_go_through_without_a_copy(shape):
    frame = numpy.random.default_rng(1).integers(0, 256, shape, dtype=numpy.uint8)
    frame.flags.writeable = False  # an input is only read
    f = zkefx.Filter("lens", Refraction=50)
    out = f(frame)
    assert f._last_buffers() == (address(frame), address(out))
    buffer = numpy.empty_like(frame)
    assert f(frame, out=buffer) is buffer
    assert f._last_buffers() == (address(frame), address(buffer))
    assert (buffer == out).all()


def test_grey_frames_pass_through(frames):
    grey = frames[0][..., 1].copy()
    assert (zkefx.Filter("maze", Divisions=20)(grey) == grey).all()


def crop(a):
    return a[3:40, 5:57]


# Views of a larger picture, each against the filter's output for its
# contiguous copy: a crop, flips, reversed channels, column order, odd widths.
LAYOUTS = {
    "crop": crop,
    "vertical flip": lambda a: a[::-1],
    "horizontal flip": lambda a: a[:, ::-1],
    "channels reversed": lambda a: a[..., ::-1],
    "column order": lambda a: numpy.asfortranarray(a),
    "crop of odd width": lambda a: a[1:30, 2:39],
    "every other row": lambda a: a[::2],
}


@pytest.mark.parametrize("effect", ["lens", "aging", "glasstile"])
@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_any_layout_gives_the_bytes_of_its_contiguous_copy(effect, layout, frames):
    view = layout(frames[0])
    expected = zkefx.Filter(effect, seed=3)(numpy.ascontiguousarray(view))
    assert (zkefx.Filter(effect, seed=3)(view) == expected).all()
    # Into an output of the same layout, leaving the rest of its array alone.
    canvas = frames[1].copy()
    untouched = canvas.copy()
    target = layout(canvas)
    zkefx.Filter(effect, seed=3)(view, out=target)
    assert (target == expected).all()
    target[...] = 0
    untouched_view = layout(untouched)
    untouched_view[...] = 0
    assert (canvas == untouched).all()


def test_an_output_over_its_input_gives_the_bytes_of_a_separate_one(frames):
    expected = zkefx.Filter("lens", Refraction=90)(frames[0])
    frame = frames[0].copy()
    assert zkefx.Filter("lens", Refraction=90)(frame, out=frame) is frame
    assert (frame == expected).all()
    shifted = frames[0].copy()
    zkefx.Filter("lens", Refraction=90)(frames[0].copy(), out=shifted)
    assert (shifted == expected).all()


BAD_INPUT = [
    (TypeError, "numpy array", lambda f, a: f([[1, 2, 3]])),
    (TypeError, "uint8", lambda f, a: f(a.astype(numpy.float32))),
    (TypeError, "uint8", lambda f, a: f(a, out=a.astype(numpy.uint16))),
    (ValueError, "shape", lambda f, a: f(a[..., :2])),
    (ValueError, "shape", lambda f, a: f(a.reshape(-1))),
    (ValueError, "empty", lambda f, a: f(a[:0])),
    (ValueError, "the frame", lambda f, a: f(a, out=a[1:])),
    (ValueError, "the frame", lambda f, a: f(a, out=a[..., 0].copy())),
    (ValueError, "read-only", lambda f, a: f(a, out=numpy.broadcast_to(a, a.shape))),
    (ValueError, "no setting", lambda f, a: f.set(Nonsense=1)),
    (ValueError, "no setting", lambda f, a: f.get("Nonsense")),
    (TypeError, "takes an int", lambda f, a: f.set(Refraction=2.5)),
    (ValueError, "32 bits", lambda f, a: f.set(Refraction=1 << 40)),
    (ValueError, "Refraction", lambda f, a: f.set(Refraction="many")),
    (ValueError, "expected one of COLOR_ALL=1", lambda f, a: zkefx.Filter("aging", MovieColors="3")),
    (ValueError, "takes no map", lambda f, a: f.set_map(a)),
    (ValueError, "left, top", lambda f, a: setattr(f, "area", (1, 2, 3))),
    (ValueError, "unknown effect", lambda f, a: zkefx.Filter("blur")),
    (ValueError, "threads", lambda f, a: zkefx.Filter("lens", threads=-1)),
    (ValueError, "seed", lambda f, a: zkefx.Filter("lens", seed=1 << 32)),
    (ValueError, "at least one", lambda f, a: zkefx.Chain([])),
    (TypeError, "takes an int", lambda f, a: zkefx.Filter("lens", threads=1.5)),
    (RuntimeError, "does not take a 1x1 frame", lambda f, a: zkefx.Filter("aging")(a[:1, :1])),
]


@pytest.mark.parametrize("error, words, call", BAD_INPUT,
                         ids=[f"{e.__name__}-{w}-{i}" for i, (e, w, _) in enumerate(BAD_INPUT)])
def test_bad_input_raises_with_a_sentence(error, words, call, frames):
    f = zkefx.Filter("lens")
    with pytest.raises(error, match=words):
        call(f, frames[0])


def test_puts_clamp_against_the_frame_and_warn_as_the_command_does(frames):
    f = zkefx.Filter("lens", Refraction=500)
    assert f.get("Refraction") == 500  # waiting for the first frame
    with pytest.warns(UserWarning, match="Refraction=500 was clamped to 160"):
        f(frames[0])
    assert f.settings["Refraction"] == 160
    with pytest.warns(UserWarning, match="Right=1000 was clamped to 64"):
        assert f.set(Right=1000, refraction="0x20") == {"Refraction": 32, "Right": 64}
    assert f.get("Enabled") is True
    aging = zkefx.Filter("aging", MovieColors=3, EnableDust=7, dustcolortype="noise_custom")
    with pytest.warns(UserWarning) as warned:
        aging(frames[0])
    assert [str(w.message) for w in warned] == ["aging: MovieColors=3 was ignored, the value kept is 1"]
    assert aging.get("DustColorType") == 4 and aging.get("EnableDust") is True


def test_edges_given_in_any_order_reach_the_area_asked_for(frames):
    # Each edge put clamps against the stored edges (Right and Bottom are 1 at
    # first): the far edges go first, whatever order they are given in.
    f = zkefx.Filter("lens", Left=10, Top=5, Right=40, Bottom=30, EffectAreaEnabled=True)
    f(frames[0])
    assert f.area == (10, 5, 40, 30)
    f.set(Top=32, Bottom=44)
    assert f.area == (10, 32, 40, 44)
    f.area = (1, 2, 8, 9)
    assert f.area == (1, 2, 8, 9)


@pytest.mark.parametrize("effect", ["rain", "dizzy"])
def test_a_new_size_reconnects_and_a_reset_starts_the_stream_again(effect, frames):
    small = random_frames(3, 24, 32, seed=8)
    f = zkefx.Filter(effect, seed=5, RandomRain=0, Density=100) if effect == "rain" else \
        zkefx.Filter(effect, RotationSpeed=300)
    first = [f(frame) for frame in frames]
    assert not (first[-1] == first[-2]).all()
    fresh = zkefx.Filter(effect, seed=5, RandomRain=0, Density=100) if effect == "rain" else \
        zkefx.Filter(effect, RotationSpeed=300)
    assert [(f(s) == fresh(s)).all() for s in small] == [True] * 3
    f.reset()
    assert [(f(frame) == e).all() for frame, e in zip(frames, first)] == [True] * 4


def test_the_stub_and_the_docstrings_name_every_setting():
    import ast
    import pathlib
    stub = pathlib.Path(zkefx.__file__).with_name("zkefx.pyi").read_text()
    ast.parse(stub)
    for effect in zkefx.effects():
        assert f'Literal["{effect}"]' in stub
        for row in zkefx.describe(effect):
            assert f"{row['name']}: " in stub
            assert f"    {row['name']} (" in zkefx.Filter.__doc__
