// Many requests at once through lighttpd over one quote file while the test
// keeps appending quotes to it, so that runs find the index stale and
// rebuild it concurrently, as a web server runs the program. The console
// runs of the same kind are tests/e2e/concurrency_test.cc.
//
// Every response must be one of two: a rebuild (the size message and the
// rebuild message after the head, nothing else), or the exact page of a
// quote the file held. No read or seek message may appear: the index at
// the index path is always complete. The Windows program has a third: where
// Windows cannot replace an open file (and under Wine), a rebuild that
// waited a second for other runs to let go of the old index ends with
// "error writing" and leaves it. At the end the index is byte-identical to
// one built from scratch, and no run left a file behind.
//
// Each append is a single write that never crosses a 4096-byte page of the
// file, so a run that measures the file sees whole lines only; the file is
// always a prefix of its final content.
//
// For the Windows program under Wine, as for the end-to-end suites:
// DICTORN_BINARY names the .exe, DICTORN_TEST_LAUNCHER the one-word loader
// lighttpd runs it with, DICTORN_TEST_PASS_ENV the variables handed on to
// it, DICTORN_TEST_CRLF=1 and DICTORN_TEST_WINE_PATHS=1 the forms of its
// output; the test then makes fewer requests.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { makeRoot, installProgram, startServer, get } = require('./server.js');
const { builtInHead, pageBody } = require('./page.js');

const setting = (name) => process.env[name] === '1';
const windowsProgram = setting('DICTORN_TEST_WINE_PATHS');
const launcher = (process.env.DICTORN_TEST_LAUNCHER || '').split(/\s+/).filter(Boolean);
const passed = (process.env.DICTORN_TEST_PASS_ENV || '')
  .split(/\s+/)
  .filter((name) => name && process.env[name] !== undefined);

// The program's bytes: line feeds as CR LF from the Windows program.
const expected = (bytes) => (setting('DICTORN_TEST_CRLF') ? bytes.replaceAll('\n', '\r\n') : bytes);
// A path as the program names it: its Wine form from the Windows program.
const shownPath = (file) => (windowsProgram ? 'Z:' + file.replaceAll('/', '\\') : file);

// Under Wine each run starts a Windows process: fewer requests, judged the
// same way.
const scale = windowsProgram
  ? { workers: 4, requestsPerWorker: 6, minimum: 12 }
  : { workers: 8, requestsPerWorker: 25, minimum: 50 };
const initialQuotes = 40;
// Requests stop starting after this; the test still judges every one made.
const timeLimitMs = 120000;
const pageSize = 4096;

// Quote k: short, distinct, without markup or hyphens, so each is shown as
// one segment.
const quoteText = (k) => `Quote ${k} says ${'o'.repeat(k % 23)}k.`;

// The line appended as quote k to a file of `size` bytes: the quote, or,
// when it would cross a page boundary, a filler line that ends exactly at
// the boundary (the quote follows with the next append).
function nextLine(k, size) {
  const line = quoteText(k) + '\n';
  const room = pageSize - (size % pageSize);
  return line.length <= room ? { line, wasQuote: true } : { line: '~'.repeat(room - 1) + '\n', wasQuote: false };
}

function initialFile() {
  let bytes = '';
  for (let k = 0; k < initialQuotes; ++k) {
    const { line, wasQuote } = nextLine(k, bytes.length);
    bytes += line + (wasQuote ? '' : quoteText(k) + '\n');
  }
  return bytes;
}

// Appends quotes to the file, one single write each: every fourth request
// asks for one more quote. Tying the appends to the number of requests keeps
// the mix of rebuilds and shown quotes the same on a fast machine and under
// the sanitizers.
function appender(file) {
  const fd = fs.openSync(file, 'a');
  let size = fs.fstatSync(fd).size;
  let k = initialQuotes;
  let requests = 0;
  return {
    counted() {
      if (requests++ % 4 !== 0) {
        return;
      }
      for (let wasQuote = false; !wasQuote; ) {
        const next = nextLine(k, size);
        wasQuote = next.wasQuote;
        assert.equal(fs.writeSync(fd, next.line), next.line.length);
        size += next.line.length;
      }
      ++k;
    },
    stop: () => fs.closeSync(fd),
  };
}

const linesOf = (bytes) => {
  assert.ok(bytes.endsWith('\n'), 'the quote file ends inside a line');
  return bytes.slice(0, -1).split('\n');
};

// lighttpd runs a CGI program with the launcher as its interpreter (one
// word), and hands it nothing of its own environment but what is added.
function lighttpdCgi() {
  assert.ok(launcher.length <= 1, 'lighttpd takes a launcher of one word');
  const variables = passed.map((name) => `"${name}" => "${process.env[name]}"`);
  return [
    'server.modules += ( "mod_cgi" )',
    '$HTTP["url"] =~ "^/cgi-bin/" {',
    `  cgi.assign = ( "" => "${launcher[0] || ''}" )`,
    '}',
    ...(variables.length > 0
      ? ['server.modules += ( "mod_setenv" )', `setenv.add-environment = ( ${variables.join(', ')} )`]
      : []),
  ].join('\n');
}

