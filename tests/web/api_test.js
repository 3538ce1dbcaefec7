// dictorn's quote API behind a real lighttpd: the routes reach the program
// as PATH_INFO, and the answers come back with their status, headers and
// exact bodies, fetched with curl as a user would and with Node's client.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { makeRoot, installProgram, startServer, get } = require('./server.js');
const { dayDraws, quoteId } = require('./page.js');

const quotes = [
  'A stitch in time saves nine. ` Old proverb',
  'The early bird catches the worm;^the second mouse gets the cheese.',
  '`  *^ ***',
  'Caf\xe9 -- \xab chez nous \xbb',
  'Look before you leap.',
];
const quoteFile = quotes.map((line) => line + '\n').join('');

// Each quote's members as the API gives them.
const members = [
  '"lines": ["A stitch in time saves nine."], "author": "Old proverb", "preformatted": false, ' +
    '"length": 28',
  '"lines": ["The early bird catches the worm;", "the second mouse gets the cheese."], ' +
    '"author": null, "preformatted": false, "length": 66',
  '"lines": ["  *", " ***"], "author": null, "preformatted": true, "length": 8',
  '"lines": ["Caf\u00e9 \u2014 \u00ab chez nous \u00bb"], "author": null, "preformatted": false, ' +
    '"length": 20',
  '"lines": ["Look before you leap."], "author": null, "preformatted": false, "length": 21',
];

function body(n, date) {
  const count = quotes.length;
  const next = n === count - 1 ? 0 : n + 1;
  const previous = n === 0 ? count - 1 : n - 1;
  return (
    `{"number": ${n}, "id": "${quoteId(Buffer.from(quotes[n], 'latin1'))}", ` +
    `"count": ${count}, ` +
    (date ? `"date": "${date}", ` : '') +
    `${members[n]}, "next": ${next}, "previous": ${previous}}\n`
  );
}

// The quote of the day (page.js writes out how it is chosen).
function dayQuote(day) {
  return dayDraws(day, quotes.length)[0];
}

const today = () => Math.floor(Date.now() / 86400000);

// curl -i: the status line, the headers and the body as received. Resolves
// to { status, headers, body } with the body decoded as UTF-8.
function curl(port, urlPath, extra = []) {
  return new Promise((resolve, reject) => {
    execFile(
      'curl',
      ['-sS', '-i', ...extra, `http://127.0.0.1:${port}${urlPath}`],
      { encoding: 'buffer' },
      (error, stdout) => {
        if (error) {
          reject(error);
          return;
        }
        const text = stdout.toString('utf8');
        const end = text.indexOf('\r\n\r\n');
        const lines = text.slice(0, end).split('\r\n');
        const headers = {};
        for (const line of lines.slice(1)) {
          const colon = line.indexOf(':');
          headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
        }
        resolve({ status: Number(lines[0].split(' ')[1]), headers, body: text.slice(end + 4) });
      },
    );
  });
}

let root;
let server;

before(async () => {
  root = makeRoot();
  installProgram(root, 'cgi-bin/dictorn', {
    'dictorn.txt': quoteFile,
    'dictorn32.conf': 'cgiserver /cgi-bin/dictorn\n',
  });
  server = await startServer(root);
});

after(async () => {
  if (server) {
    await server.stop();
  }
});

// The first request finds no index: it is built and the request answered.
// Numbers beyond the file are clamped as the unit and end-to-end tests show.
test('quotes by number, the first one building the index', async () => {
  const cases = [
    ['/quote/1', 1],
    ['/quote/0', 0],
    ['/quote/2', 2],
    ['/quote/3', 3],
    ['/quote/4', 4],
    // A query string is the server's to pass on and the route's to ignore.
    ['/quote/2?cache=bust', 2],
  ];
  for (const [urlPath, n] of cases) {
    const response = await curl(server.port, `/cgi-bin/dictorn${urlPath}`);
    assert.equal(response.status, 200, urlPath);
    assert.equal(response.headers['content-type'], 'application/json; charset=utf-8');
    assert.equal(response.headers['access-control-allow-origin'], '*');
    assert.equal(response.headers['cache-control'], 'public, max-age=300, stale-if-error=86400');
    assert.equal(response.body, body(n), urlPath);
    assert.deepEqual(JSON.parse(response.body).number, n);
  }
});

test('the quote of the day, cacheable until 00:00 UTC', async () => {
  for (let attempt = 0; attempt < 3; ++attempt) {
    const before = Date.now();
    const response = await curl(server.port, '/cgi-bin/dictorn/daily');
    const after = Date.now();
    const day = Math.floor(before / 86400000);
    if (Math.floor(after / 86400000) !== day) {
      continue; // midnight UTC fell during the request
    }
    const date = new Date(day * 86400000).toISOString().slice(0, 10);
    assert.equal(response.status, 200);
    assert.equal(response.body, body(dayQuote(day), date));
    const match =
      /^public, max-age=(\d+), s-maxage=(\d+), stale-while-revalidate=60, stale-if-error=86400$/.exec(
        response.headers['cache-control'],
      );
    assert.ok(match, response.headers['cache-control']);
    const midnight = (day + 1) * 86400;
    const shared = Number(match[2]);
    assert.equal(Number(match[1]), Math.min(shared, 300));
    assert.ok(shared <= midnight - Math.floor(before / 1000), `s-maxage ${shared}`);
    assert.ok(shared >= midnight - Math.ceil(after / 1000), `s-maxage ${shared}`);
    return;
  }
  assert.fail('the day changed on every attempt');
});

