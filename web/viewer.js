// The browser viewer's page: it reads the sheet from the address, downloads the viewer's
// WebAssembly with a progress bar, loads the interface font, starts the viewer, shows the
// "Allow the camera" step, and hands the canvas' pointer, touch and keys to the viewer.
//
// Address: ?sheet-key=KEY&sheet-name=NAME&sheet-host=HOST (the host may be left out: the
// viewer's own default). Without a key the page asks the server it came from for the demo
// sheet (demo-sheet.json, which quillmark serve-web answers) and says so if there is none.
//
// What it logs, for people and for tests that watch the console:
//   - every line of the viewer's debug log, unchanged (colour mark-up included), with
//     console.log; the found and lost events are the viewer's own "********OnFound…" and
//     "*****OnLost…" lines;
//   - lines of the page's own, each starting "quillmark-page: ": "sheet <key>/<name> from
//     <host or default>", "module downloaded (<bytes> bytes)", "viewer started",
//     "camera asked", and "problem: <what>" when the page cannot go on.
// window.quillmarkLog keeps every one of those lines in order, for reading them back
// (Selenium: driver.execute_script("return window.quillmarkLog")).
// window.quillmarkShownRect(name) tells where the viewer draws the first object of that
// name on show ("StartButton", "MenuButton", ...), as {x, y, width, height} in the page's
// CSS pixels, or null: a test taps what a person would see.
// The first screen's button has the id "allow-camera"; the canvas is "#screen". While the
// viewer wants a wide screen and the page is taller than wide, "#turn-hint" shows once the
// first screen is gone (its "#keep-upright" button hides it for the visit). After a problem
// the first screen stays with it, and the camera step never comes back.
"use strict";

