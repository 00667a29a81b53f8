#!/usr/bin/env python3
"""BD-rate of JPEG encoders on a folder of PNG photographs.

Every picture is encoded by every encoder at every quality, decoded with the
system's djpeg, and scored against its source with SSIMULACRA2 and Butteraugli
(the 3-norm and the max distance, from the tools of the public libjxl sources),
with PSNR of the RGB samples and with SSIM (computed here, as Zentrik's status
bar computes them). Then, per picture, the Bjontegaard rate difference of each
encoder against the reference (`cjpeg -optimize` by default) is taken over the
metric range both curves cover, and the table gives the mean of those
per-picture figures: negative means smaller files at the same metric value.

Only the Python standard library and numpy are needed. See bench/rate.sh and the
README's "Compression measured" section for how to run it.
"""

import argparse
import csv
import hashlib
import json
import math
import multiprocessing
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import numpy as np
except ImportError:  # pragma: no cover - told to the user below
    np = None

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

# name -> (label, command template). {in_png} {in_ppm} {out} {q} are filled in;
# a leading tool name in braces is looked up by find_tool().
ENCODERS = [
    ("zentrik", "Zentrik, default",
     "{zentrik-cli} -q {q} -o {out} {in_png}"),
    ("zentrik-size", "Zentrik, `--optimize-size` (as the window offers it)",
     "{zentrik-cli} -q {q} --optimize-size -o {out} {in_png}"),
    ("zentrik-best", "Zentrik, `--optimize-size --tables tuned --progressive`",
     "{zentrik-cli} -q {q} --optimize-size --tables tuned --progressive -o {out} {in_png}"),
    ("cjpeg", "`cjpeg -optimize` (libjpeg-turbo)",
     "{cjpeg} -quality {q} -optimize -outfile {out} {in_ppm}"),
    ("cjpeg-prog", "`cjpeg -optimize -progressive`",
     "{cjpeg} -quality {q} -optimize -progressive -outfile {out} {in_ppm}"),
    ("mozjpeg", "mozjpeg (npm `sharp`, `mozjpeg: true`)",
     "{node} -e " + shlex.quote(
         "require('sharp')(process.argv[1]).jpeg({{quality: +process.argv[2], mozjpeg: true}})"
         ".toFile(process.argv[3]).catch(e => {{ console.error(String(e)); process.exit(1); }})")
     + " {in_png} {q} {out}"),
    ("jpegli", "jpegli 4:2:0 (`cjpegli --chroma_subsampling=420`)",
     "{cjpegli} {in_png} {out} -q {q} --chroma_subsampling=420 --quiet"),
    ("jpegli-noaq", "jpegli 4:2:0 without adaptive quantization",
     "{cjpegli} {in_png} {out} -q {q} --chroma_subsampling=420 --noadaptive_quantization --quiet"),
]

# name, label, whether a higher value is better
METRICS = [
    ("ssimulacra2", "SSIMULACRA2", True),
    ("butteraugli3", "Butteraugli 3-norm", False),
    ("butteraugli", "Butteraugli max", False),
    ("psnr", "PSNR (RGB)", True),
    ("ssim", "SSIM", True),
]
DEFAULT_METRICS = ["ssimulacra2", "butteraugli3", "psnr", "ssim"]

CSV_FIELDS = ["picture", "encoder", "quality", "width", "height", "bytes", "bpp",
              "ssimulacra2", "butteraugli", "butteraugli3", "psnr", "ssim"]


def die(message):
    print("rate: " + message, file=sys.stderr)
    sys.exit(2)


# ---------------------------------------------------------------- tools

def tool_dirs(args):
    dirs = []
    for d in (args.tools, os.environ.get("ZENTRIK_TOOLS")):
        if d:
            dirs.append(d)
    return dirs


