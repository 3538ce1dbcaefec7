// The quote API behind each shipped cache configuration (DICTORN_CACHE:
// nginx with share/nginx-dictorn-cache.conf, or Varnish with
// share/varnish-dictorn.vcl), in front of nginx with fcgiwrap running the
// real program. A wrapper in the program's place writes one line per run,
// then runs the program: each row of the table sends its requests through a
// fresh cache and counts the runs they cost. Prints the table it measured.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { makeRoot, startNginx, startOn, spawnLogged, webUser, userIds } = require('./server.js');
const { shippedConfiguration } = require('./cgi_suite.js');

const quoteFile = [
  'A stitch in time saves nine. ` Old proverb',
  'Still waters run deep.',
  'Many hands make light work.',
  'Look before you leap.',
  'Practice makes perfect.',
  'Every cloud has a silver lining.',
  'The early bird catches the worm.',
]
  .map((line) => line + '\n')
  .join('');

// How long a copy stays fresh in the caches' short-lived test copies.
const shortLifetime = 3;
// How long after it was filled such a copy is surely expired. nginx counts
// in whole seconds: a copy stored in second t with lifetime n is fresh until
// second t + n is over, so it expires between n and n + 1 seconds after it
// was filled (Varnish is exact).
const expiredAfter = (shortLifetime + 1) * 1000 + 250;

const caches = {
  nginx: {
    // nginx sends no Age header (docs/api.md says why that is fine).
    sendsAge: false,
    start(directory, originPort, short) {
      const log = path.join(directory, 'nginx.out');
      const errors = path.join(directory, 'nginx-error.log');
      const background = 'proxy_cache_background_update on;';
      return startOn('nginx cache', directory, [log, errors], async (port) => {
        const site = shippedConfiguration('nginx-dictorn-cache.conf', {
          '/var/cache/nginx/dictorn': path.join(directory, 'cache'),
          '127.0.0.1:8080': `127.0.0.1:${originPort}`,
          'listen 80;': `listen 127.0.0.1:${port};`,
          // The program's lifetimes give way to the test's one.
          ...(short && {
            [background]: `${background}\nproxy_ignore_headers Cache-Control Expires;\n` +
              `proxy_cache_valid 200 ${shortLifetime}s;`,
          }),
        });
        const temp = (kind) => `${kind}_temp_path "${directory}/${kind}-temp";`;
        const config = path.join(directory, 'nginx.conf');
        fs.writeFileSync(
          config,
          [
            'daemon off;',
            `pid "${directory}/nginx.pid";`,
            `error_log "${errors}";`,
            'events {}',
            'http {',
            'access_log off;',
            ...['client_body', 'fastcgi', 'proxy', 'uwsgi', 'scgi'].map(temp),
            site,
            '}',
            '',
          ].join('\n'),
        );
        const args = ['-c', config, '-e', errors];
        return [spawnLogged('/usr/sbin/nginx', args, log, { detached: true })];
      });
    },
  },
  varnish: {
    sendsAge: true,
    start(directory, originPort, short) {
      const log = path.join(directory, 'varnish.out');
      return startOn('varnish', directory, [log], async (port) => {
        let vcl = shippedConfiguration('varnish-dictorn.vcl', {
          '.port = "8080"': `.port = "${originPort}"`,
        });
        if (short) {
          // Runs after the shipped code, which keeps a failure's ttl at 0.
          vcl += `sub vcl_backend_response {\n  if (beresp.ttl > ${shortLifetime}s) {\n` +
            `    set beresp.ttl = ${shortLifetime}s;\n  }\n}\n`;
        }
        const file = path.join(directory, 'dictorn.vcl');
        fs.writeFileSync(file, vcl);
        return [
          spawnLogged(
            '/usr/sbin/varnishd',
            ['-F', '-n', path.join(directory, 'work'), '-a', `127.0.0.1:${port}`, '-f', file,
              '-s', 'malloc,16m'],
            log,
            { detached: true },
          ),
        ];
      });
    },
  },
};

const cacheName = process.env.DICTORN_CACHE;
const cache = caches[cacheName];

