"""Runs a benchmark program of the web tree in headless Chromium and prints what the
program wrote to its standard output, as the same program would print it natively.

Run by /usr/bin/python3 (the Python with Selenium), pinned with taskset to the core the
browser is to run on: Chromium and its renderer inherit the pinning.

    page_bench.py --server build/tests/web/qm_web_test_server --folder build-web/bench-page \\
                  --program tracker_bench [--timeout 600] -- --benchmark_format=json ...

The page (bench.html) loads PROGRAM.js with the arguments after "--" and writes each line
of standard output as "QM-OUT line"; standard error goes to this script's standard error.
"""

import argparse
import os
import sys
from urllib.parse import urlencode

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from browser import Browser  # noqa: E402

OUT = "QM-OUT "


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--timeout", type=float, default=600)
    args, rest = parser.parse_known_args()
    if rest and rest[0] == "--":
        rest = rest[1:]
    with Browser(folder=args.folder, server=args.server) as browser:
        query = urlencode([("program", args.program)] + [("arg", a) for a in rest])
        browser.open("bench.html?" + query)
        first = len(browser.lines)
        try:
            code = int(browser.wait_for(r"^QM-BENCH exit (-?\d+)$", args.timeout,
                                        f"{args.program} to finish").group(1))
        except TimeoutError as e:
            print(f"page_bench: {e}", file=sys.stderr)
            return 1
        for line in browser.lines[first:]:
            if line.startswith(OUT):
                print(line[len(OUT):])
            elif not line.startswith("QM-BENCH exit"):
                print(line, file=sys.stderr)
    if code != 0:
        print(f"page_bench: {args.program} ended with {code} in the browser", file=sys.stderr)
    return code


if __name__ == "__main__":
    sys.exit(main())
