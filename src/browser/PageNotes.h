#pragma once
// Lines for the debug log that the page's JavaScript writes while no C++ runs: a promise
// that settles, an element that fails, an event of the browser. They wait in the page
// (Module.qmNotes) until a service's poll moves them into the log, on the frame loop, in
// the order they were written.
//
//   JavaScript: (Module.qmNotes = Module.qmNotes || []).push("The wake lock was refused");

namespace qm {

class DebugLog;

void movePageNotesToLog(DebugLog& log);

}  // namespace qm