(function () {
  const pageLog = (window.quillmarkLog = []);
  function logLine(text) {
    pageLog.push(text);
    console.log(text);
  }
  function note(text) {
    logLine("quillmark-page: " + text);
  }

  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");

  // Once the page shows a problem it stays: the viewer is gone or never came, and the camera
  // step that may still be waiting on the browser's answer must not undo the message.
  let stopped = false;

  function showProblem(text) {
    stopped = true;
    note("problem: " + text);
    $("download").hidden = true;
    $("allow-camera").hidden = true;
    $("camera-note").hidden = true;
    const p = $("problem");
    p.textContent = text;
    p.hidden = false;
    $("first-screen").hidden = false;
    showTurnHint();
  }

  // The sheet the address names, or the demo's from the server the page came from.
  async function sheetSettings() {
    const params = new URLSearchParams(location.search);
    const key = params.get("sheet-key");
    if (key) {
      const settings = { sheetKey: key, sheetName: params.get("sheet-name") || "" };
      const host = params.get("sheet-host");
      if (host) settings.sheetHost = host.replace(/\/+$/, "");
      return settings;
    }
    let answer;
    try {
      answer = await fetch("demo-sheet.json", { cache: "no-store" });
    } catch (e) {
      answer = null;
    }
    if (!answer || !answer.ok)
      throw new Error("This address names no sheet. Add ?sheet-key=…&sheet-name=… (and &sheet-host=… for a " +
                      "host of your own) to it, or open the page that scripts/web serves for the demo.");
    return await answer.json();
  }

  // The module's bytes, with the bar following what has arrived.
  async function download(url, onProgress) {
    let answer;
    try {
      answer = await fetch(url);
    } catch (e) {
      throw new Error("The viewer could not be downloaded: check the connection and load the page again.");
    }
    if (!answer.ok)
      throw new Error("This site has no viewer to download (" + url + " answered " + answer.status + "): " +
                      "copy every file of build-web/site/ to it.");
    const total = Number(answer.headers.get("Content-Length")) || 0;
    if (!answer.body || !answer.body.getReader) return new Uint8Array(await answer.arrayBuffer());
    const reader = answer.body.getReader();
    const parts = [];
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      received += value.length;
      onProgress(received, total);
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  function megabytes(n) {
    return (n / 1048576).toFixed(1);
  }

  function showDownload(received, total) {
    // A server that compresses announces fewer bytes than arrive unpacked: the bar then
    // fills before the end, and the text tells only what has arrived.
    const share = total > 0 ? Math.min(1, received / total) : 0;
    $("download-fill").style.width = (share * 100).toFixed(1) + "%";
    $("download-text").textContent = total > 0 && received <= total
      ? "Loading the viewer… " + megabytes(received) + " of " + megabytes(total) + " MB"
      : "Loading the viewer… " + megabytes(received) + " MB";
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement("script");
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error("The viewer's script could not be loaded (" + src + "): load the page again."));
      document.head.appendChild(s);
    });
  }

  // The interface font, the one the desktop draws with, so both builds measure alike.
  async function loadFonts() {
    const faces = [
      new FontFace("Quillmark Sans", "url(DejaVuSans.ttf)", { weight: "normal" }),
      new FontFace("Quillmark Sans", "url(DejaVuSans-Bold.ttf)", { weight: "bold" }),
    ];
    try {
      for (const face of await Promise.all(faces.map((f) => f.load()))) document.fonts.add(face);
    } catch (e) {
      // The viewer still runs; its text then comes in the browser's own sans-serif.
      note("problem: the interface font could not be loaded: " + e);
    }
  }

  // --- Input: the canvas' pointers and the keys, as the desktop window hands them over.

  // Where an event lies on the composed frame: its pixels, from the top left.
  function framePoint(e) {
    const box = canvas.getBoundingClientRect();
    const sx = box.width > 0 ? canvas.width / box.width : 1;
    const sy = box.height > 0 ? canvas.height / box.height : 1;
    return [(e.clientX - box.left) * sx, (e.clientY - box.top) * sy];
  }

  // Key names as the viewer knows them (the desktop window system's).
  const keyNames = {
    " ": "Space", Enter: "Return", Escape: "Escape", Backspace: "Backspace", Tab: "Tab", Delete: "Delete",
    ArrowLeft: "Left", ArrowRight: "Right", ArrowUp: "Up", ArrowDown: "Down", Home: "Home", End: "End",
    PageUp: "PageUp", PageDown: "PageDown", Shift: "Left Shift", Control: "Left Ctrl", Alt: "Left Alt",
  };
  function keyName(e) {
    if (keyNames[e.key]) return keyNames[e.key];
    if (/^F\d{1,2}$/.test(e.key)) return e.key;
    if (e.key.length === 1) return e.key.toUpperCase();
    return e.key;
  }

  // The frame is drawn at the screen's own pixels, up to about a 960 x 540 frame's worth:
  // text stays sharp on a dense phone screen while a frame still fits its time.
  const kMostPixels = 960 * 540;
  function followPixelRatio(M) {
    const set = () => {
      const box = canvas.getBoundingClientRect();
      const area = Math.max(1, box.width * box.height);
      M.qmPixelScale = Math.max(1, Math.min(window.devicePixelRatio || 1, Math.sqrt(kMostPixels / area)));
    };
    set();
    window.addEventListener("resize", set);
  }

  function bindInput(M) {
    const pointerDown = M.cwrap("qm_pointer_down", null, ["number", "number", "number", "number"]);
    const pointerMove = M.cwrap("qm_pointer_move", null, ["number", "number", "number"]);
    const pointerUp = M.cwrap("qm_pointer_up", null, ["number", "number", "number", "number"]);
    const pointerCancel = M.cwrap("qm_pointer_cancel", null, ["number"]);
    const wheel = M.cwrap("qm_wheel", null, ["number"]);
    const key = M.cwrap("qm_key", null, ["number", "string"]);
    const type = M.cwrap("qm_type", null, ["string"]);
    const wantsText = M.cwrap("qm_wants_text", "number", []);
    const typing = $("typing");

    canvas.addEventListener("pointerdown", (e) => {
      e.preventDefault();
      // Moves and the release still come here when the finger leaves the canvas; an event
      // a script made has no pointer to capture.
      try {
        canvas.setPointerCapture(e.pointerId);
      } catch (ignored) {}
      const [x, y] = framePoint(e);
      pointerDown(e.pointerId, e.button, x, y);
    });
    canvas.addEventListener("pointermove", (e) => {
      const [x, y] = framePoint(e);
      pointerMove(e.pointerId, x, y);
    });
    const up = (e) => {
      const [x, y] = framePoint(e);
      pointerUp(e.pointerId, e.button, x, y);
      // A tap that put the viewer's focus in a text field brings up the phone's keyboard.
      setTimeout(() => {
        if (wantsText()) typing.focus({ preventScroll: true });
        else if (document.activeElement === typing) typing.blur();
      }, 100);
    };
    canvas.addEventListener("pointerup", up);
    // The browser or the system took the touch (a system gesture, a dialog): it taps nothing.
    canvas.addEventListener("pointercancel", (e) => pointerCancel(e.pointerId));
    canvas.addEventListener("contextmenu", (e) => e.preventDefault());
    canvas.addEventListener("wheel", (e) => {
      e.preventDefault();
      // A notch is about 100 pixels of a line-based wheel; up, away from the user, is positive.
      const notches = e.deltaMode === 1 ? -e.deltaY / 3 : -e.deltaY / 100;
      wheel(notches);
    }, { passive: false });

    const onKeyDown = (e) => {
      if (e.ctrlKey || e.metaKey) return;
      if (!e.repeat) key(1, keyName(e));
      if (e.key.length === 1 && e.target !== typing) type(e.key);
      if (e.key === "Backspace" || e.key === "Tab" || e.key === " ") e.preventDefault();
    };
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("keyup", (e) => key(0, keyName(e)));
    // Phones' keyboards send their letters as input, seldom as keys.
    typing.addEventListener("input", () => {
      if (typing.value) type(typing.value);
      typing.value = "";
    });
  }

  function exposeShownRect(M) {
    const shownRect = M.cwrap("qm_shown_rect", "number", ["string", "number"]);
    window.quillmarkShownRect = (name) => {
      const out = M._malloc(16);
      try {
        if (!shownRect(name, out)) return null;
        const [x, y, w, h] = M.HEAPF32.subarray(out >> 2, (out >> 2) + 4);
        const box = canvas.getBoundingClientRect();
        const sx = canvas.width > 0 ? box.width / canvas.width : 1;
        const sy = canvas.height > 0 ? box.height / canvas.height : 1;
        return { x: box.left + x * sx, y: box.top + y * sy, width: w * sx, height: h * sy };
      } finally {
        M._free(out);
      }
    };
  }

  // --- The screen's orientation. The viewer asks for one (its AR scene for landscape); a
  // browser turns the screen only in full screen, entered from a tap, so the page asks on
  // the taps it sees, once for each of the viewer's wishes, and otherwise hints to turn
  // the phone.

  let wantedScreen = "any";
  let screenAsked = false;
  let keepUpright = false;

  function wantsWide() {
    return wantedScreen.startsWith("landscape");
  }

  // The hint is for the AR view: while the first screen is up (its camera step, a problem) it
  // waits, so it never lies over that screen's button or text.
  function showTurnHint() {
    $("turn-hint").hidden = keepUpright || !wantsWide() || window.innerWidth > window.innerHeight ||
                            !$("first-screen").hidden;
  }

  // From a tap: full screen, then the lock the viewer asked for. A refusal only leaves the hint.
  function takeWantedScreen() {
    if (screenAsked || !wantsWide()) return;
    screenAsked = true;
    const wanted = wantedScreen;
    const root = document.documentElement;
    if (!root.requestFullscreen || !screen.orientation || !screen.orientation.lock) {
      note("screen stays as it is: this browser has no full screen or orientation lock");
      return;
    }
    const inFullScreen = document.fullscreenElement ? Promise.resolve() : root.requestFullscreen({ navigationUI: "hide" });
    inFullScreen.then(() => screen.orientation.lock(wanted))
      .then(() => note("screen turned to " + wanted),
            (e) => note("screen stays as it is: turning it to " + wanted + " was refused: " + e.name + ": " + e.message));
  }

  function followWantedScreen(wanted) {
    wantedScreen = wanted;
    screenAsked = false;
    showTurnHint();
    // A wish that follows a tap at once (the tap that opened the AR scene) still has its gesture.
    if (navigator.userActivation && navigator.userActivation.isActive) takeWantedScreen();
  }

  function bindScreen() {
    window.addEventListener("resize", showTurnHint);
    canvas.addEventListener("pointerup", takeWantedScreen);
    $("keep-upright").addEventListener("click", () => {
      keepUpright = true;
      showTurnHint();
      canvas.focus({ preventScroll: true });
    });
  }

  // --- The first screen's camera step.

  async function cameraAlreadyAllowed() {
    try {
      const status = await navigator.permissions.query({ name: "camera" });
      return status.state === "granted";
    } catch (e) {
      return false;
    }
  }

  function offerCamera(M) {
    const allow = M.cwrap("qm_allow_camera", null, []);
    const start = () => {
      if (stopped) return;
      note("camera asked");
      allow();
      takeWantedScreen();
      $("first-screen").hidden = true;
      showTurnHint();
      canvas.focus({ preventScroll: true });
    };
    if (stopped) return;
    $("download").hidden = true;
    cameraAlreadyAllowed().then((granted) => {
      if (stopped) return;
      if (granted) return start();
      const button = $("allow-camera");
      button.hidden = false;
      $("camera-note").hidden = false;
      button.addEventListener("click", start, { once: true });
      button.focus();
    });
  }

  async function main() {
    if (!window.WebAssembly) return showProblem("This browser cannot run the viewer: it has no WebAssembly.");
    if (!window.isSecureContext)
      note("problem: the page is not served over HTTPS, so the browser will not open the camera");
    let settings;
    try {
      settings = await sheetSettings();
    } catch (e) {
      return showProblem(e.message);
    }
    note("sheet " + settings.sheetKey + "/" + settings.sheetName + " from " + (settings.sheetHost || "the default host"));

    let wasm;
    try {
      const [bytes] = await Promise.all([download("quillmark.wasm", showDownload), loadFonts(),
                                         loadScript("quillmark.js")]);
      wasm = bytes;
    } catch (e) {
      return showProblem(e.message);
    }
    note("module downloaded (" + wasm.length + " bytes)");

    let M;
    try {
      M = await window.createQuillmark({
        canvas: canvas,
        arguments: [JSON.stringify(settings)],
        print: logLine,
        printErr: logLine,
        qmLogLine: logLine,
        qmScreenWanted: followWantedScreen,
        qmStopped: () => showProblem("The viewer has stopped. Load the page again to start it anew."),
        instantiateWasm: (imports, done) => {
          WebAssembly.instantiate(wasm, imports).then((r) => done(r.instance, r.module),
                                                      (e) => showProblem("The viewer could not start: " + e));
          return {};
        },
        onAbort: (what) => showProblem("The viewer stopped on an error: " + what),
      });
    } catch (e) {
      return showProblem("The viewer could not start: " + e);
    }
    wasm = null;
    note("viewer started");
    followPixelRatio(M);
    bindInput(M);
    bindScreen();
    exposeShownRect(M);
    offerCamera(M);
  }

  main();
})();
