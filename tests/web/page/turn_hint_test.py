"""The page on a phone held upright: while the viewer wants a wide screen and the browser
keeps the screen upright (headless Chromium refuses the orientation lock), a hint to turn
the phone shows over the canvas; it goes when the screen is wider than tall, and "Keep
upright" puts it away for the visit.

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


if __name__ == "__main__":
    main()
