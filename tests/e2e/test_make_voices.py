"""tools/make-voices: the spoken numbers a new user gets at once."""

import array
import os
import subprocess
import tempfile
import unittest
import wave

from operator_case import tool

MAKE_VOICES = tool("MAKE_VOICES")


def make(*args, env=None):
    return subprocess.run([MAKE_VOICES, *args], capture_output=True, text=True, timeout=120,
                          env={**os.environ, **(env or {})})


def samples(path):
    """Sample rate and the samples scaled to -1..1; fails if not 16-bit PCM WAV."""
    with wave.open(path) as w:
        assert w.getsampwidth() == 2, "not 16-bit PCM"
        rate, frames = w.getframerate(), w.readframes(w.getnframes())
        channels = w.getnchannels()
    values = array.array("h", frames)[::channels]
    return rate, [v / 32768 for v in values]


class MakeVoicesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="voices-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.dir])

    def test_a_range_gives_one_spoken_number_a_file_starting_at_once(self):
        folder = os.path.join(self.dir, "pack")
        r = make("--range", "9-11", folder)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(folder)), ["10.wav", "11.wav", "9.wav"])

        sounds = {}
        for name in os.listdir(folder):
            rate, values = samples(os.path.join(folder, name))
            peak_at_start = max(abs(v) for v in values[:rate // 100])
            self.assertGreater(peak_at_start, 0.01, name + " starts with silence")
            self.assertGreater(max(abs(v) for v in values), 0.8, name + " is not normalised")
            self.assertTrue(0.2 < len(values) / rate < 3, name + " is not one short word")
            sounds[name] = values
        self.assertEqual(len({tuple(v) for v in sounds.values()}), 3, "two numbers sound alike")

    def test_a_second_run_keeps_what_is_there_and_force_makes_it_anew(self):
        make("--range", "3", self.dir)
        path = os.path.join(self.dir, "3.wav")
        os.utime(path, (1, 1))
        again = make("--range", "3", self.dir)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(os.stat(path).st_mtime, 1)
        forced = make("--force", "--range", "3", self.dir)
        self.assertEqual(forced.returncode, 0, forced.stderr)
        self.assertNotEqual(os.stat(path).st_mtime, 1)

    def test_without_a_folder_the_pack_goes_to_the_cache(self):
        r = make("--quiet", "--range", "0", env={"XDG_CACHE_HOME": self.dir})
        self.assertEqual((r.returncode, r.stdout), (0, ""), r.stderr)
        self.assertTrue(os.path.isfile(os.path.join(self.dir, "wireprobe", "voices", "0.wav")))

    def test_help_and_bad_arguments(self):
        help_text = make("--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertIn("usage: make-voices", help_text.stdout)
        for args in (["--range", "256"], ["--range", "7-3"], ["--range", "x"], ["--range"],
                     ["--loud"], [self.dir, self.dir]):
            with self.subTest(args=args):
                r = make(*args, env={"XDG_CACHE_HOME": self.dir})
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("make-voices: ", r.stderr)
        self.assertEqual(os.listdir(self.dir), [], "a refused run wrote files")


if __name__ == "__main__":
    unittest.main()
