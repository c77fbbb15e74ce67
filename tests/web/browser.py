"""Headless Chromium for the browser tests, with the loopback server it loads pages from.

Run by /usr/bin/python3 (the Python with Selenium). One Browser is one server on a free
port and one fresh browser profile, so nothing one run keeps in the browser's storage
reaches another.

    with Browser(folder="build-web/site", server="build/tests/web/qm_web_test_server",
                 phone=True, camera="clip.y4m") as browser:
        browser.open("index.html?sheet-key=demo")
        browser.wait_for(r"found (\\w+)", timeout=60)
        print(browser.lines)

Browser(folder, server, phone=False, camera=None, echo=False, base=None, downloads=None)
    folder  served at "/"; server: the qm_web_test_server program (see server/FaultRoutes.h
            for the fault routes it adds). phone: a phone's viewport with touch emulation.
    camera  a Y4M file the fake camera plays, permission granted. echo: print each console
            line as it comes.
    base    instead of folder and server: the address of a server the caller runs.
    downloads  the folder the page's downloads go to, without asking.
url(path)   the address of path on the server.
open(path)  loads url(path) (again, for a reload); console lines keep accumulating.
lines       every console line so far, as the page wrote it.
read()      takes in the lines written since the last look (wait_for and open do it too).
wait_for(pattern, timeout, what=None)
            the re.Match of the first line from now on (or already read since the last
            open) that matches pattern; raises TimeoutError saying what was awaited and the
            last lines seen.
driver      the Selenium WebDriver, for taps, scripts and screenshots.
"""

import json
import re
import subprocess
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
PHONE = {"width": 390, "height": 844, "pixelRatio": 3.0, "touch": True, "mobile": True}
PHONE_AGENT = ("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
               "Chrome/120.0.0.0 Mobile Safari/537.36")

# A console-api entry reads: URL LINE:COLUMN then the arguments, strings JSON-quoted.
_CONSOLE = re.compile(r'^\S+ \d+:\d+ (.*)$', re.S)


def console_text(message):
    """The text a console call wrote, from a Chromium log entry's message."""
    match = _CONSOLE.match(message)
    rest = match.group(1) if match else message
    if rest.startswith('"'):
        try:
            return json.loads(rest)
        except ValueError:
            pass
    return rest


class Browser:
    def __init__(self, folder=None, server=None, phone=False, camera=None, echo=False, base=None, downloads=None):
        self.lines = []
        self.echo = echo
        self._seen = 0
        self._server = None
        if base:
            self.base = base
        else:
            self._server = subprocess.Popen([server, str(folder)], stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, text=True)
            first = self._server.stdout.readline().strip()
            if not first.startswith("http://"):
                self._server.kill()
                raise RuntimeError(f"{server} did not print its address (it printed {first!r})")
            self.base = first
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--autoplay-policy=no-user-gesture-required"):
            options.add_argument(arg)
        if camera:
            options.add_argument("--use-fake-ui-for-media-stream")
            options.add_argument("--use-fake-device-for-media-stream")
            options.add_argument(f"--use-file-for-fake-video-capture={camera}")
        if phone:
            options.add_experimental_option("mobileEmulation", {"deviceMetrics": PHONE, "userAgent": PHONE_AGENT})
        if downloads:
            options.add_experimental_option("prefs", {"download.default_directory": str(downloads),
                                                      "download.prompt_for_download": False})
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        try:
            self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
            if downloads:
                self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                            {"behavior": "allow", "downloadPath": str(downloads)})
        except Exception:
            self._stop_server()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        try:
            self.driver.quit()
        finally:
            self._stop_server()

    def _stop_server(self):
        if self._server and self._server.poll() is None:
            self._server.stdin.close()  # the server ends when its input closes
            try:
                self._server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._server.kill()

    def url(self, path):
        return self.base.rstrip("/") + "/" + path.lstrip("/")

    def open(self, path):
        self.read()
        self._seen = len(self.lines)
        self.driver.get(self.url(path))

    def read(self):
        for entry in self.driver.get_log("browser"):
            text = console_text(entry.get("message", ""))
            # One console call may carry several lines (a gtest block written at once).
            for line in text.splitlines() or [""]:
                self.lines.append(line)
                if self.echo:
                    print(line, flush=True)

    def wait_for(self, pattern, timeout, what=None):
        wanted = re.compile(pattern)
        end = time.monotonic() + timeout
        while True:
            self.read()
            while self._seen < len(self.lines):
                match = wanted.search(self.lines[self._seen])
                self._seen += 1
                if match:
                    return match
            if time.monotonic() > end:
                last = "\n  ".join(self.lines[-15:]) or "(none)"
                raise TimeoutError(f"waited {timeout:g} s for {what or repr(pattern)} in the page's console; "
                                   f"the last lines were:\n  {last}")
            time.sleep(0.05)
