// Before the first load of web_store_failure_tests the browser's storage holds a copy of the
// data folder that cannot be read back in: a marker picture whose folder has no entry. Before
// the second, a file stands where the data folder would be mounted. Either way the harness's
// load of the folder fails, as run_gtest.py was told it may (--qm-folder-may-fail).
Module.preRun = [].concat(Module.preRun || [], [() => {
  const load = (Module.arguments.find((a) => a.startsWith("--qm-load=")) || "--qm-load=1").slice(10);
  if (load !== "1") {
    FS.writeFile("/data", "a file where the data folder goes");
    return;
  }
  addRunDependency("broken storage");
  const open = indexedDB.open("/data", 21);
  open.onupgradeneeded = () => {
    open.result.createObjectStore("FILE_DATA").createIndex("timestamp", "timestamp", { unique: false });
  };
  open.onsuccess = () => {
    const db = open.result;
    const put = db.transaction(["FILE_DATA"], "readwrite");
    const file = (text) => ({ timestamp: new Date(), mode: 0o100644, contents: new TextEncoder().encode(text) });
    put.objectStore("FILE_DATA").put(file("{\"volume\": 7}"), "/data/preferences.json");
    put.objectStore("FILE_DATA").put(file("picture"), "/data/markers/a.png");
    put.oncomplete = () => {
      db.close();
      removeRunDependency("broken storage");
    };
  };
}]);
