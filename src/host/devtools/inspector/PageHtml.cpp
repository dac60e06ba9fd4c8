/*
 * Holds the markup of the inspector's page as one string constant, with empty panels that the
 * script fills.
 */
#include "host/devtools/inspector/Page.h"

namespace velmor::devtools {

// The ids are a contract with the script and the style sheet: the script looks elements up by id,
// so renaming one here means renaming it in both. The script tag stands last in the body because
// the script binds its buttons as soon as it runs. The bots panel starts hidden and is shown once
// the player's info reports bots. The table's empty tbody must stay, as rows are put into it. The
// canvas's 560 by 160 is the drawing area the script scales its bars to, whatever size the page
// shows it at.
extern const char kPageHtml[] = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Velmor inspector</title>
<link rel="stylesheet" href="/inspector.css">
</head>
<body>
<header>
  <h1>Velmor inspector</h1>
  <span id="status">connecting…</span>
</header>
<main>
  <section id="tree-panel">
    <h2>UI tree <button id="tree-refresh" type="button">Refresh</button>
      <label><input id="tree-live" type="checkbox" checked> live</label></h2>
    <div id="tree" role="tree"></div>
  </section>
  <section id="object-panel">
    <h2>Selected object</h2>
    <div id="object"><p class="hint">Click an object in the tree.</p></div>
  </section>
  <section id="screen-panel">
    <h2>Screen <button id="screen-refresh" type="button">Redraw</button>
      <label><input id="screen-auto" type="checkbox"> every <input id="screen-every" type="number" min="1" value="60"> frames</label></h2>
    <img id="screen" alt="the game's screen">
    <p id="screen-error" class="error" hidden></p>
  </section>
  <section id="frames-panel">
    <h2>Frame timings <span id="frames-summary"></span></h2>
    <canvas id="frames" width="560" height="160"></canvas>
    <div id="frames-legend"></div>
  </section>
  <section id="log-panel">
    <h2>Log</h2>
    <pre id="log"></pre>
  </section>
  <section id="bots-panel" hidden>
    <h2>Bots</h2>
    <table id="bots"><thead><tr><th>bot</th><th>state</th><th>figures</th></tr></thead><tbody></tbody></table>
  </section>
  <section id="console-panel">
    <h2>Lua console</h2>
    <p class="hint">The console runs Lua inside the game, so it needs the token the player printed
      when it started (<code>--inspect-token</code> sets it).</p>
    <label>Token <input id="console-token" type="password" autocomplete="off" size="34"></label>
    <textarea id="console-code" rows="3" spellcheck="false">Engine.FrameCount()</textarea>
    <button id="console-run" type="button">Run</button>
    <pre id="console-output"></pre>
  </section>
</main>
<script src="/inspector.js"></script>
</body>
</html>
)HTML";

} // namespace velmor::devtools
