#!/usr/bin/env python3
"""The arithmetic of bench/rate.py: curves, BD-rate, quality lists and PNM reading."""

import math
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import rate  # noqa: E402


def rows(points, metric="ssimulacra2"):
    return [{"bpp": bpp, metric: value} for bpp, value in points]


# A rate-quality curve of the usual shape: the metric rises with the log of the rate.
REFERENCE = [(0.4 + 0.15 * i, 40 + 30 * math.log(1 + 0.5 * i)) for i in range(14)]


class BdRateTest(unittest.TestCase):
    def fits(self):
        return ["pchip"] + (["cubic"] if rate.np is not None else [])

    def test_a_constant_rate_factor_is_found_by_every_fit(self):
        for factor, expected in [(0.8, -20.0), (1.0, 0.0), (1.25, 25.0)]:
            test = [(bpp * factor, v) for bpp, v in REFERENCE]
            for fit in self.fits():
                with self.subTest(factor=factor, fit=fit):
                    got = rate.bd_rate(rate.curve(rows(test), "ssimulacra2", True),
                                       rate.curve(rows(REFERENCE), "ssimulacra2", True), fit)
                    self.assertAlmostEqual(got, expected, places=3)

    def test_a_lower_is_better_metric_gives_the_same_sign(self):
        ref = [(bpp, 10.0 / (1 + bpp)) for bpp, _ in REFERENCE]
        test = [(bpp * 0.9, v) for bpp, v in ref]
        got = rate.bd_rate(rate.curve(rows(test, "d"), "d", False),
                           rate.curve(rows(ref, "d"), "d", False), "pchip")
        self.assertAlmostEqual(got, -10.0, places=3)

    def test_only_the_common_range_counts(self):
        # The test curve is 20 % smaller up to metric 60 and equal above; the range
        # limit keeps to the equal part (past the interval whose slopes see the step).
        test = [(bpp * (0.8 if v <= 60 else 1.0), v) for bpp, v in REFERENCE]
        whole = rate.bd_rate(rate.curve(rows(test), "ssimulacra2", True),
                             rate.curve(rows(REFERENCE), "ssimulacra2", True), "pchip")
        top = rate.bd_rate(rate.curve(rows(test), "ssimulacra2", True),
                           rate.curve(rows(REFERENCE), "ssimulacra2", True), "pchip", 70, None)
        self.assertLess(whole, -5)
        self.assertAlmostEqual(top, 0.0, places=6)

    def test_curves_without_a_common_range_give_no_figure(self):
        low = [(1.0, 30.0), (2.0, 40.0)]
        high = [(1.0, 50.0), (2.0, 60.0)]
        self.assertIsNone(rate.bd_rate(rate.curve(rows(low), "ssimulacra2", True),
                                       rate.curve(rows(high), "ssimulacra2", True), "pchip"))
        self.assertIsNone(rate.bd_rate(rate.curve(rows(low[:1]), "ssimulacra2", True),
                                       rate.curve(rows(low), "ssimulacra2", True), "pchip"))

    def test_a_point_a_cheaper_one_matches_is_left_out(self):
        c = rate.curve(rows([(1.0, 50.0), (2.0, 60.0), (1.5, 49.0), (2.5, 60.0),
                             (3.0, float("nan"))]), "ssimulacra2", True)
        self.assertEqual(c, [(50.0, math.log(1.0)), (60.0, math.log(2.0))])


class QualitiesTest(unittest.TestCase):
    def test_lists(self):
        self.assertEqual(rate.parse_qualities("30:95:5"), list(range(30, 96, 5)))
        self.assertEqual(rate.parse_qualities("90:96:2,30,30"), [30, 90, 92, 94, 96])

    def test_bad_lists_are_refused(self):
        for text in ["", "30-95", "0:50:5", "90:101"]:
            with self.subTest(text=text), self.assertRaises(SystemExit):
                rate.parse_qualities(text)


@unittest.skipIf(rate.np is None, "numpy is not installed")
class PixelsTest(unittest.TestCase):
    def write(self, data):
        f = tempfile.NamedTemporaryFile(suffix=".pnm", delete=False)
        f.write(data)
        f.close()
        self.addCleanup(os.remove, f.name)
        return f.name

    def test_ppm_with_a_comment_and_pgm_as_rgb(self):
        ppm = rate.read_pnm(self.write(b"P6\n# made here\n2 1\n255\n" + bytes([1, 2, 3, 4, 5, 6])))
        self.assertEqual(ppm.shape, (1, 2, 3))
        self.assertEqual(ppm[0, 1].tolist(), [4, 5, 6])
        pgm = rate.read_pnm(self.write(b"P5 2 1 255\n" + bytes([7, 9])))
        self.assertEqual(pgm[0, 1].tolist(), [9, 9, 9])

    def test_sixteen_bits_are_refused(self):
        with self.assertRaises(ValueError):
            rate.read_pnm(self.write(b"P6 1 1 65535\n" + bytes(6)))

    def test_identical_pictures_and_a_known_error(self):
        a = rate.np.full((16, 16, 3), 100, dtype=rate.np.uint8)
        b = a.copy()
        self.assertEqual(rate.psnr_rgb(a, b), 99.0)
        self.assertAlmostEqual(rate.ssim(a, b), 1.0)
        b[:, :, :] = 110  # MSE 100
        self.assertAlmostEqual(rate.psnr_rgb(a, b), 10 * math.log10(255 * 255 / 100.0))
        self.assertLess(rate.ssim(a, b), 1.0)


if __name__ == "__main__":
    unittest.main()
