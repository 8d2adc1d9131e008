"""The module gives the bytes of `zkefx render` for the same frames, settings
and seed, frame after frame (the stateful effects over a stream)."""
import os

import pytest
import zkefx
from conftest import random_frames, read_ppm, write_ppm, zkefx_render

# effect, settings in the order given, seed, frame count, (height, width)
CASES = [
    ("aging", [("MaximumScratches", 20), ("RandomDust", 0), ("DustDensity", 60)], 7, 5, (48, 64)),
    ("rain", [("RandomRain", 0), ("Density", 100), ("WaveSpeed", 8)], 3, 60, (48, 64)),
    ("dizzy", [("RotationSpeed", 500), ("ZoomLevel", 40)], 1, 5, (48, 64)),
    ("lens", [("Refraction", 40)], 1, 3, (48, 64)),
    ("glasstile", [("TileWidth", 6), ("TileHeight", 5)], 1, 3, (48, 64)),
    ("maze", [("Divisions", 12), ("CenterBreak", 0)], 1, 3, (48, 64)),
    ("bumpmap", [("LightAngle", 60), ("Depth", 5)], 1, 3, (48, 64)),
    # Edges in any order, enumerations by name, colours red first.
    ("lens", [("Left", 10), ("Top", 5), ("Right", 50), ("Bottom", 40), ("EffectAreaEnabled", 1),
              ("Refraction", 90)], 1, 2, (48, 64)),
    ("aging", [("DustColorType", "noise_custom"), ("DustColor", "#ff2000"), ("AlwaysAddDust", 1),
               ("RandomDust", 0), ("DustDensity", 80)], 2, 3, (48, 64)),
    # Rows that are not whole 32-bit words long are copied on their way.
    ("maze", [("Divisions", 5)], 1, 2, (23, 37)),
    ("aging", [], 11, 4, (23, 37)),
]


def render(tmp_path, frames, arguments):
    for i, frame in enumerate(frames, 1):
        write_ppm(tmp_path / f"in_{i:04d}.ppm", frame)
    zkefx_render("--threads", "1", "-i", str(tmp_path / "in_%04d.ppm"),
                 "-o", str(tmp_path / "out_%04d.ppm"), *arguments)
    return [read_ppm(tmp_path / f"out_{i:04d}.ppm") for i in range(1, len(frames) + 1)]


def set_options(settings):
    return [option for name, value in settings for option in ("--set", f"{name}={value}")]


@pytest.mark.parametrize("effect, settings, seed, count, size", CASES,
                         ids=[f"{c[0]}-{c[4][1]}x{c[4][0]}" for c in CASES])
def test_every_effect_gives_the_command_s_bytes(tmp_path, effect, settings, seed, count, size):
    frames = random_frames(count, *size, seed=seed)
    expected = render(tmp_path, frames, ["--effect", effect, "--seed", str(seed),
                                         *set_options(settings)])
    f = zkefx.Filter(effect, seed=seed, threads=0, **dict(settings))
    for i, frame in enumerate(frames):
        assert (f(frame) == expected[i]).all(), f"frame {i + 1}"


def test_an_area_and_a_map_give_the_command_s_bytes(tmp_path, frames):
    map_image = random_frames(1, 30, 40, seed=9)[0]
    write_ppm(tmp_path / "map.ppm", map_image)
    expected = render(tmp_path, frames, ["--effect", "bumpmap", "--set", "Depth=9",
                                         "--area", "8,6,50,40", "--map", str(tmp_path / "map.ppm"),
                                         "--set", "XOffset=5"])
    f = zkefx.Filter("bumpmap", Depth=9)
    f.area = (8, 6, 50, 40)
    f.set_map(map_image)
    f.set(XOffset=5)
    assert [(f(frame) == e).all() for frame, e in zip(frames, expected)] == [True] * len(frames)
    assert f.area == (8, 6, 50, 40) and f.get("UseBuffer") is True


def test_a_chain_gives_the_bytes_of_a_render_through_its_filters(tmp_path, frames):
    expected = render(tmp_path, frames, ["--seed", "4", "--effect", "lens", "--set",
                                         "Refraction=70", "--effect", "aging", "--effect", "maze"])
    chain = zkefx.Chain([zkefx.Filter("lens", Refraction=70), zkefx.Filter("aging", seed=4),
                         "maze"])
    out = frames[0].copy()
    for frame, e in zip(frames, expected):
        assert (chain(frame, out=out) == e).all()