const day = () => Math.floor(Date.now() / 86400000);
const isoDay = (n) => new Date(n * 86400000).toISOString().slice(0, 10);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let root;
let origin;
let programDir;
let runsLog;
const running = [];
// The table's rows: what was asked, how many times, the program's runs.
const measured = [];

// The program's runs so far: lines its wrapper wrote.
const runs = () => fs.readFileSync(runsLog, 'utf8').split('\n').length - 1;

before(async () => {
  assert.ok(cache, `DICTORN_CACHE names no cache: ${cacheName}`);
  assert.ok(process.env.DICTORN_BINARY, 'DICTORN_BINARY names no program');
  root = makeRoot();
  const cgiDir = path.join(root, 'cgi-bin');
  // The program's own directory belongs to the web server's user, who
  // builds the index on the first run.
  const { uid, gid } = userIds(webUser);
  programDir = path.join(cgiDir, 'program');
  fs.mkdirSync(programDir, { recursive: true, mode: 0o755 });
  fs.copyFileSync(process.env.DICTORN_BINARY, path.join(programDir, 'dictorn'));
  fs.chmodSync(path.join(programDir, 'dictorn'), 0o755);
  fs.writeFileSync(path.join(programDir, 'dictorn.txt'), quoteFile);
  fs.writeFileSync(path.join(programDir, 'dictorn32.conf'), 'cgiserver /cgi-bin/dictorn\n');
  fs.chownSync(programDir, uid, gid);
  runsLog = path.join(root, 'runs.log');
  fs.writeFileSync(runsLog, '');
  fs.chownSync(runsLog, uid, gid);
  // The counter, where the configuration looks for the program.
  fs.writeFileSync(
    path.join(cgiDir, 'dictorn'),
    `#!/bin/sh\necho "$PATH_INFO" >>"${runsLog}"\nexec "${programDir}/dictorn"\n`,
    { mode: 0o755 },
  );
  origin = await startNginx(
    root,
    shippedConfiguration('nginx-dictorn.conf', {
      '/usr/lib/cgi-bin': cgiDir,
      '/run/fcgiwrap.socket': path.join(root, 'run/fcgiwrap.socket'),
    }),
  );
});

