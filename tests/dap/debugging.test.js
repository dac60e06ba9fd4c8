// velmor-player dap, driven by the editors' own DAP test client through a table of debugging
// runs, then the protocol's edge cases and attaching over --debug-port.
//   VELMOR_PLAYER=build/apps/velmor-player NODE_PATH=build/dap-client/node_modules node --test tests/dap
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const cp = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const PLAYER = process.env.VELMOR_PLAYER;
const GAME = path.join(__dirname, 'game');
const MAIN = path.join(GAME, 'main.lua');
const SCORE = path.join(GAME, 'score.lua');

function client() {
  const dc = new DebugClient(PLAYER, 'dap', 'velmor');
  dc.defaultTimeout = 10000;
  return dc;
}

// Starts a launch with `breakpoints` ({path: [lines or {line, condition, ...}]}) set during
// configuration; resolves with the launch response.
async function launch(dc, args, breakpoints = {}, exceptions = []) {
  await dc.start();
  await dc.initializeRequest({ adapterID: 'velmor', linesStartAt1: true, columnsStartAt1: true, pathFormat: 'path' });
  const configured = dc.waitForEvent('initialized').then(async () => {
    for (const [file, lines] of Object.entries(breakpoints))
      await dc.setBreakpointsRequest({
        source: { path: file },
        breakpoints: lines.map((l) => (typeof l === 'number' ? { line: l } : l)),
      });
    await dc.setExceptionBreakpointsRequest({ filters: exceptions });
    await dc.configurationDoneRequest();
  });
  const [response] = await Promise.all([dc.launchRequest({ program: MAIN, mode: 'exec', cwd: GAME, quietHost: true, ...args }), configured]);
  return response;
}

// Sends a request and waits for the event it causes (registered first: the event may come in
// the same read as the response).
async function andWait(dc, event, request) {
  const [, e] = await Promise.all([request(), dc.waitForEvent(event)]);
  return e;
}

async function top(dc, threadId = 1) {
  const st = await dc.stackTraceRequest({ threadId });
  return st.body.stackFrames;
}

async function scope(dc, frameId, index) {
  const scopes = await dc.scopesRequest({ frameId });
  const vars = await dc.variablesRequest({ variablesReference: scopes.body.scopes[index].variablesReference });
  return Object.fromEntries(vars.body.variables.map((v) => [v.name, v.value]));
}

async function finish(dc, expectedExit) {
  const exited = dc.waitForEvent('exited');
  const terminated = dc.waitForEvent('terminated');
  await dc.continueRequest({ threadId: 1 });
  assert.strictEqual((await exited).body.exitCode, expectedExit);
  await terminated;
  await dc.disconnectRequest({});
  dc.stopAdapter();
}

