"""The page when the viewer stops before the camera step has its answer: the site's demo
sheet carries a setting the viewer refuses, so the viewer stops as it starts, while the page
still asks the browser whether the camera is allowed. The problem stays on the first screen,
and the camera step never comes: no "Allow the camera" beside it, nor, where the camera is
allowed already, the first screen taken away for a viewer that is gone.

    stopped_test.py --server qm_web_test_server --site build-web/site
"""

import argparse
import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from browser import Browser  # noqa: E402

STOPPED = "The viewer has stopped. Load the page again to start it anew."

# What the first screen shows once the page has settled, by id: whether it is on show.
SETTLED = {"first-screen": True, "problem": True, "allow-camera": False, "camera-note": False, "turn-hint": False}

CASES = [
    # name, whether the browser has the camera allowed for the site before the page asks
    ("the camera not allowed yet", False),
    ("the camera allowed already", True),
]


def shown(driver, element_id):
    return driver.execute_script(
        "const e = document.getElementById(arguments[0]); return !e.hidden && e.getClientRects().length > 0;", element_id)


def check(site, server, name, allowed):
    with Browser(folder=site, server=server, phone=True) as browser:
        d = browser.driver
        if allowed:
            d.execute_cdp_cmd("Browser.grantPermissions", {"origin": browser.base.rstrip("/"), "permissions": ["videoCapture"]})
        browser.open("index.html")
        browser.wait_for(r"^quillmark-page: viewer started$", 60, "the viewer to start")
        # The page's own question about the camera was asked before this one, so it has its
        # answer, and what follows from it, before this one's comes back.
        state = d.execute_async_script("""
            const done = arguments[arguments.length - 1];
            navigator.permissions.query({ name: "camera" }).then(
                (s) => requestAnimationFrame(() => setTimeout(() => done(s.state), 0)));""")
        if state != ("granted" if allowed else "prompt"):
            raise AssertionError(f"{name}: the browser answers {state} for the camera")
        browser.read()
        problems = [line for line in browser.lines if line.startswith("quillmark-page: problem: ")]
        if problems != ["quillmark-page: problem: " + STOPPED]:
            raise AssertionError(f"{name}: the page's problems were {problems}")
        on_show = {element_id: shown(d, element_id) for element_id in SETTLED}
        if on_show != SETTLED:
            raise AssertionError(f"{name}: on show {on_show}, expected {SETTLED}")
        text = d.execute_script("return document.getElementById('problem').textContent")
        if text != STOPPED:
            raise AssertionError(f"{name}: the problem reads {text!r}")
        if any(line == "quillmark-page: camera asked" for line in browser.lines):
            raise AssertionError(f"{name}: the page asked for the camera for a viewer that had stopped")
        print(f"ok: {name}: the problem stays and the camera step never comes", flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", required=True)
    ap.add_argument("--site", required=True)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="quillmark-stopped-") as work:
        site = os.path.join(work, "site")
        shutil.copytree(args.site, site)
        # A sheet key that is no text: the viewer refuses its settings and stops at once.
        with open(os.path.join(site, "demo-sheet.json"), "w") as f:
            json.dump({"sheetKey": 7, "sheetName": "Markers"}, f)
        for name, allowed in CASES:
            check(site, args.server, name, allowed)


if __name__ == "__main__":
    main()
