"""The viewer's journey in a phone's browser, end to end: headless Chromium with a phone's
viewport and touch, its fake camera playing the demo's camera clip (quillmark camera-clip),
the camera allowed, loads the page from quillmark serve-web with the demo sheet, sees that a
touch the browser cancels on "Got it" leaves the tutorial up, and then

  1. waits for the found events of the held markers in the page's debug log;
  2. reads the canvas and checks that content covers the picture marker where the clip
     holds it, and leaves the camera around it as it is;
  3. taps the model's link button and sees the model row's link opened in a new tab;
  4. taps the snapshot button and sees the picture downloaded into the gallery;
  5. reloads the page, sees the markers found again, and the server asked for no marker
     picture: the cached ones were used.

The clip and the screenshots go to a temporary folder, removed when the journey passes and
kept, named in the failure, when it fails.

Run by /usr/bin/python3 (the Python with Selenium):
    journey_test.py --quillmark build/quillmark --site build-web/site
"""

import argparse
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from browser import Browser  # noqa: E402

# The share of the held marker's pixels that the content must change on screen, against
# every frame of the clip: the demo's picture covers nine tenths of its marker's width, but
# its transparent parts show what lies behind, and some of its pixels come near the greys of
# frames where other markers pass; the demo's content scores about a fifth, the camera alone,
# whichever frame it shows, nothing.
COVERAGE = 0.12
# The most of the camera around the held marker that may differ so: the viewer's buttons
# cover a little of it; a panel over the whole screen (the tutorial left up) covers all of it.
SURROUNDINGS = 0.25
# A pixel counts as changed when its grey differs from the camera's by more than this, well
# above the clip's noise.
CHANGED_GREY = 40


class ServeWeb:
    """quillmark serve-web with the site, and the requests it answered, path by path."""

    def __init__(self, quillmark, site):
        self.requests = []
        self._lock = threading.Lock()
        self._process = subprocess.Popen([quillmark, "serve-web", "--site", site], stdout=subprocess.PIPE,
                                         text=True)
        for line in self._process.stdout:
            found = re.search(r"is at (http://\S+?)/?$", line.strip())
            if found:
                self.base = found.group(1) + "/"
                break
        else:
            raise RuntimeError(f"quillmark serve-web ended with {self._process.wait()} before it gave its address")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self._process.stdout:
            answered = re.match(r"serve-web: (\d+) (\S+)", line)
            if answered:
                with self._lock:
                    self.requests.append(answered.group(2))

    def count(self, prefix):
        with self._lock:
            return sum(1 for r in self.requests if r.startswith(prefix))

    def stop(self):
        self._process.terminate()
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()


# The tracking subsystem's own lines; a target is named after its marker picture's file.
FOUND_OR_LOST = re.compile(r"\*(OnFound|OnLost) targtet name: ImageTarget-poster-(\w+)\.")


def on_show(browser):
    """The marker whose content is on show: the last found event's, unless it was lost since."""
    browser.read()
    for line in reversed(browser.lines):
        event = FOUND_OR_LOST.search(line)
        if event:
            return event.group(2) if event.group(1) == "OnFound" else None
    return None


def deadline(seconds):
    end = time.monotonic() + seconds
    return lambda: time.monotonic() < end


def tap(driver, x, y, end="touchEnd"):
    """A finger's tap at CSS pixel (x, y) of the page, as the phone's touch screen gives it;
    with end "touchCancel", a touch the system takes away before it ends."""
    point = [{"x": x, "y": y, "id": 1}]
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
    # Held over a few of the page's frames, so that a slow frame still sees the press.
    time.sleep(0.2)
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": end, "touchPoints": []})


def shown_rect(driver, name):
    """Where the viewer draws its object name on the canvas, in CSS pixels, if it is shown and
    nothing of the page lies over its middle (the first screen, the turn hint)."""
    return driver.execute_script("""
        const r = window.quillmarkShownRect ? window.quillmarkShownRect(arguments[0]) : null;
        if (!r) return null;
        const over = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
        return over === document.getElementById("screen") ? r : null;""", name)