def find_tool(name, args):
    """A tool's path: an environment variable (ZENTRIK_CLI, CJPEGLI, ...), then the
    tools folders, then the repository's build folder (zentrik-cli), then PATH."""
    env = os.environ.get(name.upper().replace("-", "_"))
    if name == "zentrik-cli" and args.zentrik:
        env = args.zentrik
    if env:
        return env if os.access(env, os.X_OK) else None
    for d in tool_dirs(args):
        p = os.path.join(d, name)
        if os.access(p, os.X_OK):
            return p
    if name == "zentrik-cli":
        p = os.path.join(REPO, "build", "zentrik-cli")
        if os.access(p, os.X_OK):
            return p
    return shutil.which(name)


def find_sharp(args):
    """The node_modules folder that holds sharp, or None."""
    candidates = [args.sharp, os.environ.get("ZENTRIK_SHARP")]
    for d in tool_dirs(args):
        candidates.append(os.path.join(d, "..", "node", "node_modules"))
        candidates.append(os.path.join(d, "node_modules"))
    for c in candidates:
        if not c:
            continue
        c = os.path.abspath(c)
        if os.path.basename(c) != "node_modules" and os.path.isdir(os.path.join(c, "node_modules")):
            c = os.path.join(c, "node_modules")
        if os.path.isfile(os.path.join(c, "sharp", "package.json")):
            return c
    return None


# ---------------------------------------------------------------- pictures

def read_pnm(path):
    """An 8-bit PPM or PGM as a height x width x 3 uint8 array."""
    with open(path, "rb") as f:
        data = f.read()
    tokens = []
    pos = 0
    while len(tokens) < 4:
        m = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(data, pos)
        if not m:
            raise ValueError(path + ": not a PNM file")
        tokens.append(m.group(2))
        pos = m.end()
    pos += 1  # the single white space after maxval
    magic, w, h, maxval = tokens[0], int(tokens[1]), int(tokens[2]), int(tokens[3])
    if maxval != 255 or magic not in (b"P6", b"P5"):
        raise ValueError(path + ": only 8-bit binary PPM/PGM is read")
    channels = 3 if magic == b"P6" else 1
    a = np.frombuffer(data, dtype=np.uint8, count=w * h * channels, offset=pos)
    a = a.reshape(h, w, channels)
    if channels == 1:
        a = np.repeat(a, 3, axis=2)
    return a


def psnr_rgb(a, b):
    d = a.astype(np.float64) - b.astype(np.float64)
    mse = float(np.mean(d * d))
    return 99.0 if mse == 0 else 10.0 * math.log10(255.0 * 255.0 / mse)


def luma(a):
    a = a.astype(np.float64)
    return 0.299 * a[:, :, 0] + 0.587 * a[:, :, 1] + 0.114 * a[:, :, 2]


def window_sums(x, size, step):
    """Sums over size x size windows whose corners step by `step` pixels."""
    h, w = x.shape
    s = np.zeros((h + 1, w + 1))
    s[1:, 1:] = np.cumsum(np.cumsum(x, axis=0), axis=1)
    wy, wx = min(size, h), min(size, w)
    ys = np.arange(0, h - wy + 1, step)
    xs = np.arange(0, w - wx + 1, step)
    y0, x0 = ys[:, None], xs[None, :]
    return s[y0 + wy, x0 + wx] - s[y0, x0 + wx] - s[y0 + wy, x0] + s[y0, x0], wy * wx


def ssim(a, b):
    """SSIM of the luma: 8 x 8 uniform windows stepped by 4 pixels, population
    statistics, C1 = (0.01 * 255)^2, C2 = (0.03 * 255)^2, mean over the windows
    (the definition Zentrik's status bar uses)."""
    x, y = luma(a), luma(b)
    sx, n = window_sums(x, 8, 4)
    sy, _ = window_sums(y, 8, 4)
    sxx, _ = window_sums(x * x, 8, 4)
    syy, _ = window_sums(y * y, 8, 4)
    sxy, _ = window_sums(x * y, 8, 4)
    mx, my = sx / n, sy / n
    vx = np.maximum(sxx / n - mx * mx, 0)
    vy = np.maximum(syy / n - my * my, 0)
    cxy = sxy / n - mx * my
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    v = ((2 * mx * my + c1) * (2 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2))
    return float(np.mean(v))


