#!/usr/bin/env python3
"""scripts/check-layers on small trees made for each case: it names each kind of breach, and passes what is allowed."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers"

# Headers that every case's tree has, each empty.
BASE = ["src/image/dib.h", "src/image/dib.cpp", "src/imaging/blend.h", "src/videofilter/frame_pipeline.h",
        "src/videofilter/directshow/qorfx.h", "src/videofilter/directshow/base/media_type.h",
        "tests/support/images.h", "tests/image/local_fixture.h", "fuzz/fuzz_input.h", "examples/bmp_file.h"]

# (file, its include line, the breach expected: None when it is allowed)
CASES = [
    ("src/image/dib_view.h", '#include "imaging/blend.h"', "src/image/dib_view.h:1: includes imaging/blend.h from "
     "imaging/, a later layer than image/"),
    ("src/image/dib.cpp", '#include "videofilter/frame_pipeline.h"', "src/image/dib.cpp:1: includes "
     "videofilter/frame_pipeline.h from videofilter/"),
    ("src/image/rows.h", '#include "../imaging/blend.h"', "src/image/rows.h:1: includes ../imaging/blend.h from "
     "imaging/"),
    ("src/image/rows.h", "#include <imaging/blend.h>", "src/image/rows.h:1: includes imaging/blend.h from imaging/"),
    ("src/videofilter/frame_resize.h", '#include "videofilter/directshow/qorfx.h"', "from videofilter/directshow/, "
     "a later layer than videofilter/"),
    ("src/videofilter/directshow/base/pin.h", '#include "videofilter/directshow/qorfx.h"', "a later layer than "
     "videofilter/directshow/base/"),
    ("src/imaging/mask.h", '#include "support/images.h"', "src/imaging/mask.h:1: includes support/images.h, which is "
     "not part of the engine"),
    ("src/imaging/mask.cpp", '#include "image/dib.cpp"', "includes image/dib.cpp, which is not a header"),
    ("tests/image/dib_test.cpp", '#include "image/dib.cpp"', "includes image/dib.cpp, which is not a header"),
    ("tests/image/dib_test.cpp", '#include "../../src/image/dib.h"', "reaches the engine's header "
     "../../src/image/dib.h by a relative path"),
    ("examples/gallery.cpp", '#include "support/images.h"', "examples/gallery.cpp:1: includes support/images.h from "
     "outside examples/ and the public headers"),
    ("fuzz/image/read_target.cpp", '#include "support/images.h"', "from outside fuzz/"),
    ("tests/image/dib_test.cpp", '#include "../support/images.h"', "reaches ../support/images.h by a path out of its "
     "folder"),
    # Allowed: an earlier layer, the own layer, the shell over the pipeline, the clients' own and public headers.
    ("src/imaging/blend.cpp", '#include "image/dib.h"', None),
    ("src/imaging/blend.cpp", '#include "blend.h"', None),
    ("src/videofilter/directshow/qorfx_filter.h", '#include "videofilter/directshow/base/media_type.h"', None),
    ("src/videofilter/directshow/qorfx_filter.cpp", '#include "videofilter/frame_pipeline.h"', None),
    ("tests/image/dib_test.cpp", '#include "support/images.h"\n#include "local_fixture.h"\n'
     '#include "videofilter/directshow/qorfx.h"\n#include <vector>\n#include "lcms2.h"', None),
    ("fuzz/image/read_target.cpp", '#include "fuzz_input.h"\n#include "image/dib.h"', None),
    ("examples/gallery.cpp", '#include "bmp_file.h"\n#include "imaging/blend.h"', None),
]


class CheckLayers(unittest.TestCase):
    def test_each_case(self):
        for file, text, breach in CASES:
            with self.subTest(file=file, include=text), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                for header in BASE:
                    (root / header).parent.mkdir(parents=True, exist_ok=True)
                    (root / header).touch()
                (root / file).parent.mkdir(parents=True, exist_ok=True)
                (root / file).write_text(text + "\n")
                run = subprocess.run([sys.executable, str(SCRIPT), folder], capture_output=True, text=True)
                if breach is None:
                    self.assertEqual((run.returncode, run.stdout), (0, "includes point one way\n"))
                else:
                    self.assertEqual(run.returncode, 1)
                    self.assertEqual(len(run.stdout.splitlines()), 1, run.stdout)
                    self.assertIn(breach, run.stdout)


if __name__ == "__main__":
    unittest.main()