def tap_object(driver, name, timeout, end="touchEnd"):
    alive = deadline(timeout)
    while alive():
        r = shown_rect(driver, name)
        if r:
            tap(driver, r["x"] + r["width"] / 2, r["y"] + r["height"] / 2, end)
            return
        time.sleep(0.1)
    raise TimeoutError(f"{name} was never shown uncovered on the canvas within {timeout} s")


def tap_away(driver, name, timeout):
    """Taps the button name and waits for it to go, as the panel it closes goes."""
    tap_object(driver, name, timeout)
    alive = deadline(30)
    while driver.execute_script("return window.quillmarkShownRect(arguments[0])", name):
        if not alive():
            raise AssertionError(f"a tap on {name} left it on show for 30 s")
        time.sleep(0.1)


def y_plane(clip_path, info, frame):
    """The grey (Y) plane of one frame of the clip."""
    w, h = info["width"], info["height"]
    with open(clip_path, "rb") as f:
        header = f.readline()
        f.seek(len(header) + frame * (6 + w * h * 3 // 2) + 6)
        return f.read(w * h)


def inside(corners, x, y):
    """Whether (x, y) lies inside the convex quadrilateral."""
    sign = 0
    for i in range(4):
        (ax, ay), (bx, by) = corners[i], corners[(i + 1) % 4]
        cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
        if cross != 0:
            if sign == 0:
                sign = 1 if cross > 0 else -1
            elif (cross > 0) != (sign > 0):
                return False
    return True


def probe_points(info, hold, outside=False):
    """Sample points inside the held marker, in camera pixels; outside: points of the camera
    image instead that lie well clear of the marker's box."""
    w, h = info["width"], info["height"]
    corners = hold["corners"]
    xs = [c[0] for c in corners]
    ys = [c[1] for c in corners]
    margin = 16
    if outside:
        return [(x, y) for y in range(4, h - 4, 6) for x in range(4, w - 4, 6)
                if not (min(xs) - margin < x < max(xs) + margin and min(ys) - margin < y < max(ys) + margin)]
    return [(x, y) for y in range(int(min(ys)) + 2, int(max(ys)) - 1, 6)
            for x in range(int(min(xs)) + 2, int(max(xs)) - 1, 6) if inside(corners, x, y)]


def clip_greys(clip_path, info, points):
    """The camera's grey at each point, for every frame of the clip: the canvas may show any
    of them, as the fake camera plays the clip round and round."""
    w = info["width"]
    greys = []
    for frame in range(info["frames"]):
        plane = y_plane(clip_path, info, frame)
        greys.append([plane[y * w + x] for x, y in points])
    return greys


# The canvas' grey at each of the points, given in camera pixels, or null where the point
# falls outside the screen or under the page's own elements (the turn hint). The viewer draws
# the camera image to cover its screen, centred, as the compositor does.
CANVAS_GREYS_JS = """
const [points, camW, camH] = arguments;
const canvas = document.getElementById("screen");
const W = canvas.width, H = canvas.height, box = canvas.getBoundingClientRect();
const scale = Math.max(W / camW, H / camH);
const dx = (W - camW * scale) / 2, dy = (H - camH * scale) / 2;
const pixels = canvas.getContext("2d").getImageData(0, 0, W, H).data;
return points.map(([x, y]) => {
  const cx = Math.round(x * scale + dx), cy = Math.round(y * scale + dy);
  if (cx < 0 || cy < 0 || cx >= W || cy >= H) return null;
  if (document.elementFromPoint(box.left + cx * box.width / W, box.top + cy * box.height / H) !== canvas) return null;
  const i = (cy * W + cx) * 4;
  return 0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2];
});
"""


def changed_share(canvas, frames):
    """How many of the points the canvas shows, and the share of them whose grey differs
    plainly from the camera's, the smallest over all frames of the clip: a canvas that shows
    only the camera matches the frame it shows, whichever that is, and scores about 0."""
    seen = [k for k, g in enumerate(canvas) if g is not None]
    if not seen:
        return 0, 0.0
    least = min(sum(1 for k in seen if abs(canvas[k] - frame[k]) > CHANGED_GREY) for frame in frames)
    return len(seen), least / len(seen)


def model_link(base):
    """The model row's link, as the demo's sheet that serve-web serves gives it."""
    with urllib.request.urlopen(base + "demo-sheet.json") as answer:
        sheet = json.load(answer)
    address = (f"{sheet['sheetHost']}/spreadsheets/d/{urllib.parse.quote(sheet['sheetKey'], safe='')}/gviz/tq?"
               + urllib.parse.urlencode({"tqx": "out:csv", "sheet": sheet["sheetName"]}))
    with urllib.request.urlopen(address) as answer:
        rows = list(csv.DictReader(io.StringIO(answer.read().decode("utf-8"))))
    links = [r["Link1"] for r in rows if r["ImageTargetName"] == "Model"]
    if len(links) != 1 or not links[0]:
        raise AssertionError(f"the demo's sheet at {address} has no one link for its Model row: {links}")
    return links[0]


def journey(args, work):
    clip = os.path.join(work, "clip.y4m")
    subprocess.run([args.quillmark, "camera-clip", "--out", clip], check=True, stdout=subprocess.DEVNULL)
    info = json.load(open(os.path.join(work, "clip.json")))
    holds = {h["marker"]: h for h in info["holds"]}
    picture = holds["Picture"]
    probe = probe_points(info, picture)
    around = probe_points(info, picture, outside=True)
    probe_greys = clip_greys(clip, info, probe)
    around_greys = clip_greys(clip, info, around)
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)

    server = ServeWeb(args.quillmark, args.site)
    try:
        link = model_link(server.base)
        with Browser(base=server.base, phone=True, camera=clip, downloads=downloads) as browser:
            d = browser.driver
            browser.open("")
            browser.wait_for(r"quillmark-page: viewer started", 180, "the viewer to start")
            # The first screen stays until the page knows the camera is allowed, or the user
            # allows it with its button.
            alive = deadline(60)
            while d.execute_script("return !document.getElementById('first-screen').hidden"):
                if d.execute_script("return !document.getElementById('allow-camera').hidden"):
                    r = d.execute_script("return document.getElementById('allow-camera').getBoundingClientRect().toJSON()")
                    tap(d, r["x"] + r["width"] / 2, r["y"] + r["height"] / 2)
                if not alive():
                    raise AssertionError("the first screen did not go within 60 s")
                time.sleep(0.2)
            tap_object(d, "SkipButton", 120, end="touchCancel")
            time.sleep(1)
            if not d.execute_script("return window.quillmarkShownRect(arguments[0])", "SkipButton"):
                raise AssertionError("a touch the browser cancelled on \"Got it\" closed the tutorial")
            tap_away(d, "SkipButton", 120)
            tap_away(d, "StartButton", 30)
            print("journey: past the tutorial and the start panel", flush=True)
            first_posters = None

            # 1. The held markers are found.
            found = set()
            alive = deadline(120)
            while not {"Picture", "Model"} <= found and alive():
                found.add(browser.wait_for(FOUND_OR_LOST.pattern.replace("(OnFound|OnLost)", "(OnFound)"), 120,
                                           "a found event").group(2))
            print(f"journey: found {sorted(found)}", flush=True)
            if not {"Picture", "Model"} <= found:
                raise AssertionError(f"the held markers were not both found: {sorted(found)}")
            first_posters = server.count("/markers/")
            if first_posters < len(info["holds"]):
                raise AssertionError(f"the first visit asked for {first_posters} marker pictures")

            # 2. Content covers the picture marker's place while it is on show: each sample of
            # the canvas scores the share of the place it changes, against the frame of the clip
            # it is nearest to, so the camera alone scores about nothing whichever frame it shows.
            best, best_around = 0, None
            alive = deadline(60)
            while best < COVERAGE and alive():
                if on_show(browser) == "Picture":
                    canvas = d.execute_script(CANVAS_GREYS_JS, probe + around, info["width"], info["height"])
                    seen, share = changed_share(canvas[:len(probe)], probe_greys)
                    if seen > len(probe) // 4 and share > best:
                        best = share
                        best_around = changed_share(canvas[len(probe):], around_greys)
                time.sleep(0.05)
            seen, hidden = best_around or (0, 0)
            print(f"journey: content covers {best:.0%} of the held picture marker on screen, and "
                  f"{hidden:.0%} of the camera around it differs", flush=True)
            if best < COVERAGE:
                raise AssertionError(f"content covered at most {best:.0%} of the held marker, not {COVERAGE:.0%}")
            if seen < len(around) // 10 or hidden > SURROUNDINGS:
                d.save_screenshot(os.path.join(work, "surroundings.png"))
                raise AssertionError(f"{hidden:.0%} of the {seen} visible points of the camera around the marker "
                                     f"differ from it: something covers the screen (see {work}/surroundings.png)")

            # 3. The model's link opens in a new tab.
            tabs = len(d.window_handles)
            alive = deadline(60)
            taps = 0
            while len(d.window_handles) == tabs and alive():
                if on_show(browser) == "Model" and shown_rect(d, "LinkButton"):
                    try:
                        tap_object(d, "LinkButton", 1)
                    except TimeoutError:
                        continue  # the model was lost before the tap: it comes round again
                    taps += 1
                    time.sleep(1.0)
                time.sleep(0.1)
            if len(d.window_handles) == tabs:
                d.save_screenshot(os.path.join(work, "link.png"))
                last = "\n  ".join(browser.lines[-20:])
                raise AssertionError(f"{taps} taps on the link button while the model was on show opened no tab "
                                     f"(the screen is in {work}/link.png); the last lines were:\n  {last}")
            page = d.current_window_handle
            for handle in d.window_handles:
                if handle != page:
                    d.switch_to.window(handle)
                    opened = d.current_url
                    d.close()
            d.switch_to.window(page)
            print(f"journey: the link opened {opened}", flush=True)
            if opened != link:
                raise AssertionError(f"the link button opened {opened}, not the model row's link {link}")

            # 4. A snapshot lands in the gallery, a download.
            tap_object(d, "SnapshotButton", 30)
            alive = deadline(60)
            while not [f for f in os.listdir(downloads) if not f.endswith(".crdownload")] and alive():
                time.sleep(0.2)
            saved = [f for f in os.listdir(downloads) if not f.endswith(".crdownload")]
            if not saved:
                raise AssertionError("the snapshot downloaded nothing")
            print(f"journey: the snapshot saved {saved[0]}", flush=True)

            # 5. After a reload the cached marker pictures are used, without a fetch.
            before = server.count("/markers/")
            browser.open("")
            browser.wait_for(r"quillmark-page: viewer started", 180, "the viewer to start again")
            name = browser.wait_for(FOUND_OR_LOST.pattern.replace("(OnFound|OnLost)", "(OnFound)"), 120,
                                    "a found event after the reload").group(2)
            asked = server.count("/markers/") - before
            print(f"journey: after the reload {name} was found and {asked} marker pictures were fetched", flush=True)
            if asked:
                raise AssertionError(f"the reload fetched {asked} marker pictures instead of using the cached ones")
    finally:
        server.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quillmark", required=True)
    parser.add_argument("--site", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="quillmark-journey-")
    try:
        journey(args, work)
    except BaseException:
        print(f"journey: failed; the clip and the screenshots stay in {work}", flush=True)
        raise
    # The clip is some 55 MB: a passing run leaves nothing behind.
    shutil.rmtree(work)
    print("journey: passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
