"""Prints the browser build's figures beside the native ones, with the goals they answer to.

    compare.py OUT SITE

OUT holds Google Benchmark JSON outputs of the same cases: native.json, node.json and
page.json (the tracker), and native-frame.json and page-frame.json (a whole frame) when the
whole frame was measured. SITE is the page's folder: what a phone downloads before any
content, each file compressed as a web host sends it; the goal is on its HTML, JavaScript
and WebAssembly, and the interface font is listed beside.
"""

import gzip
import json
import os
import subprocess
import sys

# Per case: what it is called in the table, and the goal, as a test of (native, browser).
GOALS = {
    "BM_FollowingFrame": ("following one target", "<= 2x native", lambda n, b: b <= 2 * n),
    "BM_DetectionFrame": ("detection frame", "", None),
    "BM_WholeFrame": ("whole frame 640x480", "< 33 ms", lambda n, b: b < 33),
}
DOWNLOAD_GOAL_MB = 6


def times(path):
    """Milliseconds per case; a whole frame by its median, as the benchmark counts it."""
    if not os.path.exists(path):
        return {}
    found = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        found[b["name"]] = b.get("median_ms", b["real_time"] * scale)
    return found


def label(name):
    family, _, args = name.partition("/")
    what, _, _ = GOALS.get(family, (family, "", None))
    return f"{what} ({args})" if args else what


def table(native, others, heads):
    rows = []
    for name, n in native.items():
        family = name.partition("/")[0]
        _, goal, meets = GOALS.get(family, ("", "", None))
        cells = [label(name), f"{n:.2f}"]
        for other in others:
            cells.append(f"{other[name]:.2f}" if name in other else "-")
        b = others[-1].get(name)
        cells.append(f"{b / n:.2f}x" if b else "-")
        cells.append(f"{goal}: {'met' if meets(n, b) else 'MISSED'}" if goal and b is not None else goal)
        rows.append(cells)
    head = ["case"] + heads + ["browser/native", "goal"]
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    for r in [head] + rows:
        print("  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))).rstrip())


def brotli_size(data):
    # Node carries brotli in its zlib; Debian's Python has none.
    done = subprocess.run(["node", "-e", "const z=require('zlib');let b=[];process.stdin.on('data',d=>b.push(d))"
                           ".on('end',()=>console.log(z.brotliCompressSync(Buffer.concat(b),{params:{"
                           "[z.constants.BROTLI_PARAM_QUALITY]:11}}).length))"],
                          input=data, capture_output=True, check=True)
    return int(done.stdout)


def download(site):
    if not os.path.isdir(site):
        print(f"\nthe page's download: no site in {site} (scripts/web builds it)")
        return
    rows, code, everything = [], [0, 0, 0], [0, 0, 0]
    for f in sorted(os.listdir(site)):
        data = open(os.path.join(site, f), "rb").read()
        sizes = [len(data), len(gzip.compress(data, 9)), brotli_size(data)]
        everything = [t + s for t, s in zip(everything, sizes)]
        if f.endswith((".html", ".js", ".wasm")):
            code = [t + s for t, s in zip(code, sizes)]
        rows.append([f] + [f"{s / 1e6:.2f}" for s in sizes])
    rows.append(["html + js + wasm"] + [f"{s / 1e6:.2f}" for s in code])
    rows.append(["every file"] + [f"{s / 1e6:.2f}" for s in everything])
    goal = DOWNLOAD_GOAL_MB * 1e6
    print(f"\nthe page's download before content, MB (goal: html + js + wasm < {DOWNLOAD_GOAL_MB} MB compressed: "
          f"{'met' if code[2] < goal else 'MISSED'} with brotli, {'met' if code[1] < goal else 'MISSED'} with gzip)")
    head = ["file", "raw", "gzip -9", "brotli 11"]
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(4)]
    for r in [head] + rows:
        print("  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))))


def main():
    out, site = sys.argv[1], sys.argv[2]
    print("the tracker, ms per frame on one core")
    table(times(os.path.join(out, "native.json")),
          [times(os.path.join(out, "node.json")), times(os.path.join(out, "page.json"))],
          ["native", "node", "chromium"])
    frame = times(os.path.join(out, "native-frame.json"))
    if frame:
        print("\na whole frame (tracking and composing), median ms on one core")
        table(frame, [times(os.path.join(out, "page-frame.json"))], ["native", "chromium"])
    download(site)


if __name__ == "__main__":
    main()