after(async () => {
  console.log(`| request (${cacheName}) | requests | program runs |`);
  console.log('| --- | ---: | ---: |');
  for (const [route, count, cost] of measured) {
    console.log(`| ${route} | ${count} | ${cost} |`);
  }
  for (const server of running.splice(0)) {
    await server.stop();
  }
  if (origin) {
    await origin.stop();
  } else if (root) {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

// A cache of its own, empty, in front of the origin; `short`: its copies
// stay fresh for shortLifetime seconds whatever the program says.
async function freshCache(short = false) {
  for (const server of running.splice(0)) {
    await server.stop();
  }
  const directory = fs.mkdtempSync(path.join(root, 'cache-'));
  fs.chmodSync(directory, 0o755);
  const server = await cache.start(directory, origin.port, short);
  running.push(server);
  return server;
}

// Sends the requests `paths` to the cache, `parallel` at a time on their
// own connections; resolves to the answers, in order. Bounded: each request
// has 30 seconds, all of them two minutes.
async function load(port, paths, parallel) {
  const answers = [];
  let next = 0;
  const deadline = Date.now() + 120000;
  async function worker() {
    while (next < paths.length) {
      assert.ok(Date.now() < deadline, `${paths.length} requests took over two minutes`);
      const i = next++;
      // Redirects are not followed: each answer's own status is checked,
      // so that a redirect of the cache's own (a click's extra round trip)
      // shows as one.
      const response = await fetch(`http://127.0.0.1:${port}/cgi-bin/dictorn${paths[i]}`, {
        signal: AbortSignal.timeout(30000),
        redirect: 'manual',
      });
      const body = await response.text();
      answers[i] = { status: response.status, headers: response.headers, body };
    }
  }
  await Promise.all(Array.from({ length: Math.min(parallel, paths.length) }, worker));
  return answers;
}

// The program's rename of its quote file away makes it fail (500, "cannot
// find") until the file is back.
const quotePath = () => path.join(programDir, 'dictorn.txt');
const breakOrigin = () => fs.renameSync(quotePath(), quotePath() + '.away');
const mendOrigin = () => fs.renameSync(quotePath() + '.away', quotePath());

// The Cache-Control each route's answer carries through the cache.
const dailyControl =
  /^public, max-age=\d+, s-maxage=\d+, stale-while-revalidate=60, stale-if-error=86400$/;
const datedControl = 'public, max-age=86400, stale-if-error=86400';
const quoteControl = 'public, max-age=300, stale-if-error=86400';

// Each row: the requests (i -> path), how many at a time, the program's runs
// they may cost, their status and Cache-Control.
const rows = [
  { route: '/daily', path: () => '/daily', runs: 1, control: dailyControl },
  { route: '/daily/<today>', path: () => `/daily/${isoDay(day())}`, runs: 1,
    control: datedControl },
  { route: '/quote/5', path: () => '/quote/5', runs: 1, control: quoteControl },
  { route: '/random', path: () => '/random', runs: 2000, control: 'no-store' },
  { route: '/daily?x=1..2000', path: (i) => `/daily?x=${i + 1}`, runs: 1, control: dailyControl },
  { route: '/quote/x (404)', path: () => '/quote/x', runs: 1, status: 404,
    control: 'public, max-age=60' },
  { route: '/daily, 100 at once', path: () => '/daily', requests: 100, parallel: 100, runs: 1,
    control: dailyControl },
  // The page: its query picks the quote, and nothing may keep it. Its
  // address is answered with and without a slash and a query, never by a
  // redirect.
  { route: 'the page, ?next=3', path: () => '?next=3', requests: 200, runs: 200, control: null,
    page: /Look before you leap\./ },
  { route: 'the page', path: () => '', requests: 20, runs: 20, control: null,
    page: /Another Quote\.\.\./ },
  { route: 'the page with a slash', path: () => '/', requests: 20, runs: 20, control: null,
    page: /Another Quote\.\.\./ },
  { route: 'the page with a slash, ?next=3', path: () => '/?next=3', requests: 20, runs: 20,
    control: null, page: /Look before you leap\./ },
];


test(`${cacheName}: program runs per route`, async () => {
  for (const row of rows) {
    const count = row.requests || 2000;
    // A row that straddles 00:00 UTC sees two quotes of the day: again.
    for (let attempt = 1; ; ++attempt) {
      const server = await freshCache();
      const first = day();
      const before = runs();
      const paths = Array.from({ length: count }, (_, i) => row.path(i));
      const answers = await load(server.port, paths, row.parallel || 20);
      const cost = runs() - before;
      if (day() !== first && attempt < 3) {
        continue;
      }
      const what = `${row.route} through ${cacheName}`;
      measured.push([row.route, count, cost]);
      const control = answers[0].headers.get('cache-control');
      if (typeof row.control === 'string' || row.control === null) {
        assert.equal(control, row.control, what);
      } else {
        assert.match(control, row.control, what);
      }
      for (const answer of answers) {
        assert.equal(answer.status, row.status || 200, `${what}: ${answer.body}`);
        if (row.page) {
          assert.match(answer.body, row.page, what);
        } else {
          assert.equal(typeof JSON.parse(answer.body), 'object', what);
        }
        if (row.runs === 1) {
          assert.equal(answer.body, answers[0].body, what);
        }
      }
      if (row.runs === 1) {
        // A copy from the cache tells its age, or nothing.
        assert.equal(answers[count - 1].headers.has('age'), cache.sendsAge, what);
      }
      assert.equal(cost, row.runs, `${what}: ${count} requests ran the program ${cost} times`);
      break;
    }
  }
});

test(`${cacheName}: a failure is passed on but never kept`, async () => {
  const server = await freshCache();
  breakOrigin();
  try {
    const before = runs();
    const answers = await load(server.port, ['/quote/6', '/quote/6'], 1);
    for (const answer of answers) {
      assert.equal(answer.status, 500);
      assert.equal(answer.headers.get('cache-control'), 'no-store');
      assert.equal(answer.body, '{"error": "cannot find DICTORN.TXT"}\n');
    }
    const cost = runs() - before;
    measured.push(['/quote/6, program failing: 500 each time', 2, cost]);
    assert.equal(cost, 2, 'each failing request reaches the program');
  } finally {
    mendOrigin();
  }
  const before = runs();
  const [answer] = await load(server.port, ['/quote/6'], 1);
  assert.equal(answer.status, 200, answer.body);
  assert.equal(runs() - before, 1);
});

// The copies expire while readers keep coming; the caches' test copies keep
// them shortLifetime seconds. Readers get the stale copy while one request
// refreshes it, and keep getting it while the program fails.
test(`${cacheName}: an expired copy serves the readers at once and through a failure`, async () => {
  const server = await freshCache(true);
  const filled = await load(server.port, ['/daily', '/quote/5'], 2);
  assert.deepEqual(filled.map((answer) => answer.status), [200, 200]);
  await sleep(expiredAfter);

  // 100 readers at once after the copy expired: one run refreshes it.
  let before = runs();
  const burst = await load(server.port, Array(100).fill('/daily'), 100);
  for (const answer of burst) {
    assert.equal(answer.status, 200, answer.body);
  }
  const deadline = Date.now() + 10000;
  while (runs() === before && Date.now() < deadline) {
    await sleep(50);
  }
  // A second refresh, had one started, would be logged a moment later.
  await sleep(1000);
  measured.push(['/daily, 100 at once after it expired', 100, runs() - before]);
  assert.equal(runs() - before, 1, '100 readers of an expired copy');

  breakOrigin();
  try {
    before = runs();
    const answers = await load(server.port, Array(20).fill('/quote/5'), 1);
    for (const answer of answers) {
      assert.equal(answer.status, 200, answer.body);
      assert.equal(answer.body, filled[1].body);
    }
    const cost = runs() - before;
    measured.push(['/quote/5 expired, program failing: all answered from the copy', 20, cost]);
    // Every request may try a refresh, none may be sent the failure.
    assert.ok(cost >= 1 && cost <= 20, `${cost} runs`);
  } finally {
    mendOrigin();
  }
});

// A request sent with its path exactly as written: fetch() would tidy
// "/./random" into "/random" before sending it.
function rawGet(port, rawPath) {
  return new Promise((resolve, reject) => {
    const request = http.get(
      { host: '127.0.0.1', port, path: `/cgi-bin/dictorn${rawPath}`, timeout: 30000 },
      (response) => {
        let body = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => {
          body += chunk;
        });
        response.on('end', () => resolve({ status: response.status, headers: response.headers, body }));
      },
    );
    request.on('timeout', () => request.destroy(new Error(`${rawPath}: no answer in 30 s`)));
    request.on('error', reject);
  });
}

// The web server behind the cache decodes and tidies an address before it
// picks the program: odd spellings of /random keep their query and reach
// the program each time, and odd spellings of the page's address are never
// kept (nor its query dropped).
test(`${cacheName}: odd spellings of /random and of the page are never kept`, async () => {
  const server = await freshCache();
  // Of the quotes, only "Look before you leap." (21 characters) fits.
  for (const spelling of ['/./random', '/%72andom', '//random', '/x/../random']) {
    const before = runs();
    for (let i = 0; i < 3; ++i) {
      const answer = await rawGet(server.port, `${spelling}?maxLength=21`);
      assert.equal(answer.headers['cache-control'], 'no-store', `${spelling}: ${answer.body}`);
      assert.equal(JSON.parse(answer.body).lines[0], 'Look before you leap.', spelling);
    }
    const cost = runs() - before;
    measured.push([`${spelling}?maxLength=21`, 3, cost]);
    assert.equal(cost, 3, `${spelling}: 3 requests ran the program ${cost} times`);
  }
  const pages = [
    ['/.?next=3', /Look before you leap\./],
    ['/.?next=4', /Practice makes perfect\./],
    ['/daily%0Ax?next=5', /Every cloud has a silver lining\./],
    ['/daily%0Ax?next=6', /The early bird catches the worm\./],
  ];
  const before = runs();
  for (const [spelling, quote] of pages) {
    const answer = await rawGet(server.port, spelling);
    assert.match(answer.body, quote, spelling);
  }
  const cost = runs() - before;
  measured.push(['the page as /.?next=N and /daily%0Ax?next=N', pages.length, cost]);
  assert.equal(cost, pages.length, 'each page reaches the program');
});
