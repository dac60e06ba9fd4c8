/*
 * Holds the page's script, which polls the player's JSON API on timers and redraws the panels.
 * pollInfo drives the rest: it records the frame number, whether there are bots and whether this
 * is a swarm, and starts automatic screen shots. The first tree and screen requests wait for it,
 * so a swarm, which has neither, is known before they are sent. The shared `state` object carries
 * what must outlive a redraw, such as the selection, the nodes closed by hand and the last log
 * line seen.
 */
#include "host/devtools/inspector/Page.h"

namespace velmor::devtools {

// The delimiter JS is needed because the script contains a parenthesis followed by a quote, as in
// "(no value)", which would end a plain raw string. The tree is rebuilt on each refresh, so
// selection and closed nodes are kept by object id. logNext holds the last number seen: a reply
// with next 501 stores 500, and the next request asks for lines after 500. Bars scale to the
// slowest frame, but to at least 16.7 ms: a 10 ms frame then fills about 96 of 160 pixels. The
// fragment is removed once read, so a reload does not run its code again.
extern const char kPageScript[] = R"JS("use strict";
// The inspector page: polls the player's small JSON API and draws what it says.
const $ = (id) => document.getElementById(id);
const state = { selected: null, closed: new Set(), logNext: 0, lastShot: -1e9, frame: 0, bots: false };
const phaseColors = ["#3b4252", "#56b6c2", "#c678dd", "#e5c07b", "#98c379", "#61afef", "#e06c75"];

async function getJson(path) {
  const response = await fetch(path, { cache: "no-store" });
  const body = await response.json();
  if (!response.ok) throw new Error(body.error || response.statusText);
  return body;
}

function element(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === "class") e.className = v; else if (k.startsWith("data-")) e.setAttribute(k, v); else e[k] = v;
  }
  for (const c of children) e.append(c);
  return e;
}

// --- status ---------------------------------------------------------------------------
async function pollInfo() {
  try {
    const info = await getJson("/api/info");
    if (info.bots !== state.bots) { state.bots = info.bots; $("bots-panel").hidden = !info.bots; }
    $("status").className = "";
    if (info.swarm) {
      // A swarm has no one game to show: only its bots.
      for (const id of ["tree-panel", "object-panel", "screen-panel", "frames-panel", "log-panel", "console-panel"]) $(id).hidden = true;
      $("status").textContent = "swarm";
      state.swarm = true;
      return;
    }
    state.frame = info.frame;
    $("status").textContent = `frame ${info.frame} · ${info.time.toFixed(2)} s of game time`;
    const every = Math.max(1, Number($("screen-every").value) || 60);
    if ($("screen-auto").checked && info.frame - state.lastShot >= every) redrawScreen();
  } catch (e) {
    $("status").textContent = "the player does not answer: " + e.message;
    $("status").className = "down";
  }
}

// --- UI tree --------------------------------------------------------------------------
function treeNode(node) {
  const label = [element("span", { class: "name" }, node.name), element("span", { class: "facts" }, node.facts)];
  const attrs = { class: "node", "data-id": String(node.id), "data-name": node.name };
  const select = (event) => { event.preventDefault(); event.stopPropagation(); selectObject(node.id); };
  if (node.children.length === 0) {
    const leaf = element("div", { ...attrs, class: "node leaf" + (node.id === state.selected ? " selected" : "") }, ...label);
    leaf.addEventListener("click", select);
    return leaf;
  }
  const summary = element("summary", { class: node.id === state.selected ? "selected" : "" }, ...label);
  summary.querySelector(".name").addEventListener("click", select);
  const details = element("details", attrs, summary, ...node.children.map(treeNode));
  // Open unless closed by hand.
  details.open = !state.closed.has(node.id);
  details.addEventListener("toggle", () => details.open ? state.closed.delete(node.id) : state.closed.add(node.id));
  return details;
}

async function refreshTree() {
  if (state.swarm) return;
  try {
    const roots = await getJson("/api/tree");
    if (state.selectName) {
      const find = (nodes) => { for (const n of nodes) { const f = n.name === state.selectName ? n : find(n.children); if (f) return f; } return null; };
      const found = find(roots);
      if (found) { state.selected = found.id; state.selectName = null; }
    }
    const tree = $("tree");
    tree.replaceChildren(...roots.map(treeNode));
    if (!roots.length) tree.replaceChildren(element("p", { class: "hint" }, "No canvas in the scene."));
    if (state.selected !== null) showObject(state.selected);
  } catch (e) { $("tree").replaceChildren(element("p", { class: "error" }, e.message)); }
}

function selectObject(id) { state.selected = id; refreshTree(); }

async function showObject(id) {
  try {
    const o = await getJson("/api/object?id=" + id);
    const rows = (fields) => element("table", {}, ...Object.entries(fields).map(([k, v]) =>
      element("tr", {}, element("td", {}, k), element("td", {}, typeof v === "string" ? v : JSON.stringify(v)))));
    $("object").replaceChildren(
      element("p", {}, element("b", {}, o.path)), element("p", { class: "hint" }, o.facts),
      ...o.components.map((c) => element("div", { class: "component", "data-type": c.type },
        element("span", { class: "type" }, c.type + (c.enabled ? "" : " (disabled)")), rows(c.fields))));
  } catch (e) { $("object").replaceChildren(element("p", { class: "error" }, e.message)); }
}

