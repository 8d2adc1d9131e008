"""Two filters on two Python threads at once give the bytes they give one after
the other; an OpenCV loop over a clip made by ffmpeg round-trips; the module
installed by CMake works from its install."""
import os
import pathlib
import subprocess
import sys
import threading

import numpy
import pytest
import zkefx
from conftest import random_frames


def test_two_threads_with_two_filters_give_the_bytes_of_one_after_the_other():
    frames = random_frames(12, 96, 128, seed=2)

    def run(outputs, effect, settings):
        f = zkefx.Filter(effect, seed=9, threads=1, **settings)
        outputs.extend(f(frame) for frame in frames)

    jobs = [("aging", {"MaximumScratches": 30}), ("lens", {"Refraction": 120})]
    alone = [[] for _ in jobs]
    for outputs, job in zip(alone, jobs):
        run(outputs, *job)
    together = [[] for _ in jobs]
    threads = [threading.Thread(target=run, args=(outputs, *job))
               for outputs, job in zip(together, jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b in zip(alone, together):
        assert len(a) == len(b) == len(frames)
        assert all((x == y).all() for x, y in zip(a, b))


def test_an_opencv_loop_round_trips_a_clip(tmp_path):
    cv2 = pytest.importorskip("cv2")
    clip = tmp_path / "clip.mkv"
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                    "testsrc=size=96x64:rate=25", "-frames:v", "6", "-c:v", "ffv1",
                    "-pix_fmt", "bgr0", str(clip)], check=True)
    f = zkefx.Filter("glasstile", TileWidth=8)
    capture = cv2.VideoCapture(str(clip))
    written = tmp_path / "out.mkv"
    writer = cv2.VideoWriter(str(written), cv2.VideoWriter_fourcc(*"FFV1"), 25, (96, 64))
    filtered = []
    while True:
        ok, frame = capture.read()
        if not ok:
            break
        out = f(frame)
        assert out.shape == frame.shape and not (out == frame).all()
        writer.write(out)
        filtered.append(out)
    capture.release()
    writer.release()
    assert len(filtered) == 6
    again = cv2.VideoCapture(str(written))
    for expected in filtered:
        ok, frame = again.read()
        assert ok and (frame == expected).all()


def test_the_installed_module_makes_filters(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run([os.environ["ZKEFX_CMAKE"], "--install", os.environ["ZKEFX_BUILD_DIR"],
                    "--prefix", str(prefix)], check=True, capture_output=True)
    packages = prefix / os.environ["ZKEFX_PYTHON_INSTALL_DIR"]
    assert (packages / "zkefx.pyi").exists()
    check = ("import zkefx, numpy; print(zkefx.__file__); "
             "print(zkefx.Filter('maze')(numpy.zeros((480,640,3),'uint8')).shape)")
    environment = dict(os.environ, PYTHONPATH=str(packages))
    done = subprocess.run([sys.executable, "-c", check], capture_output=True, text=True,
                          env=environment, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    module, shape = done.stdout.split("\n")[:2]
    assert pathlib.Path(module).is_relative_to(packages)
    assert shape == "(480, 640, 3)"


def readme_examples():
    """The README's Python examples that read in.mp4 (the OpenCV and PyAV loops)."""
    readme = (pathlib.Path(__file__).parents[3] / "README.md").read_text()
    section = readme.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    blocks = section.split("```python\n")[1:]
    return [block.split("```", 1)[0] for block in blocks if '"in.mp4"' in block]


@pytest.mark.parametrize("example", readme_examples(), ids=["opencv", "pyav"])
def test_the_readme_s_loops_run(tmp_path, example):
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=25",
                    "-frames:v", "5", "-pix_fmt", "yuv420p", str(tmp_path / "in.mp4")],
                   check=True)
    done = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, capture_output=True,
                          text=True)
    for module in ("cv2", "av"):
        if f"No module named '{module}'" in done.stderr:
            pytest.skip(f"{module} is not installed")
    assert done.returncode == 0, done.stderr
    written = [p for p in tmp_path.glob("*.mp4") if p.name != "in.mp4"]
    assert len(written) == 1
    count = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                            "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                            str(written[0])], capture_output=True, text=True, check=True)
    assert count.stdout.strip() == "5"