# ---------------------------------------------------------------- one encode

_source_cache = {}


# The pictures run side by side, so each encoder keeps to one thread (Zentrik's
# output is the same for any thread count).
_ENV = dict(os.environ)
_ENV.setdefault("ZENTRIK_THREADS", "1")


def run(cmd, what):
    r = subprocess.run(cmd, shell=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=_ENV)
    if r.returncode != 0:
        raise RuntimeError("%s failed (%d): %s\n%s" % (what, r.returncode, cmd,
                                                      r.stderr.decode(errors="replace")[-800:]))
    return r.stdout.decode(errors="replace")


def measure(task):
    """Encodes, decodes and scores one picture at one quality with one encoder."""
    (picture, in_png, in_ppm, encoder, template, q, work, tools) = task
    base = os.path.join(work, "%s.%s.q%d" % (os.path.basename(picture), encoder, q))
    out = base + ".jpg"
    dec = base + ".ppm"
    try:
        cmd = template.format(in_png=shlex.quote(in_png), in_ppm=shlex.quote(in_ppm),
                              out=shlex.quote(out), q=q, **tools)
        run(cmd, encoder)
        size = os.path.getsize(out)
        run("%s -outfile %s %s" % (tools["djpeg"], shlex.quote(dec), shlex.quote(out)), "djpeg")
        s2 = float(run("%s %s %s" % (tools["ssimulacra2"], shlex.quote(in_ppm), shlex.quote(dec)),
                       "ssimulacra2").split()[0])
        ba_text = run("%s %s %s --pnorm 3" % (tools["butteraugli_main"], shlex.quote(in_ppm),
                                              shlex.quote(dec)), "butteraugli_main")
        ba_max = float(ba_text.split()[0])
        m = re.search(r"3-norm:\s*([0-9.eE+-]+)", ba_text)
        ba3 = float(m.group(1)) if m else float("nan")
        src = _source_cache.get(in_ppm)
        if src is None:
            _source_cache.clear()
            src = _source_cache[in_ppm] = read_pnm(in_ppm)
        got = read_pnm(dec)
        if got.shape != src.shape:
            raise RuntimeError("%s: decoded size %s differs from the source's %s"
                               % (out, got.shape, src.shape))
        h, w = src.shape[:2]
        row = {"picture": picture, "encoder": encoder, "quality": q, "width": w, "height": h,
               "bytes": size, "bpp": size * 8.0 / (w * h), "ssimulacra2": s2,
               "butteraugli": ba_max, "butteraugli3": ba3, "psnr": psnr_rgb(src, got),
               "ssim": ssim(src, got)}
        return row, None
    except Exception as e:  # reported by the parent, the run goes on
        return None, "%s %s q%d: %s" % (picture, encoder, q, e)
    finally:
        for p in (out, dec):
            try:
                os.remove(p)
            except OSError:
                pass


# ---------------------------------------------------------------- BD-rate

def pchip_integral(xs, ys, lo, hi, samples=400):
    """The integral over [lo, hi] of the monotone piecewise-cubic (Fritsch-Carlson)
    interpolant through (xs, ys), xs strictly increasing."""
    n = len(xs)
    hk = [xs[i + 1] - xs[i] for i in range(n - 1)]
    dk = [(ys[i + 1] - ys[i]) / hk[i] for i in range(n - 1)]
    m = [0.0] * n
    m[0], m[-1] = dk[0], dk[-1]
    for i in range(1, n - 1):
        if dk[i - 1] * dk[i] <= 0:
            m[i] = 0.0
        else:
            w1 = 2 * hk[i] + hk[i - 1]
            w2 = hk[i] + 2 * hk[i - 1]
            m[i] = (w1 + w2) / (w1 / dk[i - 1] + w2 / dk[i])

    def f(x):
        i = 0
        while i < n - 2 and x > xs[i + 1]:
            i += 1
        t = (x - xs[i]) / hk[i]
        h00 = (1 + 2 * t) * (1 - t) ** 2
        h10 = t * (1 - t) ** 2
        h01 = t * t * (3 - 2 * t)
        h11 = t * t * (t - 1)
        return h00 * ys[i] + h10 * hk[i] * m[i] + h01 * ys[i + 1] + h11 * hk[i] * m[i + 1]

    step = (hi - lo) / samples
    total = 0.5 * (f(lo) + f(hi))
    for k in range(1, samples):
        total += f(lo + k * step)
    return total * step