// --- screen ---------------------------------------------------------------------------
async function redrawScreen() {
  if (state.swarm) return;
  state.lastShot = state.frame;
  try {
    const response = await fetch("/api/screen.png", { cache: "no-store" });
    if (!response.ok) throw new Error(await response.text());
    const old = $("screen").src;
    $("screen").src = URL.createObjectURL(await response.blob());
    if (old.startsWith("blob:")) URL.revokeObjectURL(old);
    $("screen-error").hidden = true;
  } catch (e) { $("screen-error").textContent = e.message; $("screen-error").hidden = false; }
}

// --- frame timings --------------------------------------------------------------------
async function refreshFrames() {
  let data;
  try { data = await getJson("/api/frames"); } catch (e) { return; }
  const canvas = $("frames"), g = canvas.getContext("2d");
  g.clearRect(0, 0, canvas.width, canvas.height);
  const frames = data.frames;
  if (!frames.length) return;
  const max = Math.max(16.7, ...frames.map((f) => f.total));
  const w = canvas.width / Math.max(frames.length, 120), h = canvas.height;
  frames.forEach((f, i) => {
    let y = h;
    f.ms.forEach((ms, p) => {
      const bar = (ms / max) * h;
      g.fillStyle = phaseColors[p % phaseColors.length];
      g.fillRect(i * w, y - bar, Math.max(1, w - 0.5), bar);
      y -= bar;
    });
  });
  g.strokeStyle = "#888"; g.setLineDash([4, 4]);
  const budget = h - (16.7 / max) * h;
  g.beginPath(); g.moveTo(0, budget); g.lineTo(canvas.width, budget); g.stroke(); g.setLineDash([]);
  const totals = frames.map((f) => f.total);
  const mean = totals.reduce((a, b) => a + b, 0) / totals.length;
  $("frames-summary").textContent = `last ${frames.length}: mean ${mean.toFixed(2)} ms, max ${Math.max(...totals).toFixed(2)} ms (dashed: 16.7 ms)`;
  if (!$("frames-legend").childElementCount)
    $("frames-legend").replaceChildren(...data.phases.map((name, p) =>
      element("span", {}, element("i", { style: `background:${phaseColors[p % phaseColors.length]}` }), name)));
  $("frames-legend").querySelectorAll("i").forEach((i, p) => { i.style.background = phaseColors[p % phaseColors.length]; });
}

// --- log ------------------------------------------------------------------------------
async function refreshLog() {
  try {
    const data = await getJson("/api/log?after=" + state.logNext);
    const log = $("log"), atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
    for (const line of data.lines) log.append(element("div", { class: line.level }, line.text));
    while (log.childElementCount > 500) log.firstElementChild.remove();
    state.logNext = data.next - 1;
    if (atEnd) log.scrollTop = log.scrollHeight;
  } catch (e) { /* the status line says it */ }
}

// --- bots -----------------------------------------------------------------------------
async function refreshBots() {
  if (!state.bots) return;
  try {
    const bots = await getJson("/api/bots");
    if (state.swarm) $("status").textContent = `swarm · ${bots.length} bots · ` +
      ["running", "passed", "failed"].map((s) => `${bots.filter((b) => b.state === s).length} ${s}`).join(", ");
    $("bots").tBodies[0].replaceChildren(...(bots || []).map((b) => {
      const { tag, state: botState, ...figures } = b;
      return element("tr", { "data-bot": tag }, element("td", {}, tag), element("td", {}, botState),
        element("td", {}, Object.entries(figures).map(([k, v]) => `${k} ${v}`).join(", ")));
    }));
  } catch (e) { /* the status line says it */ }
}

// --- console --------------------------------------------------------------------------
async function runConsole() {
  const out = $("console-output");
  out.textContent = "…";
  try {
    const response = await fetch("/api/console", {
      method: "POST", body: $("console-code").value,
      headers: { "X-Velmor-Token": $("console-token").value, "Content-Type": "text/plain" },
    });
    const reply = await response.json();
    if (response.status === 403) { out.dataset.state = "refused"; out.textContent = "Refused: " + reply.error; return; }
    out.dataset.state = reply.ok ? "ok" : "error";
    out.className = reply.ok ? "" : "error";
    out.textContent = reply.ok ? (reply.results.length ? reply.results.join("\t") : "(no value)") : reply.error;
  } catch (e) { out.dataset.state = "error"; out.textContent = e.message; }
}

// A link may fill the console and run it once (#token=...&run=CODE) and select the first
// object of a name (#select=NAME).
function fromFragment() {
  const args = new URLSearchParams(location.hash.slice(1));
  if (args.has("token")) $("console-token").value = args.get("token");
  if (args.has("run")) { $("console-code").value = args.get("run"); runConsole(); }
  if (args.has("select")) state.selectName = args.get("select");
  if (location.hash) history.replaceState(null, "", location.pathname);
}

$("tree-refresh").addEventListener("click", refreshTree);
$("screen-refresh").addEventListener("click", redrawScreen);
$("console-run").addEventListener("click", runConsole);
$("console-code").addEventListener("keydown", (e) => { if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) runConsole(); });
fromFragment();
pollInfo().then(refreshTree).then(redrawScreen);
refreshLog(); refreshFrames();
setInterval(pollInfo, 500);
setInterval(() => { if ($("tree-live").checked) refreshTree(); }, 1500);
setInterval(refreshFrames, 500);
setInterval(refreshLog, 1000);
setInterval(refreshBots, 1000);
)JS";

} // namespace velmor::devtools