// Each run: what to launch, where to stop, and what to check there.
const runs = [
  {
    name: 'breakpoint and stack',
    breakpoints: { [SCORE]: [4] },
    async check(dc, stopped) {
      assert.strictEqual(stopped.body.reason, 'breakpoint');
      const frames = await top(dc);
      assert.deepStrictEqual(frames.slice(0, 3).map((f) => [f.line, f.source && f.source.path]),
        [[4, SCORE], [6, MAIN], [10, MAIN]]);
      assert.match(frames[0].name, /add/);
    },
  },
  {
    name: 'locals and upvalues',
    breakpoints: { [MAIN]: [7] },
    async check(dc) {
      const [frame] = await top(dc);
      const locals = await scope(dc, frame.id, 0);
      assert.strictEqual(locals.points, '10');
      assert.strictEqual(locals.total, '15');
      const upvalues = await scope(dc, frame.id, 1);
      assert.strictEqual(upvalues.bonus, '5');
      assert.match(upvalues.Score, /^table/);
    },
  },
  {
    name: 'evaluate',
    breakpoints: { [MAIN]: [7] },
    async check(dc) {
      const [frame] = await top(dc);
      const r = await dc.evaluateRequest({ expression: 'points * bonus', frameId: frame.id, context: 'repl' });
      assert.strictEqual(r.body.result, '50');
      const hover = await dc.evaluateRequest({ expression: 'Score', frameId: frame.id, context: 'hover' });
      assert.ok(hover.body.variablesReference > 0);
      const fields = await dc.variablesRequest({ variablesReference: hover.body.variablesReference });
      assert.deepStrictEqual(fields.body.variables.map((v) => v.name), ['add']);
      // A failing expression is an error response; the game is untouched.
      await assert.rejects(dc.evaluateRequest({ expression: 'nothing.here', frameId: frame.id, context: 'watch' }), /nothing/);
      await dc.evaluateRequest({ expression: 'total = 1000', frameId: frame.id, context: 'repl' });
    },
    output: 'result\t1000',
  },
  {
    name: 'a breakpoint inside a coroutine',
    breakpoints: { [MAIN]: [14] },
    async check(dc, stopped) {
      assert.notStrictEqual(stopped.body.threadId, 1);
      const threads = (await dc.threadsRequest()).body.threads;
      assert.deepStrictEqual(threads.map((t) => t.name), ['main', 'coroutine 1 (main.lua:13)']);
      const [frame] = await top(dc, stopped.body.threadId);
      assert.strictEqual(frame.line, 14);
      assert.strictEqual((await scope(dc, frame.id, 0)).seed, '21');
      // Step over the yield: the main thread goes on at the next resume.
      await andWait(dc, 'stopped', () => dc.nextRequest({ threadId: stopped.body.threadId }));
      const after = await andWait(dc, 'stopped', () => dc.nextRequest({ threadId: stopped.body.threadId }));
      const [next] = await top(dc, after.body.threadId);
      assert.strictEqual(next.line, 19);
    },
  },
  {
    name: 'step over and out',
    breakpoints: { [SCORE]: [4] },
    async check(dc) {
      let s = await andWait(dc, 'stopped', () => dc.nextRequest({ threadId: 1 }));
      assert.strictEqual(s.body.reason, 'step');
      assert.strictEqual((await top(dc))[0].line, 5);
      await andWait(dc, 'stopped', () => dc.stepOutRequest({ threadId: 1 }));
      assert.deepStrictEqual((await top(dc)).slice(0, 1).map((f) => [f.line, f.source.path]), [[7, MAIN]]);
      await andWait(dc, 'stopped', () => dc.stepOutRequest({ threadId: 1 }));
      assert.strictEqual((await top(dc))[0].line, 11);
      // Step over a line that calls a function: the next line, not inside it.
      await andWait(dc, 'stopped', () => dc.nextRequest({ threadId: 1 }));
      assert.strictEqual((await top(dc))[0].line, 13);
      // Stepping in goes into the coroutine at its resume.
      let frame;
      for (let i = 0; i < 4; i++) {
        s = await andWait(dc, 'stopped', () => dc.stepInRequest({ threadId: s.body.threadId }));
        [frame] = await top(dc, s.body.threadId);
        if (frame.line === 14) break;
      }
      assert.strictEqual(frame.line, 14);
      assert.notStrictEqual(s.body.threadId, 1);
    },
  },
  {
    name: 'exception breakpoint on a script error',
    args: { args: ['fail'] },
    exceptions: ['uncaught'],
    async check(dc, stopped) {
      assert.strictEqual(stopped.body.reason, 'exception');
      assert.match(stopped.body.text, /attempt to index local 'broken'/);
      const [frame] = await top(dc);
      assert.deepStrictEqual([frame.line, frame.source.path], [30, MAIN]);
      assert.strictEqual((await scope(dc, frame.id, 0)).broken, 'nil');
      const info = await dc.exceptionInfoRequest({ threadId: 1 });
      assert.match(info.body.description, /broken/);
    },
    exit: 1,
  },
  {
    name: 'conditional breakpoint, hit count and log point',
    // Line 22 runs once to enter the loop and once per step of it; 23 once per iteration.
    breakpoints: { [MAIN]: [{ line: 23, condition: 'i == 7' }, { line: 22, hitCondition: '5' }, { line: 25, logMessage: 'sum is {sum}' }] },
    async check(dc) {
      let [frame] = await top(dc);
      assert.strictEqual(frame.line, 22); // the fifth pass: four iterations done
      assert.strictEqual((await scope(dc, frame.id, 0)).sum, '10');
      await andWait(dc, 'stopped', () => dc.continueRequest({ threadId: 1 }));
      [frame] = await top(dc);
      assert.strictEqual(frame.line, 23);
      assert.deepStrictEqual([(await scope(dc, frame.id, 0)).i, (await scope(dc, frame.id, 0)).sum], ['7', '21']);
    },
    output: 'sum is 55',
  },
  {
    name: 'set variable',
    breakpoints: { [MAIN]: [26] },
    async check(dc) {
      const [frame] = await top(dc);
      const scopes = await dc.scopesRequest({ frameId: frame.id });
      const r = await dc.setVariableRequest({ variablesReference: scopes.body.scopes[0].variablesReference, name: 'label', value: '"total"' });
      assert.strictEqual(r.body.value, '"total"');
      await dc.setVariableRequest({ variablesReference: scopes.body.scopes[0].variablesReference, name: 'sum', value: 'sum + 1' });
    },
    output: 'total\t56',
    exit: 4,
  },
  {
    name: 'output and exit code',
    async check() {},
    output: 'result\t15',
  },
  {
    name: 'with coverage on: the same stack and scopes, its counters not shown',
    args: { coverage: path.join(os.tmpdir(), `velmor-dap-coverage-${process.pid}.info`) },
    breakpoints: { [SCORE]: [4] },
    async check(dc) {
      const frames = await top(dc);
      assert.deepStrictEqual(frames.slice(0, 3).map((f) => [f.line, f.source && f.source.path]),
        [[4, SCORE], [6, MAIN], [10, MAIN]]);
      const caller = frames[1];
      assert.deepStrictEqual(Object.keys(await scope(dc, caller.id, 0)).sort(), ['points']);
      assert.deepStrictEqual(Object.keys(await scope(dc, caller.id, 1)).sort(), ['Score', 'bonus']);
    },
  },
];