def cubic_integral(xs, ys, lo, hi):
    c = np.polyfit(xs, ys, 3 if len(xs) > 3 else len(xs) - 1)
    p = np.polyint(c)
    return float(np.polyval(p, hi) - np.polyval(p, lo))


def curve(rows, metric, higher_better):
    """(metric, log rate) points of one encoder on one picture, in increasing metric
    order (metric negated when lower is better), with every point that a cheaper
    point matches or beats left out."""
    pts = []
    for r in rows:
        v = r[metric]
        if v is None or (isinstance(v, float) and math.isnan(v)) or r["bpp"] <= 0:
            continue
        pts.append((r["bpp"], v if higher_better else -v))
    pts.sort()
    kept = []
    for bpp, v in pts:
        if kept and v <= kept[-1][0]:
            continue
        kept.append((v, math.log(bpp)))
    return kept


def bd_rate(test, ref, fit, lo_limit=None, hi_limit=None):
    """The Bjontegaard rate difference of test against ref, in percent; None when
    the curves share no range."""
    if len(test) < 2 or len(ref) < 2:
        return None
    lo = max(test[0][0], ref[0][0])
    hi = min(test[-1][0], ref[-1][0])
    if lo_limit is not None:
        lo = max(lo, lo_limit)
    if hi_limit is not None:
        hi = min(hi, hi_limit)
    if hi <= lo:
        return None
    integral = pchip_integral if fit == "pchip" else cubic_integral
    it = integral([p[0] for p in test], [p[1] for p in test], lo, hi)
    ir = integral([p[0] for p in ref], [p[1] for p in ref], lo, hi)
    return (math.exp((it - ir) / (hi - lo)) - 1.0) * 100.0


def table(rows, encoders, labels, metrics, reference, fit, title, limits):
    by = {}
    for r in rows:
        by.setdefault((r["picture"], r["encoder"]), []).append(r)
    pictures = sorted({r["picture"] for r in rows})
    lines = []
    head = ["encoder"] + [("%s %s" % (title, m[1])).strip() for m in metrics]
    lines.append("| " + " | ".join(head) + " |")
    lines.append("|" + "---|" * len(head))
    notes = []
    for enc in encoders:
        cells = [labels.get(enc, enc)]
        if enc == reference:
            lines.append("| " + " | ".join(cells + ["0 (reference)"] * len(metrics)) + " |")
            continue
        for name, label, higher in metrics:
            lo, hi = limits.get(name, (None, None))
            if not higher:
                lo, hi = (-hi if hi is not None else None), (-lo if lo is not None else None)
            figures = []
            for p in pictures:
                t = by.get((p, enc))
                ref = by.get((p, reference))
                if not t or not ref:
                    continue
                v = bd_rate(curve(t, name, higher), curve(ref, name, higher), fit, lo, hi)
                if v is not None:
                    figures.append(v)
            if not figures:
                cells.append("n/a")
                continue
            mean = sum(figures) / len(figures)
            cell = ("%+.1f %%" % mean).replace("-", "\u2212")
            if len(figures) < len(pictures):
                cell += " (%d/%d)" % (len(figures), len(pictures))
                notes.append(enc)
            cells.append(cell)
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def per_picture(rows, encoders, labels, metric, reference, fit):
    """Each picture's BD-rate by one metric, a column per encoder."""
    by = {}
    for r in rows:
        by.setdefault((r["picture"], r["encoder"]), []).append(r)
    name, label, higher = metric
    encs = [e for e in encoders if e != reference]
    out = ["| picture (%s) | %s |" % (label, " | ".join(encs)), "|" + "---|" * (len(encs) + 1)]
    for p in sorted({r["picture"] for r in rows}):
        cells = [p]
        for e in encs:
            t, ref = by.get((p, e)), by.get((p, reference))
            v = bd_rate(curve(t, name, higher), curve(ref, name, higher), fit) if t and ref else None
            cells.append("n/a" if v is None else "%+.1f" % v)
        out.append("| " + " | ".join(cells) + " |")
    return "\n".join(out)


