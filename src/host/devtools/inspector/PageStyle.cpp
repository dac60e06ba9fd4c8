/*
 * Holds the page's style sheet as one string constant; its selectors follow the ids in the markup
 * and the class names the script assigns.
 */
#include "host/devtools/inspector/Page.h"

namespace velmor::devtools {

// Colours come from the variables on :root, apart from a few written in place. The log rules match
// the level names LogTail sends; "info" has no rule and keeps the normal text colour. The script
// hides panels through the hidden attribute, which a display rule on section would override, so
// the layout sits on main instead. The three columns need at least 280 + 280 + 300 pixels, plus
// two 10 pixel gaps and the padding: 900 in all. With border-box sizing, the full-width text area
// keeps its border inside its panel. Tree, object and log scroll within a height limit, so long
// content does not push the other panels away. The log's pre-wrap keeps the line breaks of stack
// traces while wrapping long lines.
extern const char kPageStyle[] = R"CSS(
:root { --bg: #14161a; --panel: #1d2026; --line: #2c313a; --text: #d8dde6; --dim: #8a93a3; --accent: #6cb6ff; --bad: #ff7b72; }
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); color: var(--text); font: 13px/1.4 system-ui, sans-serif; }
header { display: flex; align-items: baseline; gap: 1em; padding: 8px 14px; border-bottom: 1px solid var(--line); }
h1 { font-size: 16px; margin: 0; }
h2 { font-size: 13px; margin: 0 0 6px; color: var(--dim); display: flex; gap: .6em; align-items: center; }
#status { color: var(--dim); }
#status.down { color: var(--bad); }
main { display: grid; grid-template-columns: minmax(280px, 1fr) minmax(280px, 1fr) minmax(300px, 1.2fr); gap: 10px; padding: 10px; }
section { background: var(--panel); border: 1px solid var(--line); border-radius: 6px; padding: 8px 10px; min-width: 0; }
#tree-panel { grid-row: span 2; }
#tree { font-family: ui-monospace, monospace; font-size: 12px; max-height: 70vh; overflow: auto; }
#tree details { margin-left: 12px; }
#tree summary, #tree .leaf { cursor: pointer; white-space: nowrap; }
#tree .leaf { margin-left: 24px; }
#tree .name { color: var(--text); }
#tree .facts { color: var(--dim); margin-left: .5em; }
#tree .selected > .name, #tree .leaf.selected .name { color: var(--accent); font-weight: bold; }
#object { font-family: ui-monospace, monospace; font-size: 12px; overflow: auto; max-height: 40vh; }
#object .component { border-top: 1px solid var(--line); padding: 4px 0; }
#object .type { color: var(--accent); }
#object td { padding: 0 8px 0 0; vertical-align: top; }
#screen { max-width: 100%; border: 1px solid var(--line); background: #000; display: block; }
#frames { width: 100%; background: #0f1114; border: 1px solid var(--line); }
#frames-legend span { margin-right: 10px; white-space: nowrap; }
#frames-legend i { display: inline-block; width: 10px; height: 10px; margin-right: 4px; }
#log { max-height: 30vh; overflow: auto; margin: 0; font-size: 12px; white-space: pre-wrap; }
#log .warning { color: #e3b341; }
#log .error, #log .exception, #log .assert, .error { color: var(--bad); }
#console-code { width: 100%; font-family: ui-monospace, monospace; background: #0f1114; color: var(--text); border: 1px solid var(--line); margin: 6px 0; }
#console-output { margin: 6px 0 0; white-space: pre-wrap; }
input, button, textarea { font: inherit; }
input[type=number] { width: 4.5em; }
button { background: #2b3140; color: var(--text); border: 1px solid var(--line); border-radius: 4px; padding: 1px 8px; cursor: pointer; }
.hint { color: var(--dim); margin: 4px 0; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 2px 6px; border-bottom: 1px solid var(--line); }
)CSS";

} // namespace velmor::devtools