test('a random quote is never cached', async () => {
  const response = await curl(server.port, '/cgi-bin/dictorn/random');
  assert.equal(response.status, 200);
  assert.equal(response.headers['cache-control'], 'no-store');
  const n = JSON.parse(response.body).number;
  assert.equal(response.body, body(n));
});

test('.txt gives the quote as the console shows it', async () => {
  const cases = [
    ['/quote/0.txt', 'utf-8', '  A stitch in time saves nine.\n' + ' '.repeat(51) + '- Old proverb\n\n'],
    ['/quote/1.txt', 'utf-8', '  The early bird catches the worm;\nthe second mouse gets the cheese.\n\n'],
    ['/quote/3.txt', 'windows-1252', '  Caf\xe9 -- \xab chez nous \xbb\n\n'],
  ];
  for (const [urlPath, charset, text] of cases) {
    const response = await get(server.port, `/cgi-bin/dictorn${urlPath}`);
    assert.equal(response.status, 200, urlPath);
    assert.equal(response.headers['content-type'], `text/plain; charset=${charset}`);
    assert.equal(response.body, text, urlPath); // latin1: one character a byte
  }
});

test('unknown routes are 404 with a JSON error', async () => {
  for (const urlPath of ['/today', '/quote/x', '/quote/1x', '/daily/', '/daily/2027-02-29']) {
    const response = await curl(server.port, `/cgi-bin/dictorn${urlPath}`);
    assert.equal(response.status, 404, urlPath);
    assert.equal(response.headers['content-type'], 'application/json; charset=utf-8');
    assert.equal(response.headers['cache-control'], 'public, max-age=60');
    assert.deepEqual(JSON.parse(response.body), {
      error: 'unknown route: use /daily, /daily/YYYY-MM-DD, /random, /quote/N or /id/HEX, ' +
        'each also with .txt, /daily.atom or /collections',
    });
  }
});

// What a widget on another site sends: a preflight, HEAD, a dated quote
// within a length limit; and what it must not send.
test('methods, the preflight, the dated route and the length filter', async () => {
  const preflight = await curl(server.port, '/cgi-bin/dictorn/daily', [
    '-X', 'OPTIONS',
    '-H', 'Origin: https://dashboard.example',
    '-H', 'Access-Control-Request-Method: GET',
    '-H', 'Access-Control-Request-Headers: x-widget',
  ]);
  assert.equal(preflight.status, 204);
  assert.equal(preflight.headers['access-control-allow-origin'], '*');
  assert.equal(preflight.headers['access-control-allow-methods'], 'GET, HEAD, OPTIONS');
  assert.equal(preflight.headers['access-control-allow-headers'], 'x-widget');
  assert.equal(preflight.headers['access-control-max-age'], '86400');

  const head = await curl(server.port, '/cgi-bin/dictorn/quote/1', ['-I']);
  assert.equal(head.status, 200);
  assert.equal(head.headers['cache-control'], 'public, max-age=300, stale-if-error=86400');
  assert.equal(head.body, '');

  const refused = await curl(server.port, '/cgi-bin/dictorn/quote/1', ['-X', 'DELETE']);
  assert.equal(refused.status, 405);
  assert.equal(refused.headers.allow, 'GET, HEAD, OPTIONS');

  const dated = await curl(server.port, '/cgi-bin/dictorn/daily/2026-12-13');
  assert.equal(dated.status, 200);
  assert.equal(dated.headers['cache-control'], 'public, max-age=86400, stale-if-error=86400');
  assert.equal(dated.body, body(dayQuote(20800), '2026-12-13'));

  const fitting = await curl(server.port, '/cgi-bin/dictorn/random?maxLength=21&minLength=21');
  assert.equal(fitting.status, 200);
  assert.equal(fitting.headers['cache-control'], 'no-store');
  assert.equal(fitting.body, body(4));
  const none = await curl(server.port, '/cgi-bin/dictorn/random?minLength=67');
  assert.equal(none.status, 404);
  assert.deepEqual(JSON.parse(none.body), { error: 'no quote fits' });
  const bad = await curl(server.port, '/cgi-bin/dictorn/random?maxLength=-5');
  assert.equal(bad.status, 400);
  assert.equal(bad.headers['cache-control'], 'no-store');
});

test('a request from another site may read the answer', async () => {
  const response = await curl(server.port, '/cgi-bin/dictorn/quote/4', [
    '-H',
    'Origin: https://dashboard.example',
  ]);
  assert.equal(response.headers['access-control-allow-origin'], '*');
  assert.equal(response.body, body(4));
});

test('without a path the page answers, as before', async () => {
  for (const urlPath of ['/cgi-bin/dictorn?next=4', '/cgi-bin/dictorn/?next=4']) {
    const response = await get(server.port, urlPath);
    assert.equal(response.status, 200, urlPath);
    assert.equal(response.headers['content-type'], 'text/html', urlPath);
    assert.match(response.body, /<div align="left">\n {2}Look before you leap\.\n<br>\n/);
  }
});

test('a failure is a 500 that names no path', async () => {
  installProgram(root, 'cgi-bin/empty/dictorn', {
    'dictorn.txt': '',
    'dictorn32.conf': '',
  });
  const response = await curl(server.port, '/cgi-bin/empty/dictorn/daily');
  assert.equal(response.status, 500);
  assert.equal(response.body, '{"error": "error reading dictorn.txt"}\n');
});