def mean_bpp(rows, encoders, labels, pictures_count):
    out = ["| encoder | mean bpp over the qualities | mean SSIMULACRA2 | mean Butteraugli 3-norm |",
           "|---|---|---|---|"]
    for enc in encoders:
        rs = [r for r in rows if r["encoder"] == enc]
        if not rs:
            continue
        out.append("| %s | %.3f | %.2f | %.3f |" % (
            labels.get(enc, enc), sum(r["bpp"] for r in rs) / len(rs),
            sum(r["ssimulacra2"] for r in rs) / len(rs),
            sum(r["butteraugli3"] for r in rs) / len(rs)))
    return "\n".join(out)


# ---------------------------------------------------------------- main

def parse_qualities(text):
    qs = []
    for part in text.split(","):
        m = re.fullmatch(r"(\d+)(?::(\d+)(?::(\d+))?)?", part.strip())
        if not m:
            die("bad quality list %r (e.g. 30:95:5 or 30,50,70:95:5)" % text)
        a = int(m.group(1))
        b = int(m.group(2)) if m.group(2) else a
        s = int(m.group(3)) if m.group(3) else 1
        qs.extend(range(a, b + 1, s))
    qs = sorted(set(qs))
    if not qs or qs[0] < 1 or qs[-1] > 100:
        die("qualities must lie in 1..100")
    return qs


def read_csv(path):
    rows = []
    with open(path, newline="") as f:
        for r in csv.DictReader(f):
            for k in ("quality", "width", "height", "bytes"):
                r[k] = int(r[k])
            for k in ("bpp", "ssimulacra2", "butteraugli", "butteraugli3", "psnr", "ssim"):
                r[k] = float(r[k])
            rows.append(r)
    return rows