// The index a run in a fresh directory builds for `quotes`.
function freshIndex(quotes) {
  const dir = fs.mkdtempSync(path.join(fs.realpathSync(os.tmpdir()), 'dictorn-fresh-'));
  try {
    const program = path.join(dir, path.basename(process.env.DICTORN_BINARY));
    fs.copyFileSync(process.env.DICTORN_BINARY, program);
    fs.chmodSync(program, 0o755);
    fs.writeFileSync(path.join(dir, 'dictorn.txt'), quotes, 'latin1');
    const env = Object.fromEntries(passed.map((name) => [name, process.env[name]]));
    const [command, ...args] = [...launcher, program];
    const run = spawnSync(command, args, { cwd: dir, env, encoding: 'latin1' });
    assert.equal(run.status, 0, run.stdout);
    return fs.readFileSync(path.join(dir, 'dictorn.ndx'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

let root;
let server;

before(async () => {
  root = makeRoot();
});

after(async () => {
  if (server) {
    await server.stop();
  } else if (root) {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('web requests while the quote file grows', async () => {
  const address = '/cgi-bin/dictorn32.exe';
  // The configuration file turns on page mode; its content does not matter.
  const cgiDir = installProgram(root, address.slice(1), {
    'dictorn.txt': initialFile(),
    'dictorn32.conf': '# page mode\n',
  });
  const quoteFile = path.join(cgiDir, 'dictorn.txt');
  const index = path.join(cgiDir, 'dictorn.ndx');
  server = await startServer(root, lighttpdCgi());

  const head = expected(builtInHead + '\n');
  const rebuilding = expected(`\nre-building index file ${shownPath(index)}\n`);
  const first = await get(server.port, address);
  assert.equal(first.body, head + rebuilding);

  const growing = appender(quoteFile);
  const deadline = Date.now() + timeLimitMs;
  const requests = [];
  const asked = (worker, i) => ((worker * 131 + i * 17) % 997) % 150;
  const worker = async (w) => {
    for (let i = 0; i < scale.requestsPerWorker && Date.now() < deadline; ++i) {
      const n = asked(w, i);
      let response;
      try {
        response = await get(server.port, `${address}?next=${n}`);
      } catch (error) {
        response = { status: 0, headers: {}, body: String(error) };
      }
      requests.push({ asked: n, response });
      growing.counted();
    }
  };
  await Promise.all(Array.from({ length: scale.workers }, (_, w) => worker(w)));
  growing.stop();

  const finalQuotes = fs.readFileSync(quoteFile, 'latin1');
  const lines = linesOf(finalQuotes);
  const firstCount = linesOf(initialFile()).length;
  const lastCount = lines.length;

  // A rebuild's body after the head: the size message and the rebuild
  // message; from the Windows program, possibly followed by the message of
  // an index it could not replace. A write moves the file's time before its
  // size: a run that looks in between finds the index stale by its time
  // alone and rebuilds without the size message. Nothing else is right.
  const sizedRebuild = expected('\ntext file size difference\n') + rebuilding;
  const held = expected(`\nerror writing ${shownPath(index)}`);
  const tally = { quotes: 0, rebuilds: 0, held: 0, failures: [] };
  for (const { asked: n, response } of requests) {
    const { status, headers, body } = response;
    const ok = status === 200 && headers['content-type'] === 'text/html' && body.startsWith(head);
    const rest = ok ? body.slice(head.length) : null;
    if (rest === sizedRebuild || rest === rebuilding) {
      ++tally.rebuilds;
    } else if (windowsProgram && (rest === sizedRebuild + held || rest === rebuilding + held)) {
      ++tally.held;
    } else if (
      ok &&
      (() => {
        const form = /name="next" value="(\d+)"><INPUT TYPE="submit" VALUE="Another Quote/.exec(body);
        const another = form ? Number(form[1]) : -1;
        for (let count = firstCount; count <= lastCount; ++count) {
          const k = Math.min(n, count - 1);
          if (another < count && body === expected(pageBody(k, another, { quotes: lines.slice(0, count) }))) {
            return true;
          }
        }
        return false;
      })()
    ) {
      ++tally.quotes;
    } else {
      tally.failures.push(`next=${n}: ${status} ${JSON.stringify(headers)}\n${body}`);
    }
  }
  const total = requests.length;
  console.log(
    `web: ${total} requests by ${scale.workers} workers while the file grew from ${firstCount} ` +
      `to ${lastCount} lines: ${tally.quotes} quotes, ${tally.rebuilds} rebuilds, ` +
      `${tally.held} rebuilds that waited in vain to replace the index, ${tally.failures.length} failures`,
  );

  // Once the file stops growing, one request brings the index up to date
  // and the next shows a quote.
  let settle = await get(server.port, `${address}?next=0`);
  if (settle.body.includes('re-building')) {
    settle = await get(server.port, `${address}?next=0`);
  }
  assert.ok(settle.body.includes(expected(`<div align="left">\n  ${lines[0]}\n`)), settle.body);
  assert.deepEqual(fs.readFileSync(index), freshIndex(finalQuotes), 'the index left by the concurrent runs differs from a fresh one');
  assert.deepEqual(
    fs.readdirSync(cgiDir).sort(),
    ['dictorn.ndx', 'dictorn.txt', 'dictorn32.conf', 'dictorn32.exe'],
    'a run left a file behind',
  );

  assert.deepEqual(tally.failures.slice(0, 1), [], `${tally.failures.length} requests failed; the first above`);
  assert.ok(total >= scale.minimum, `too few requests in the time limit: ${total}`);
  assert.ok(tally.rebuilds > 0, 'no request rebuilt the index');
  assert.ok(tally.quotes > 0, 'no request showed a quote');
});
