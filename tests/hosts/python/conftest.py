"""What the Python module's tests share: a registry of their own (so no stored
settings reach a filter or the command), PPM files and `zkefx render`."""
import os
import re
import subprocess
import tempfile

import numpy
import pytest

# Before any filter is made: the hives the filters and the command read.
_config = tempfile.mkdtemp(prefix="zkefx-python-tests-")
os.environ["XDG_CONFIG_HOME"] = _config
os.environ["ZKEFX_MACHINE_CONFIG_DIR"] = _config


def random_frames(count, height, width, seed):
    rng = numpy.random.default_rng(seed)
    return [rng.integers(0, 256, (height, width, 3), dtype=numpy.uint8) for _ in range(count)]


def write_ppm(path, bgr):
    height, width, _ = bgr.shape
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bgr[..., ::-1].tobytes())


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    assert header, f"{path} is not an 8-bit PPM"
    width, height = int(header[1]), int(header[2])
    rgb = numpy.frombuffer(data, numpy.uint8, offset=header.end()).reshape(height, width, 3)
    return numpy.ascontiguousarray(rgb[..., ::-1])


def zkefx_render(*args):
    """Runs `zkefx render` with these arguments; fails the test with its message."""
    command = [os.environ["ZKEFX_BINARY"], "render", *args]
    done = subprocess.run(command, capture_output=True, text=True)
    assert done.returncode == 0, f"{' '.join(command)}: {done.stderr}"


@pytest.fixture
def frames():
    """Four 64 × 48 frames of noise."""
    return random_frames(4, 48, 64, seed=5)