def main():
    ap = argparse.ArgumentParser(
        description="BD-rate of JPEG encoders on a folder of PNG photographs, against "
                    "`cjpeg -optimize`, by SSIMULACRA2, Butteraugli, PSNR and SSIM.")
    ap.add_argument("folder", nargs="?", help="folder of .png pictures (8-bit RGB or grey)")
    ap.add_argument("-q", "--qualities", default="30:95:5",
                    help="qualities as FROM:TO:STEP lists, e.g. 30:95:5 (default) or 30:80:5,82:96:2")
    ap.add_argument("-e", "--encoders", default=None,
                    help="comma list of encoders to run (default: all that are found); known: "
                         + ", ".join(e[0] for e in ENCODERS))
    ap.add_argument("--encoder", action="append", default=[], metavar="NAME=COMMAND",
                    help="an extra encoder: a shell command with {in_png} (or {in_ppm}), {out} "
                         "and {q}; tool names in braces such as {zentrik-cli} are found as usual. "
                         "Repeatable")
    ap.add_argument("-m", "--metrics", default=",".join(DEFAULT_METRICS),
                    help="comma list of the table's metrics (default %s; also butteraugli "
                         "for the max distance)" % ",".join(DEFAULT_METRICS))
    ap.add_argument("--reference", default="cjpeg", help="the encoder the rates are against")
    ap.add_argument("--fit", choices=["pchip", "cubic"], default="pchip",
                    help="curve of log rate over the metric: monotone piecewise cubic through "
                         "the points (default) or a least-squares cubic")
    ap.add_argument("--range", action="append", default=[], metavar="METRIC=LO:HI",
                    help="limit a metric's common range, e.g. ssimulacra2=75:100")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--tools", help="folder of the tools (also ZENTRIK_TOOLS)")
    ap.add_argument("--zentrik", help="zentrik-cli to use (also ZENTRIK_CLI; default "
                                      "the repository's build/zentrik-cli, then PATH)")
    ap.add_argument("--sharp", help="node_modules folder holding sharp (also ZENTRIK_SHARP; "
                                    "default <tools>/../node/node_modules)")
    ap.add_argument("--csv", help="write every measurement to this CSV file")
    ap.add_argument("--from-csv", action="append", default=[],
                    help="make the table from measurements written before (repeatable); "
                         "no encoding")
    ap.add_argument("--title", default="", help="text put before each metric's column heading")
    ap.add_argument("--limit", type=int, default=0, help="use only the first N pictures")
    ap.add_argument("--details", action="store_true",
                    help="also print the mean bits per pixel and metric values per encoder")
    ap.add_argument("--per-picture", action="store_true",
                    help="also print each picture's BD-rates, a table per metric")
    args = ap.parse_args()

    if np is None:
        die("needs numpy (Debian: apt-get install python3-numpy; bench/rate.sh looks for "
            "a python3 that has it)")
    metric_names = [m.strip() for m in args.metrics.split(",") if m.strip()]
    known = {m[0]: m for m in METRICS}
    for m in metric_names:
        if m not in known:
            die("unknown metric %r (known: %s)" % (m, ", ".join(known)))
    metrics = [known[m] for m in metric_names]
    limits = {}
    for r in args.range:
        m = re.fullmatch(r"(\w+)=([0-9.]*):([0-9.]*)", r)
        if not m or m.group(1) not in known:
            die("bad --range %r (e.g. ssimulacra2=75:100)" % r)
        limits[m.group(1)] = (float(m.group(2)) if m.group(2) else None,
                              float(m.group(3)) if m.group(3) else None)

    labels = {e[0]: e[1] for e in ENCODERS}
    templates = {e[0]: e[2] for e in ENCODERS}
    order = [e[0] for e in ENCODERS]
    for entry in args.encoder:
        if "=" not in entry:
            die("--encoder takes NAME=COMMAND")
        name, cmd = entry.split("=", 1)
        templates[name] = cmd
        labels[name] = name
        order.append(name)

    if args.from_csv:
        rows = []
        for p in args.from_csv:
            # A later file's measurements replace an earlier one's of the same
            # encoder and picture.
            new = read_csv(p)
            keys = {(r["picture"], r["encoder"]) for r in new}
            rows = [r for r in rows if (r["picture"], r["encoder"]) not in keys] + new
        present = {r["encoder"] for r in rows}
        wanted = args.encoders.split(",") if args.encoders else order + sorted(present - set(order))
        encoders = [e for e in wanted if e in present]
        if args.reference not in present:
            die("the measurements hold no %r encoder to compare against" % args.reference)
        print(table(rows, encoders, labels, metrics, args.reference, args.fit, args.title, limits))
        if args.details:
            print()
            print(mean_bpp(rows, encoders, labels, 0))
        if args.per_picture:
            for m in metrics:
                print()
                print(per_picture(rows, encoders, labels, m, args.reference, args.fit))
        return 0

    if not args.folder or not os.path.isdir(args.folder):
        die("give a folder of PNG pictures (see --help)")
    pictures = sorted(f for f in os.listdir(args.folder) if f.lower().endswith(".png"))
    if args.limit:
        pictures = pictures[:args.limit]
    if not pictures:
        die("no .png pictures in " + args.folder)
    qualities = parse_qualities(args.qualities)

    tools = {}
    for t in ("djpeg", "ssimulacra2", "butteraugli_main", "pngtopnm"):
        p = find_tool(t, args)
        if not p:
            if t == "pngtopnm":
                continue
            die("%s not found (PATH, --tools, ZENTRIK_TOOLS; djpeg is in Debian's "
                "libjpeg-turbo-progs, the metric tools are built from the libjxl sources)" % t)
        tools[t] = shlex.quote(p)
    missing = {}
    for t in ("zentrik-cli", "cjpeg", "cjpegli", "node"):
        p = find_tool(t, args)
        if p:
            tools[t] = shlex.quote(p)
        else:
            missing[t] = True
    sharp = find_sharp(args)
    if sharp and "node" in tools:
        tools["node"] = "NODE_PATH=%s %s" % (shlex.quote(sharp), tools["node"])
    else:
        missing["node"] = True

    if args.encoders:
        encoders = [e.strip() for e in args.encoders.split(",") if e.strip()]
        for e in encoders:
            if e not in templates:
                die("unknown encoder %r" % e)
    else:
        encoders = list(order)
    if args.reference not in encoders:
        encoders.insert(0, args.reference)
    runnable = []
    for e in encoders:
        needs = re.findall(r"\{([a-z][a-z0-9_-]*)\}", templates[e])
        absent = [n for n in needs if n not in ("in_png", "in_ppm", "out", "q") and n not in tools]
        if absent:
            print("rate: leaving out %s: %s not found" % (e, ", ".join(sorted(set(absent)))),
                  file=sys.stderr)
            if e == args.reference:
                die("the reference encoder %s cannot run" % e)
            continue
        runnable.append(e)

    work = tempfile.mkdtemp(prefix="zentrik-rate-")
    try:
        # Each source once as PPM: the input of cjpeg and of the metrics.
        sources = {}
        for p in pictures:
            png = os.path.abspath(os.path.join(args.folder, p))
            ppm = os.path.join(work, p + ".src.ppm")
            if "pngtopnm" in tools:
                cmd = "%s %s > %s" % (tools["pngtopnm"], shlex.quote(png), shlex.quote(ppm))
            else:
                conv = shutil.which("convert")
                if not conv:
                    die("pngtopnm (Debian's netpbm) or ImageMagick's convert is needed")
                cmd = "%s %s -depth 8 ppm:%s" % (conv, shlex.quote(png), shlex.quote(ppm))
            run(cmd, "PNG to PPM")
            try:
                read_pnm(ppm)
            except ValueError as e:
                die("%s: %s" % (p, e))
            sources[p] = (png, ppm)

        tasks = [(p, sources[p][0], sources[p][1], e, templates[e], q, work, tools)
                 for p in pictures for e in runnable for q in qualities]
        # The largest pictures first, so that the pool ends evenly.
        tasks.sort(key=lambda t: -os.path.getsize(t[2]))
        rows, errors = [], []
        start = time.time()
        with multiprocessing.Pool(max(1, args.jobs)) as pool:
            for i, (row, err) in enumerate(pool.imap_unordered(measure, tasks, chunksize=1)):
                if err:
                    errors.append(err)
                else:
                    rows.append(row)
                if sys.stderr.isatty():
                    print("\r%d/%d encodes" % (i + 1, len(tasks)), end="", file=sys.stderr)
        if sys.stderr.isatty():
            print(file=sys.stderr)
        print("rate: %d pictures x %d encoders x %d qualities in %.0f s"
              % (len(pictures), len(runnable), len(qualities), time.time() - start),
              file=sys.stderr)
        for e in errors[:20]:
            print("rate: " + e, file=sys.stderr)
        if args.csv:
            rows.sort(key=lambda r: (r["picture"], order.index(r["encoder"])
                                     if r["encoder"] in order else 99, r["quality"]))
            with open(args.csv, "w", newline="") as f:
                w = csv.DictWriter(f, fieldnames=CSV_FIELDS)
                w.writeheader()
                for r in rows:
                    w.writerow({k: round(v, 6) if isinstance(v, float) else v
                                for k, v in r.items()})
        print(table(rows, runnable, labels, metrics, args.reference, args.fit, args.title, limits))
        if args.details:
            print()
            print(mean_bpp(rows, runnable, labels, len(pictures)))
        if args.per_picture:
            for m in metrics:
                print()
                print(per_picture(rows, runnable, labels, m, args.reference, args.fit))
        return 1 if errors else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
