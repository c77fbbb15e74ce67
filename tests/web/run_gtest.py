"""Runs one browser test program (qm_web_test) in headless Chromium and exits with its result.

    /usr/bin/python3 run_gtest.py --server QM_NATIVE_BUILD/tests/web/qm_web_test_server \
        --folder BUILD_WEB/tests/web/pages --test NAME [--loads 2] [--timeout 120] [gtest flags...]

The page prints GoogleTest's output to its console; it is printed here as it comes. With
--loads 2 the page is loaded again once the first run has ended, in the same browser, to show
what the first load kept. A crash, a page that never loads, or a run that does not end within
--timeout seconds is a failure that says so.
"""

import argparse
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser  # noqa: E402

END = r"QM-WEB-TEST (?:exit (-?\d+)|crashed: (.*))"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--test", required=True)
    parser.add_argument("--loads", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--camera", help="a Y4M clip the fake camera plays")
    options, gtest_flags = parser.parse_known_args()
    if not os.access(options.server, os.X_OK):
        print(f"FAILED: the loopback server {options.server} is missing: build the native tree first "
              f"(cmake --build build --target qm_web_test_server), or point QM_NATIVE_BUILD at it")
        return 1
    if not os.path.exists(os.path.join(options.folder, options.test + ".js")):
        print(f"FAILED: {options.test}.js is not in {options.folder}: build the web tree first")
        return 1

    with Browser(options.folder, options.server, camera=options.camera, echo=True) as browser:
        for load in range(1, options.loads + 1):
            query = [("test", options.test), ("load", str(load))] + [("arg", f) for f in gtest_flags]
            print(f"--- {options.test}: load {load} of {options.loads}", flush=True)
            browser.open("gtest.html?" + urllib.parse.urlencode(query))
            try:
                end = browser.wait_for(END, options.timeout, f"the end of {options.test} (load {load})")
            except TimeoutError as e:
                print(f"FAILED: {e}", flush=True)
                return 1
            if end.group(2) is not None:
                print(f"FAILED: {options.test} crashed on load {load}: {end.group(2)}", flush=True)
                return 1
            if int(end.group(1)) != 0:
                print(f"FAILED: {options.test} failed on load {load}", flush=True)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
