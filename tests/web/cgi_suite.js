// dictorn installed as docs/install.md describes it, behind a real web
// server: each response's status, type and exact body for the queries a
// browser sends, the pages after an edit of the quote file, and what the
// server makes of a spoiled header or of a run that writes nothing. Every
// server runs through the same cases; `server` says how to start it and
// where it answers differently.
//
// The CGI directory <root>/cgi-bin stands for /usr/lib/cgi-bin: owned by
// root and read-only to the web server, which runs the programs as
// www-data. Its indexes are built by the shipped dictorn-index.service's
// command, as the installer and the path unit build them.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { makeRoot, get, webUser, userIds } = require('./server.js');
const page = require('./page.js');

const { header, builtInHead, quotes, quoteFile, pageBody, anotherNumber } = page;
const share = path.join(__dirname, '..', '..', 'share');
const address = '/cgi-bin/dictorn';

// The shipped example configuration of `name`, with the Debian paths it
// names replaced as `paths` (Debian path -> test path) says.
function shippedConfiguration(name, paths) {
  let text = fs.readFileSync(path.join(share, name), 'utf8');
  for (const [from, to] of Object.entries(paths)) {
    assert.ok(text.includes(from), `${name} names no ${from}`);
    text = text.replaceAll(from, to);
  }
  return text;
}

// The command of the shipped dictorn-index.service for a CGI directory: its
// ExecStart with the installed script and directory replaced.
function reindexCommand(cgiDir) {
  const unit = fs.readFileSync(path.join(share, 'dictorn-index.service'), 'utf8');
  const line = /^ExecStart=(.*)$/m.exec(unit);
  assert.ok(line, 'dictorn-index.service has no ExecStart');
  const [program, ...args] = line[1].split(' ');
  assert.equal(program, '@DICTORN_INSTALL_BINDIR@/dictorn-reindex');
  assert.deepEqual(args, ['/usr/lib/cgi-bin']);
  return [installedReindex(), cgiDir];
}

// The script as installed: in a directory of its own, beside the program it
// runs.
let installedBin = null;
function installedReindex() {
  if (!installedBin) {
    installedBin = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'dictorn-bin-'));
    fs.chmodSync(installedBin, 0o755);
    fs.copyFileSync(path.join(share, 'dictorn-reindex'), path.join(installedBin, 'dictorn-reindex'));
    fs.copyFileSync(process.env.DICTORN_BINARY, path.join(installedBin, 'dictorn'));
    fs.chmodSync(path.join(installedBin, 'dictorn-reindex'), 0o755);
    fs.chmodSync(path.join(installedBin, 'dictorn'), 0o755);
    process.on('exit', () => fs.rmSync(installedBin, { recursive: true, force: true }));
  }
  return path.join(installedBin, 'dictorn-reindex');
}

// Runs the index service's command for `directory`, as root (the owner of
// the recommended layout) and with the service's empty environment.
function reindex(directory) {
  const [program, ...args] = reindexCommand(directory);
  const run = spawnSync(program, args, { env: {}, cwd: '/', encoding: 'latin1' });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.equal(run.stdout + run.stderr, '');
}

// Files of a directory other than the ones a test put there on purpose.
function leftovers(directory, expected) {
  return fs.readdirSync(directory).filter((name) => !expected.includes(name));
}

// Installs the program as the guide's step 2 does, with `files` beside it,
// in cgi-bin/<site>/ (owned by root, modes 755 and 644).
function installSite(cgiDir, site, files) {
  const directory = path.join(cgiDir, site);
  fs.mkdirSync(directory, { recursive: true, mode: 0o755 });
  fs.chmodSync(directory, 0o755);
  const program = path.join(directory, 'dictorn');
  fs.copyFileSync(process.env.DICTORN_BINARY, program);
  fs.chmodSync(program, 0o755);
  for (const [name, bytes] of Object.entries(files)) {
    fs.writeFileSync(path.join(directory, name), bytes, { encoding: 'latin1', mode: 0o644 });
  }
  return directory;
}

