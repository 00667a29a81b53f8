#!/usr/bin/env python3
"""Tunes the perceptual quantization table family of Optimise for Size.

Encodes a few photographs at a few qualities with zentrik-cli --optimize-size, the
family's parameters passed in ZENTRIK_TUNE_TABLES (base, luma slope, gamma, oblique,
dc, chroma ratio, chroma slope, gamma, oblique, dc, tilt, chroma tilt; see
PerceptualTableFamily), the search's in ZENTRIK_TUNE_STRENGTH, ZENTRIK_TUNE_CHROMA
(kPerceptualStrength, kPerceptualSubsampledChromaStrength), ZENTRIK_TUNE_WEXP,
ZENTRIK_TUNE_FLOOR and ZENTRIK_TUNE_EPOW (TrellisShape), scores the decodes with the
oracle SSIMULACRA2 and Butteraugli tools and takes the BD-rate against cjpeg -optimize
with bench/rate.py's curves. A coordinate search then moves one parameter at a time
while the mean of the two BD-rates falls. Without --search it scores the build once
(so it also measures a build as it is).

The program reads none of these variables: for tuning, make a build whose
DefaultPerceptualTables, TrellisStrengthForQuality, TrellisComponentStrength and
TrellisShapeFor take them from the environment (a few lines of std::getenv), and
write the values found back into those constants.

  bench/tune_tables.py --cli build/zentrik-cli [--rate-dir DIR_OF_RATE_PY] \\
      --pictures a.png b.png ... [--qualities 30,45,60,75,85,95] [--start P,P,...] [--search]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from multiprocessing import Pool



def oracle(name):
    """An oracle tool's path: in the folder ZENTRIK_TOOLS names when set, else on PATH."""
    folder = os.environ.get("ZENTRIK_TOOLS")
    path = os.path.join(folder, name) if folder else shutil.which(name)
    if not path or not os.access(path, os.X_OK):
        sys.exit("%s not found (ZENTRIK_TOOLS or PATH)" % name)
    return path


NAMES = ["base", "luma.slope", "luma.gamma", "luma.oblique", "luma.dc", "chroma_ratio",
         "chroma.slope", "chroma.gamma", "chroma.oblique", "chroma.dc", "tilt", "chroma_tilt",
         "strength", "chroma_strength", "step_weight_exponent", "energy_floor", "energy_power"]


def run(cmd, env=None):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    if r.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(cmd), r.stderr.decode()[-400:]))
    return r.stdout.decode()


def ppm_of(png, work):
    ppm = os.path.join(work, os.path.basename(png) + ".src.ppm")
    if not os.path.exists(ppm):
        with open(ppm, "wb") as f:
            f.write(subprocess.run(["pngtopnm", png], stdout=subprocess.PIPE, check=True).stdout)
    return ppm


def measure(task):
    (kind, png, q, params, cli, work, extra) = task
    ppm = ppm_of(png, work)
    tag = "%s.%s.%d.%d" % (os.path.basename(png), kind, q, os.getpid())
    out = os.path.join(work, tag + ".jpg")
    dec = os.path.join(work, tag + ".ppm")
    env = dict(os.environ)
    if kind == "cjpeg":
        run(["cjpeg", "-optimize", "-quality", str(q), "-outfile", out, ppm])
    else:
        p = params
        env["ZENTRIK_TUNE_TABLES"] = ",".join("%.6g" % v for v in p[:12])
        env["ZENTRIK_TUNE_STRENGTH"] = "%.6g" % p[12]
        env["ZENTRIK_TUNE_CHROMA"] = "%.6g" % p[13]
        for name, v in zip(("WEXP", "FLOOR", "EPOW"), p[14:]):
            env["ZENTRIK_TUNE_" + name] = "%.6g" % v
        extra = extra + (["--progressive"] if kind == "prog" else [])
        run([cli, "-q", str(q), "--optimize-size", "--strip-profile", "--quiet", "-o", out,
             "--overwrite"] + extra + [png], env)
    size = os.path.getsize(out)
    run(["djpeg", "-outfile", dec, out])
    s2 = float(run([oracle("ssimulacra2"), ppm, dec]).split()[0])
    ba = run([oracle("butteraugli_main"), ppm, dec, "--pnorm", "3"])
    ba3 = float(re.search(r"3-norm:\s*([0-9.eE+-]+)", ba).group(1))
    os.remove(out)
    os.remove(dec)
    return (png, q, size, s2, ba3)