for (const run of runs) {
  test(run.name, async () => {
    const dc = client();
    const outputs = [];
    dc.on('output', (e) => outputs.push(e.body.output));
    try {
      const stops = Boolean(run.breakpoints || run.exceptions);
      const stopped = stops && dc.waitForEvent('stopped');
      const exited = !stops && dc.waitForEvent('exited');
      await launch(dc, run.args || {}, run.breakpoints || {}, run.exceptions || []);
      if (stops) await run.check(dc, await stopped);
      const code = run.exit === undefined ? 3 : run.exit;
      if (stops) await finish(dc, code);
      else assert.strictEqual((await exited).body.exitCode, code);
      if (run.output) assert.ok(outputs.some((o) => o.includes(run.output)), `"${run.output}" in ${JSON.stringify(outputs)}`);
    } finally {
      dc.stopAdapter();
    }
  });
}

test('breakpoints are verified against the lines that hold code', async () => {
  const dc = client();
  try {
    await dc.start();
    await dc.initializeRequest({ adapterID: 'velmor' });
    const configured = dc.waitForEvent('initialized').then(async () => {
      const r = await dc.setBreakpointsRequest({ source: { path: MAIN }, breakpoints: [{ line: 4 }, { line: 9 }, { line: 500 }] });
      assert.deepStrictEqual(r.body.breakpoints.map((b) => [b.verified, b.line]), [[true, 6], [true, 10], [false, 500]]);
      await dc.configurationDoneRequest();
    });
    const stopped = dc.waitForEvent('stopped');
    await Promise.all([dc.launchRequest({ program: MAIN, cwd: GAME, stopOnEntry: true }), configured]);
    const s = await stopped;
    assert.strictEqual(s.body.reason, 'entry');
    assert.strictEqual((await top(dc))[0].line, 2);
  } finally {
    dc.stopAdapter();
  }
});

test('launch errors say what to do', async () => {
  const dc = client();
  try {
    await dc.start();
    await dc.initializeRequest({ adapterID: 'velmor' });
    await assert.rejects(dc.launchRequest({ mode: 'exec' }), /no "program"/);
    await assert.rejects(dc.launchRequest({ program: MAIN, mode: 'debugging' }), /unknown "mode" 'debugging': use exec, run or test/);
    await assert.rejects(dc.launchRequest({ program: MAIN, fps: 3 }), /--fps/);
    const server = net.createServer().listen(0, '127.0.0.1');
    await new Promise((resolve) => server.on('listening', resolve));
    await assert.rejects(dc.launchRequest({ program: MAIN, cwd: GAME, debugPort: server.address().port }),
      /port \d+: Address already in use \(pick another --debug-port\)/);
    server.close();
  } finally {
    dc.stopAdapter();
  }
});

test('a malformed message and an unknown request leave the session working', async () => {
  const dc = client();
  const outputs = [];
  dc.on('output', (e) => outputs.push(e.body.output));
  try {
    const stopped = dc.waitForEvent('stopped');
    await launch(dc, {}, { [SCORE]: [4] });
    await stopped;
    dc.outputStream.write('Content-Length: 9\r\n\r\n{"seq":1,');
    dc.outputStream.write('Content-Type: text\r\n\r\n');
    await assert.rejects(dc.customRequest('fly', {}), /unknown request 'fly'/);
    assert.strictEqual((await top(dc))[0].line, 4);
    assert.ok(outputs.some((o) => o.includes('malformed message')), JSON.stringify(outputs));
    await finish(dc, 3);
  } finally {
    dc.stopAdapter();
  }
});

