"""The page on a phone held upright: while the viewer wants a wide screen and the browser
keeps the screen upright (headless Chromium refuses the orientation lock), a hint to turn
the phone shows over the canvas; it goes when the screen is wider than tall, and "Keep
upright" puts it away for the visit. On a short screen whose camera is not allowed yet, the
hint waits for the first screen to go: all of "Allow the camera" stays under a finger.

    turn_hint_test.py --server qm_web_test_server --site build-web/site --camera clip.y4m
                      [--screenshots FOLDER]
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from browser import Browser, PHONE  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def hint_shown(browser):
    return browser.driver.execute_script(
        "const h = document.getElementById('turn-hint'); return !h.hidden && h.getBoundingClientRect().width > 0;")


def hold(browser, width, height):
    browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": PHONE["pixelRatio"], "mobile": True})
    browser.driver.execute_script("return new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50)));")


def expect(what, actual, wanted):
    if actual != wanted:
        raise AssertionError(f"{what}: expected {wanted}, got {actual}")
    print(f"ok: {what}", flush=True)


def uncovered(browser, element_id):
    """The points of a grid over the element where something else lies on top of it; the grid
    keeps clear of the rounded corners, which take no taps."""
    return browser.driver.execute_script("""
        const e = document.getElementById(arguments[0]), r = e.getBoundingClientRect(), covered = [];
        const inset = parseFloat(getComputedStyle(e).borderTopLeftRadius) + 1;
        for (let i = 0; i <= 4; ++i)
          for (let j = 0; j <= 2; ++j) {
            const x = r.left + inset + (r.width - 2 * inset) * i / 4, y = r.top + 1 + (r.height - 2) * j / 2;
            const over = document.elementFromPoint(x, y);
            if (!e.contains(over)) covered.push([Math.round(x), Math.round(y), over ? over.id || over.tagName : null]);
          }
        return covered;""", element_id)


def allow_button_reachable_on_a_short_screen(args):
    # A small phone's browser, its bars taking some of the height; no camera, so the page asks.
    with Browser(folder=args.site, server=args.server, phone=True) as browser:
        browser.open("index.html?sheet-key=none&sheet-host=" + browser.base.rstrip("/"))
        hold(browser, 375, 548)
        browser.wait_for(r"^quillmark-page: viewer started$", 60, "the viewer to start")
        # The viewer has asked for its wide screen: the browser refused the lock.
        browser.wait_for(r"The screen stays as it is: turning it to landscape", 30, "the viewer's wish for a wide screen")
        WebDriverWait(browser.driver, 30).until(lambda d: d.execute_script(
            "return !document.getElementById('allow-camera').hidden;"))
        if args.screenshots:
            browser.driver.save_screenshot(os.path.join(args.screenshots, "short-first-screen.png"))
        expect("short screen, first screen up: nothing over Allow the camera", uncovered(browser, "allow-camera"), [])
        expect("short screen, first screen up: no hint", hint_shown(browser), False)
        browser.driver.find_element("id", "allow-camera").click()
        WebDriverWait(browser.driver, 30).until(lambda d: d.execute_script(
            "return document.getElementById('first-screen').hidden;"))
        expect("short screen, first screen gone: the hint shows", hint_shown(browser), True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", required=True)
    ap.add_argument("--site", required=True)
    ap.add_argument("--camera", required=True)
    ap.add_argument("--screenshots")
    args = ap.parse_args()

    with Browser(folder=args.site, server=args.server, phone=True, camera=args.camera) as browser:
        # A sheet the server does not have: the viewer still starts and asks for its wide screen.
        browser.open("index.html?sheet-key=none&sheet-host=" + browser.base.rstrip("/"))
        browser.wait_for(r"^quillmark-page: viewer started$", 60, "the viewer to start")
        # The tap the page asks from: "Allow the camera", or the canvas' first if the browser
        # had the camera allowed already (the fake camera's permission may come granted).
        WebDriverWait(browser.driver, 30).until(lambda d: d.execute_script(
            "return !document.getElementById('allow-camera').hidden || document.getElementById('first-screen').hidden;"))
        allow = browser.driver.find_element("id", "allow-camera")
        if allow.is_displayed():
            allow.click()
        else:
            canvas = browser.driver.find_element("id", "screen")
            ActionChains(browser.driver).move_to_element_with_offset(canvas, 0, canvas.size["height"] // 2 - 4).click().perform()
        browser.wait_for(r"^quillmark-page: screen stays as it is: turning it to landscape-primary was refused",
                         30, "the page's own try at the lock, from the tap, refused")

        expect("upright phone: the hint shows", hint_shown(browser), True)
        box = browser.driver.execute_script("return document.getElementById('turn-hint').getBoundingClientRect();")
        # Its own box only: most of the canvas stays the viewer's under a finger.
        expect("the hint leaves most of the screen to the viewer", box["width"] * box["height"] < 0.5 * PHONE["width"] * PHONE["height"], True)
        if args.screenshots:
            browser.driver.save_screenshot(os.path.join(args.screenshots, "upright.png"))

        hold(browser, PHONE["height"], PHONE["width"])
        expect("wide screen: no hint", hint_shown(browser), False)
        if args.screenshots:
            browser.driver.save_screenshot(os.path.join(args.screenshots, "wide.png"))

        hold(browser, PHONE["width"], PHONE["height"])
        expect("upright again: the hint is back", hint_shown(browser), True)
        browser.driver.find_element("id", "keep-upright").click()
        expect("after Keep upright: no hint", hint_shown(browser), False)
        hold(browser, PHONE["height"], PHONE["width"])
        hold(browser, PHONE["width"], PHONE["height"])
        expect("Keep upright holds for the visit", hint_shown(browser), False)

    allow_button_reachable_on_a_short_screen(args)


if __name__ == "__main__":
    main()