// `server`: { name, start(root, cgiDir) -> { port, stop, errorLog },
//   decodesUnreserved: the server decodes "%35" to "5" before the program
//     sees the query,
//   spoiled: { status, untyped } for a response whose first line is no
//     header; untyped: the whole output is served as it is,
//   silent: the status of a run that writes nothing,
//   console: { status, untyped } for a run whose first line is empty,
//   logsSpoiled: the text the error log shows for a spoiled header }.
function runSuite(server) {
  let root;
  let cgiDir;
  let running;
  const getPage = (url) => get(running.port, url);

  before(async () => {
    assert.ok(process.env.DICTORN_BINARY, 'DICTORN_BINARY names no program');
    root = makeRoot();
    cgiDir = path.join(root, 'cgi-bin');
    const conf = fs.readFileSync(path.join(share, 'dictorn32.conf'), 'latin1');
    installSite(cgiDir, '', { 'dictorn.txt': quoteFile, 'dictorn32.conf': conf });
    installSite(cgiDir, 'templated', {
      'dictorn.txt': quoteFile,
      'dictorn32head.htm': '<html><head><title>Quotes</title></head>\r\n<body>',
      'dictorn32tail.htm': '<p>More tomorrow.</p>\r\n</body></html>\r\n',
    });
    installSite(cgiDir, 'edited', { 'dictorn.txt': quoteFile, 'dictorn32.conf': conf });
    installSite(cgiDir, 'empty', { 'dictorn.txt': '', 'dictorn32.conf': conf });
    installSite(cgiDir, 'console', { 'dictorn.txt': 'Only quote.\n' });
    installSite(cgiDir, 'warned', {
      'dictorn.txt': quoteFile,
      'dictorn32.conf': '# a comment, then an empty line\n\n',
    });
    for (const site of ['', 'templated', 'edited', 'empty', 'console', 'warned']) {
      reindex(path.join(cgiDir, site));
    }
    // Not the recommended layout: a directory of www-data's own, where the
    // first request builds the index, as the web server's user.
    const fresh = installSite(cgiDir, 'fresh', { 'dictorn.txt': quoteFile, 'dictorn32.conf': conf });
    const { uid, gid } = userIds(webUser);
    fs.chownSync(fresh, uid, gid);
    fs.writeFileSync(path.join(cgiDir, 'silent'), '#!/bin/sh\nexit 1\n', { mode: 0o755 });
    running = await server.start(root, cgiDir);
  });

  after(async () => {
    if (running) {
      await running.stop();
    } else if (root) {
      fs.rmSync(root, { recursive: true, force: true });
    }
  });

  function assertPage(response, what) {
    assert.equal(response.status, 200, what);
    assert.equal(response.headers['content-type'], 'text/html', what);
  }

  // How numbers are clamped to the file is the unit and end-to-end tests'
  // business; here, what the server makes of the query on its way.
  test('next= shows the quote asked for, the query as the server passes it', async () => {
    const cases = [
      ['next=0', 0],
      ['next=3', 3],
      ['next=9', 9],
      ['next=4&again=1', 4],
      // The program does not percent-decode: an encoded "+" is no sign.
      ['next=%2B5', 0],
      // Some servers decode unreserved characters before the program sees
      // the query, so "next=%35" may arrive as "next=5".
      ['next=%35', server.decodesUnreserved ? 5 : 0],
      ['next=+5', 5], // nor is "+" a space: it is the number's sign
    ];
    for (const [query, n] of cases) {
      const response = await getPage(`${address}?${query}`);
      assertPage(response, query);
      assert.equal(response.body, pageBody(n, anotherNumber(response.body), { address }), query);
    }
  });

  test('daily= shows the same quote and "Another Quote..." number all day', async () => {
    for (let attempt = 0; attempt < 3; ++attempt) {
      const day = page.today();
      const first = await getPage(`${address}?daily=`);
      const second = await getPage(`${address}?daily=yes`);
      if (page.today() !== day) {
        continue; // midnight UTC fell between the requests
      }
      const [n, another] = page.dayDraws(day, quotes.length);
      assertPage(first);
      assert.equal(first.body, pageBody(n, another, { address }));
      assertPage(second);
      assert.equal(second.body, first.body);
      return;
    }
    assert.fail('the day changed on every attempt');
  });

  test('again=, an empty and an absent query show a quote of the file', async () => {
    for (const url of ['?again=', '?again=3', '?', '']) {
      const response = await getPage(`${address}${url}`);
      assertPage(response, url);
      const another = anotherNumber(response.body);
      const shown = quotes.findIndex((_, n) => response.body === pageBody(n, another, { address }));
      assert.ok(shown >= 0, `not a page of any quote for "${url}":\n${response.body}`);
    }
  });

  test('an unrecognised query gives the "Parameter error" page', async () => {
    for (const query of ['Next=3', 'foo=1', 'next']) {
      const response = await getPage(`${address}?${query}`);
      assertPage(response, query);
      assert.equal(response.body, builtInHead + 'Parameter error<br><br>\n', query);
    }
  });

  test('the head and tail templates frame the page, each line fed twice', async () => {
    const frame = {
      head: '<html><head><title>Quotes</title></head>\n\n<body>\n',
      tail: '<p>More tomorrow.</p>\n\n</body></html>\n\n',
      address: page.defaultAddress,
    };
    const response = await getPage('/cgi-bin/templated/dictorn?next=7');
    assertPage(response);
    assert.equal(response.body, pageBody(7, anotherNumber(response.body), frame));
  });

  test('the program runs as www-data: the first request builds the index as that user', async () => {
    const directory = path.join(cgiDir, 'fresh');
    const first = await getPage('/cgi-bin/fresh/dictorn?next=2');
    assertPage(first);
    assert.equal(
      first.body,
      builtInHead + '\n\nre-building index file ' + path.join(directory, 'dictorn.ndx') + '\n',
    );
    assert.equal(fs.statSync(path.join(directory, 'dictorn.ndx')).uid, userIds(webUser).uid);
    const second = await getPage('/cgi-bin/fresh/dictorn?next=2');
    assertPage(second);
    assert.equal(second.body, pageBody(2, anotherNumber(second.body), { address }));
  });

  // The line a request that cannot rebuild a stale index leaves in the
  // server's error log, found there within a few seconds (a server may
  // write its log a moment after the answer).
  async function logged(index) {
    const line = `dictorn: ${index} is out of date and cannot be rebuilt here; run dictorn-reindex`;
    for (let waited = 0; waited < 5000; waited += 100) {
      if (fs.readFileSync(running.errorLog, 'latin1').includes(line)) {
        return true;
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return false;
  }

  test('after an edit: the new quotes at once, read without the index until the index service runs', async () => {
    const directory = path.join(cgiDir, 'edited');
    const url = '/cgi-bin/edited/dictorn?next=';
    const files = ['dictorn', 'dictorn.txt', 'dictorn.ndx', 'dictorn32.conf'];
    const index = path.join(directory, 'dictorn.ndx');
    const oldIndex = fs.readFileSync(index);

    // A quote added: the size changed, and www-data cannot replace the
    // root-owned index in the read-only directory (root could). The request
    // reads the quote file itself, and the operator learns of it in the log.
    const added = [...quotes, 'Haste makes waste.'];
    fs.writeFileSync(path.join(directory, 'dictorn.txt'), added.map((line) => line + '\n').join(''));
    const stale = await getPage(url + '10');
    assertPage(stale);
    assert.equal(stale.body, pageBody(10, anotherNumber(stale.body), { address, quotes: added }));
    assert.deepEqual(fs.readFileSync(index), oldIndex);
    assert.deepEqual(leftovers(directory, files), []);
    assert.ok(await logged(index), 'the error log names the stale index: ' + fs.readFileSync(running.errorLog, 'latin1'));

    reindex(directory);
    const fresh = await getPage(url + '10');
    assertPage(fresh);
    assert.equal(fresh.body, pageBody(10, anotherNumber(fresh.body), { address, quotes: added }));

    // A line break moved, the size kept: the program notices by the quote
    // file's time and shows whole lines of the new file; the service's run
    // of it rebuilds the index.
    const moved = [...added];
    moved[0] = 'A stitch in time saves nine. Still';
    moved[1] = 'waters run deep.';
    fs.writeFileSync(path.join(directory, 'dictorn.txt'), moved.map((line) => line + '\n').join(''));
    const later = Date.now() / 1000 + 5;
    fs.utimesSync(path.join(directory, 'dictorn.txt'), later, later);
    const kept = await getPage(url + '1');
    assertPage(kept);
    assert.equal(kept.body, pageBody(1, anotherNumber(kept.body), { address, quotes: moved }));
    reindex(directory);

    // "/" alone is the page's, as is the address without a path.
    const slash = await getPage(`${address}/?next=5`);
    assertPage(slash);
    assert.equal(slash.body, pageBody(5, anotherNumber(slash.body), { address }));
  });

  // In the read-only layout a stale index cannot be rebuilt by a request:
  // the API answers from the quote file itself, exactly as from a fresh
  // index, and the error log names the index.
  test('the quote API after an edit: the new quote at once, then through the rebuilt index', async () => {
    const directory = path.join(cgiDir, '');
    const index = path.join(directory, 'dictorn.ndx');
    const original = fs.readFileSync(path.join(directory, 'dictorn.txt'));
    const added = quoteFile + 'Haste makes waste.\n';
    try {
      fs.writeFileSync(path.join(directory, 'dictorn.txt'), added);
      const stale = await getPage(`${address}/quote/10`);
      assert.equal(stale.status, 200, stale.body);
      assert.deepEqual(JSON.parse(stale.body).lines, ['Haste makes waste.']);
      assert.equal(JSON.parse(stale.body).count, 11);
      assert.ok(!stale.body.includes(directory), stale.body);
      assert.ok(await logged(index), 'the error log names the stale index: ' + fs.readFileSync(running.errorLog, 'latin1'));
      reindex(directory);
      const fresh = await getPage(`${address}/quote/10`);
      assert.equal(fresh.status, 200);
      assert.equal(fresh.body, stale.body);
    } finally {
      fs.writeFileSync(path.join(directory, 'dictorn.txt'), original);
      reindex(directory);
    }
  });

  // A configuration warning comes before the header.
  test('a configuration warning spoils the header', async () => {
    const response = await getPage('/cgi-bin/warned/dictorn?next=1');
    assert.equal(response.status, server.spoiled.status);
    if (server.spoiled.untyped) {
      assert.equal(response.headers['content-type'], undefined);
      assert.equal(
        response.body,
        'unknown configuration <>\n' + header + pageBody(1, anotherNumber(response.body)),
      );
    } else {
      assert.ok(!response.body.includes(quotes[1]), response.body);
    }
    if (server.logsSpoiled) {
      const log = fs.readFileSync(running.errorLog, 'latin1');
      assert.ok(log.includes(server.logsSpoiled), log);
    }
  });
}

module.exports = { runSuite, shippedConfiguration, reindexCommand };