// A client that leaves mid-run: the run ends cleanly (terminateDebuggee), or goes on.
for (const terminate of [true, false]) {
  test(`a client disconnecting mid-run with terminateDebuggee ${terminate}`, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmor-dap-'));
    const dc = client();
    try {
      const stopped = dc.waitForEvent('stopped');
      await launch(dc, { program: path.join(GAME, 'frames.lua'), cwd: dir }, { [path.join(GAME, 'frames.lua')]: [4] });
      await stopped;
      const gone = new Promise((resolve) => dc._adapterProcess.on('exit', (code) => resolve(code)));
      await dc.disconnectRequest({ terminateDebuggee: terminate });
      assert.strictEqual(await gone, 0);
      assert.ok(fs.existsSync(path.join(dir, 'unloaded')), 'the shut-down ran');
      assert.strictEqual(fs.existsSync(path.join(dir, 'finished')), !terminate);
    } finally {
      dc.stopAdapter();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

// Starts the player with --debug-port 0 --debug-wait and resolves with it and its port.
function startListening(args) {
  return new Promise((resolve, reject) => {
    const child = cp.spawn(PLAYER, [...args, '--debug-port', '0', '--debug-wait', '--quiet-host'], { cwd: GAME });
    let err = '';
    child.stderr.on('data', (d) => {
      err += d;
      const m = /waiting for a debugger on port (\d+)/.exec(err);
      if (m) resolve({ child, port: Number(m[1]) });
    });
    child.on('exit', (code) => reject(new Error(`exited ${code}: ${err}`)));
  });
}

// Attaches and configures; `stopped` is listened for before the run goes on.
async function attach(port, breakpoints) {
  const dc = client();
  await dc.start(port);
  dc.stopped = dc.waitForEvent('stopped');
  await dc.initializeRequest({ adapterID: 'velmor' });
  const initialized = dc.waitForEvent('initialized');
  await dc.attachRequest({});
  await initialized;
  for (const [file, lines] of Object.entries(breakpoints))
    await dc.setBreakpointsRequest({ source: { path: file }, breakpoints: lines.map((line) => ({ line })) });
  await dc.configurationDoneRequest();
  return dc;
}

test('attach over --debug-port to a running player', async () => {
  const { child, port } = await startListening(['exec', MAIN]);
  const exit = new Promise((resolve) => child.on('exit', resolve));
  const dc = await attach(port, { [SCORE]: [4] });
  try {
    const s = await dc.stopped;
    assert.strictEqual(s.body.reason, 'breakpoint');
    assert.strictEqual((await top(dc))[0].line, 4);
    const exited = dc.waitForEvent('exited');
    await dc.continueRequest({ threadId: 1 });
    assert.strictEqual((await exited).body.exitCode, 3);
    assert.strictEqual(await exit, 3);
  } finally {
    dc.stopAdapter();
    child.kill();
  }
});

test('a port in use is refused before the run', async () => {
  const server = net.createServer().listen(0, '127.0.0.1');
  await new Promise((resolve) => server.on('listening', resolve));
  const r = cp.spawnSync(PLAYER, ['exec', MAIN, '--debug-port', String(server.address().port)], { cwd: GAME });
  server.close();
  assert.strictEqual(r.status, 2);
  assert.match(r.stderr.toString(), /cannot listen for a debugger on port \d+: Address already in use \(pick another --debug-port\)/);
});

test('in a swarm the first bot stops, the others run on', async () => {
  const BOT = path.join(GAME, 'bot.lua');
  const { child, port } = await startListening(['swarm', '--bots', '3', '--threads', '3', '--no-progress', BOT]);
  const exit = new Promise((resolve) => child.on('exit', resolve));
  const dc = await attach(port, { [BOT]: [3] });
  try {
    await dc.stopped;
    const [frame] = await top(dc);
    assert.strictEqual((await scope(dc, frame.id, 0)).me, '1');
    await dc.continueRequest({ threadId: 1 });
    assert.strictEqual(await exit, 0);
  } finally {
    dc.stopAdapter();
    child.kill();
  }
});