_pixels = {}


def pixels(png):
    if png not in _pixels:
        out = run(["file", png])
        m = re.search(r"(\d+) x (\d+)", out)
        _pixels[png] = int(m.group(1)) * int(m.group(2))
    return _pixels[png]


def rows_of(results):
    rows = {}
    for (png, q, size, s2, ba3) in results:
        rows.setdefault(png, []).append({"bpp": size * 8.0 / pixels(png), "ssimulacra2": s2,
                                         "butteraugli3": ba3})
    return rows


def bd(rate, test_rows, ref_rows):
    out = []
    for metric, higher in (("ssimulacra2", True), ("butteraugli3", False)):
        vals = []
        for png in ref_rows:
            t = rate.curve(test_rows[png], metric, higher)
            r = rate.curve(ref_rows[png], metric, higher)
            v = rate.bd_rate(t, r, "pchip")
            if v is not None:
                vals.append(v)
        out.append(sum(vals) / len(vals))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--rate-dir", default=os.path.dirname(os.path.abspath(__file__)),
                    help="where rate.py is (default: beside this script)")
    ap.add_argument("--pictures", nargs="+", required=True)
    ap.add_argument("--qualities", default="30,45,60,75,85,95")
    ap.add_argument("--ref-qualities", default="30,35,40,45,50,55,60,65,70,75,80,85,90,95")
    ap.add_argument("--start", default="18,8.625,1.75,0.35,0.85,1,9,1.5,0.5,0.85,-0.075,-0.075,"
                    "1.2,0.4,0.375,1.5,1.6", help="the parameters, in the order of NAMES")
    ap.add_argument("--search", action="store_true")
    ap.add_argument("--progressive", action="store_true")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--only", default="", help="indices of the parameters to search")
    ap.add_argument("--extra", default="", help="more zentrik-cli options")
    ap.add_argument("-j", type=int, default=8)
    args = ap.parse_args()
    sys.path.insert(0, args.rate_dir)
    import rate  # noqa: E402

    qs = [int(x) for x in args.qualities.split(",")]
    work = tempfile.mkdtemp(prefix="tune_tables.")
    for p in args.pictures:
        ppm_of(p, work)
    pool = Pool(args.j)
    ref = rows_of(pool.map(measure, [("cjpeg", p, q, None, None, work, []) for p in args.pictures
                                     for q in map(int, args.ref_qualities.split(","))]))
    kind = "prog" if args.progressive else "base"
    cache = {}

    def score(params):
        key = tuple(round(v, 5) for v in params)
        if key not in cache:
            res = pool.map(measure, [(kind, p, q, params, args.cli, work, args.extra.split()) for p in args.pictures
                                     for q in qs])
            s2, ba = bd(rate, rows_of(res), ref)
            cache[key] = (s2, ba, (s2 + ba) / 2)
            print("%7.2f %7.2f %7.2f  %s" % (s2, ba, (s2 + ba) / 2,
                                             ",".join("%.4g" % v for v in params)), flush=True)
        return cache[key][2]

    params = [float(x) for x in args.start.split(",")]
    best = score(params)
    if not args.search:
        return
    steps = [2, 1.5, 0.5, 0.3, 0.15, 0.15, 1.5, 0.5, 0.3, 0.15, 0.15, 0.15, 0.2, 0.2, 0.25, 0.5,
             0.2]
    params += [1.0, 1.0, 1.0][len(params) - 14:] if len(params) < 17 else []
    only = [int(x) for x in args.only.split(",")] if args.only else range(len(params))
    for _ in range(args.rounds):
        for i in only:
            for sign in (1, -1):
                while True:
                    trial = list(params)
                    trial[i] += sign * steps[i]
                    if trial[i] <= 0 and i not in (3, 8, 10, 11, 14):
                        break
                    s = score(trial)
                    if s < best - 0.02:
                        best, params = s, trial
                        print("  ->", NAMES[i], "%.4g" % trial[i], flush=True)
                    else:
                        break
            print("best %.3f  %s" % (best, ",".join("%.4g" % v for v in params)), flush=True)
        steps = [s / 2 for s in steps]


if __name__ == "__main__":
    main()
