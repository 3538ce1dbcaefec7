// An installation as docs/install.md describes it: a build configured for a
// fresh prefix and installed there with cmake --install, the installed
// program run from anywhere as a console program, the program and the
// examples from share/dictorn/ copied into a CGI directory, the index built
// by the installed dictorn-reindex, the shipped lighttpd configuration
// serving the page, and the shipped systemd units that keep the index
// fresh.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { makeRoot, startServer, get } = require('./server.js');

const source = path.join(__dirname, '..', '..');

let root;
let prefix;
let build;
let server;

// The program knows its data directory from the prefix it was configured
// for: a build of its own for the test's prefix, the program alone, as a
// user who installs builds it.
before(() => {
  root = makeRoot();
  prefix = path.join(root, 'prefix');
  build = path.join(root, 'build');
  for (const command of [
    ['-S', source, '-B', build, '-G', 'Ninja', `-DCMAKE_INSTALL_PREFIX=${prefix}`,
      '-DDICTORN_TESTS=OFF'],
    ['--build', build],
    ['--install', build],
  ]) {
    const run = spawnSync('cmake', command, { encoding: 'utf8' });
    assert.equal(run.status, 0, `cmake ${command.join(' ')}\n${run.stdout}${run.stderr}`);
    assert.doesNotMatch(run.stderr, /warning/i, `cmake ${command.join(' ')}`);
  }
});

after(async () => {
  if (server) {
    await server.stop();
  } else if (root) {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

function filesUnder(directory) {
  return fs
    .readdirSync(directory, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(directory, path.join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
}

test('cmake --install puts the programs, man pages, examples and index in place', () => {
  assert.deepEqual(filesUnder(prefix), [
    'bin/dictorn',
    'bin/dictorn-reindex',
    'share/dictorn/apache-dictorn.conf',
    'share/dictorn/dictorn-index.path',
    'share/dictorn/dictorn-index.service',
    'share/dictorn/dictorn-widget.html',
    'share/dictorn/dictorn.ndx',
    'share/dictorn/dictorn.txt',
    'share/dictorn/dictorn32.conf.example',
    'share/dictorn/dictorn32head-utf8.htm.example',
    'share/dictorn/dictorn32head.htm.example',
    'share/dictorn/dictorn32tail.htm.example',
    'share/dictorn/lighttpd-dictorn.conf',
    'share/dictorn/nginx-dictorn-cache.conf',
    'share/dictorn/nginx-dictorn.conf',
    'share/dictorn/varnish-dictorn.vcl',
    'share/man/man1/dictorn.1',
    'share/man/man1/dictorn-reindex.1',
  ].sort());
  assert.ok(fs.statSync(path.join(prefix, 'bin/dictorn')).mode & 0o111);
  assert.ok(fs.statSync(path.join(prefix, 'bin/dictorn-reindex')).mode & 0o111);
  // The manifest names every file, the built index too, for uninstalling.
  const manifest = fs.readFileSync(path.join(build, 'install_manifest.txt'), 'utf8');
  assert.deepEqual(
    manifest.split('\n').filter(Boolean).map((file) => path.relative(prefix, file)).sort(),
    filesUnder(prefix),
  );
});

// Quote 2 of the sample, as the console shows it.
const sampleQuote2 = "\n  Don't count your chickens before they hatch.\n\n";

// The installed program as a user runs it: found in PATH, from a directory
// that holds none of its files, and inside each installed folder, also with
// a web server's QUERY_STRING: the sample quotes from the data directory,
// in console mode, the index the install built used as it is (a run that
// rebuilt it would show no quote).
test('the installed dictorn shows a sample quote from any directory', () => {
  const empty = fs.mkdtempSync(path.join(root, 'anywhere-'));
  const index = path.join(prefix, 'share/dictorn/dictorn.ndx');
  const built = fs.readFileSync(index);
  const places = [empty, ...['bin', 'share/dictorn', 'share/man/man1'].map((dir) => path.join(prefix, dir))];
  for (const cwd of places) {
    for (const env of [{ PATH: path.join(prefix, 'bin') }, { PATH: path.join(prefix, 'bin'), QUERY_STRING: 'next=2' }]) {
      const run = spawnSync('dictorn', ['2'], { cwd, env, encoding: 'latin1' });
      const where = `in ${cwd} with ${JSON.stringify(env)}`;
      assert.equal(run.error, undefined, where);
      assert.equal(run.stdout, sampleQuote2, where);
      assert.equal(run.status, 1, where);
    }
  }
  assert.deepEqual(fs.readFileSync(index), built, 'the runs left the index as the install built it');
  assert.deepEqual(fs.readdirSync(empty), []);
});

// No @TOKEN@ of the sources is left, and the installed programs are named
// at the prefix.
test('the man pages name the installed programs and data directory', () => {
  for (const page of ['dictorn.1', 'dictorn-reindex.1']) {
    const text = fs.readFileSync(path.join(prefix, 'share/man/man1', page), 'utf8');
    assert.doesNotMatch(text, /@[A-Z_]+@/, page);
    assert.ok(text.includes(`${prefix}/bin/dictorn-reindex`), page);
    assert.ok(text.includes(`${prefix}/share/dictorn`), page);
    const shown = spawnSync('man', ['-l', '-P', 'cat', path.join(prefix, 'share/man/man1', page)], {
      encoding: 'utf8',
      env: { MANWIDTH: '200', PATH: process.env.PATH },
    });
    if (!shown.error) {
      assert.equal(shown.status, 0, page + shown.stderr);
      assert.equal(shown.stderr, '', page);
    }
  }
});

test('the examples serve a page through the shipped lighttpd configuration', async () => {
  const shared = path.join(prefix, 'share/dictorn');
  const cgiDir = path.join(root, 'cgi-bin');
  fs.mkdirSync(cgiDir);
  fs.copyFileSync(path.join(prefix, 'bin/dictorn'), path.join(cgiDir, 'dictorn'));
  fs.chmodSync(path.join(cgiDir, 'dictorn'), 0o755);
  fs.copyFileSync(path.join(shared, 'dictorn.txt'), path.join(cgiDir, 'dictorn.txt'));
  for (const name of ['dictorn32.conf', 'dictorn32head.htm', 'dictorn32tail.htm']) {
    fs.copyFileSync(path.join(shared, `${name}.example`), path.join(cgiDir, name));
  }

  // The index is built at install time by the installed script, as the
  // files' owner.
  const rebuild = spawnSync(path.join(prefix, 'bin/dictorn-reindex'), [cgiDir], {
    env: {},
    cwd: '/',
    encoding: 'utf8',
  });
  assert.equal(rebuild.status, 0, rebuild.stdout + rebuild.stderr);
  assert.ok(fs.existsSync(path.join(cgiDir, 'dictorn.ndx')));

  const shipped = fs.readFileSync(path.join(shared, 'lighttpd-dictorn.conf'), 'utf8');
  assert.match(shipped, /"\/usr\/lib\/cgi-bin\/"/);
  server = await startServer(root, shipped.replaceAll('/usr/lib/cgi-bin/', cgiDir + '/'));

  const response = await get(server.port, '/cgi-bin/dictorn?next=0');
  assert.equal(response.status, 200);
  assert.equal(response.headers['content-type'], 'text/html');
  const head = fs.readFileSync(path.join(source, 'share/dictorn32head.htm'), 'latin1');
  const tail = fs.readFileSync(path.join(source, 'share/dictorn32tail.htm'), 'latin1');
  // The example configuration warns about nothing: the page starts with the
  // head template, every line followed by one more line feed.
  assert.ok(response.body.startsWith(head.replaceAll('\n', '\n\n') + '\n'), response.body);
  assert.ok(response.body.endsWith(tail.replaceAll('\n', '\n\n')), response.body);
  assert.ok(response.body.includes('action="/cgi-bin/dictorn"'));
  assert.ok(response.body.includes('<a href="/cgi-bin/dictorn?next=1">'));
});

// The units as an administrator installs them, with a CGI directory of the
// test's in place of /usr/lib/cgi-bin; the service names the installed
// script at the prefix by itself. systemd-analyze checks them offline,
// without systemd running (a command that is not executable fails it); the
// service's command itself runs in the web server tests.
// Copies the units installed under `installed` into `name`/ with a CGI
// directory of the test's, checks what they name and verifies them. Returns
// false when systemd-analyze is missing.
function verifyUnits(installed, name) {
  const shared = path.join(installed, 'share/dictorn');
  const units = path.join(root, name);
  const cgiDir = path.join(root, `${name}-cgi-bin`);
  fs.mkdirSync(units);
  fs.mkdirSync(cgiDir);
  const text = {};
  for (const unit of ['dictorn-index.path', 'dictorn-index.service']) {
    text[unit] = fs
      .readFileSync(path.join(shared, unit), 'utf8')
      .replaceAll('/usr/lib/cgi-bin', cgiDir);
    fs.writeFileSync(path.join(units, unit), text[unit]);
  }
  assert.match(text['dictorn-index.path'], new RegExp(`^PathChanged=${cgiDir}/dictorn.txt$`, 'm'));
  assert.match(text['dictorn-index.path'], /^Unit=dictorn-index.service$/m);
  assert.match(
    text['dictorn-index.service'],
    new RegExp(`^ExecStart=${installed}/bin/dictorn-reindex ${cgiDir}$`, 'm'),
  );
  assert.match(text['dictorn-index.service'], new RegExp(`^ReadWritePaths=${cgiDir}$`, 'm'));

  const analyze = spawnSync('systemd-analyze', ['--version'], { encoding: 'utf8' });
  if (analyze.error) {
    return false;
  }
  const verify = spawnSync(
    'systemd-analyze',
    ['verify', '--man=no', ...Object.keys(text).map((unit) => path.join(units, unit))],
    { encoding: 'utf8' },
  );
  assert.equal(verify.status, 0, verify.stdout + verify.stderr);
  assert.equal(verify.stdout + verify.stderr, '');
  return true;
}

test('the shipped systemd units name the quote file and the installed script, and verify', (t) => {
  if (!verifyUnits(prefix, 'units')) {
    t.skip('systemd-analyze is not installed');
  }
});

// The same build installed under another prefix: what names installed paths
// follows that prefix; the program still looks for its quote file where it
// was built to, and the install says so.
test('cmake --install --prefix elsewhere names that prefix, and warns', (t) => {
  const elsewhere = path.join(root, 'elsewhere');
  const install = spawnSync('cmake', ['--install', build, '--prefix', elsewhere], { encoding: 'utf8' });
  assert.equal(install.status, 0, install.stdout + install.stderr);
  // CMake wraps its warnings at spaces.
  assert.ok(
    install.stderr
      .replace(/\s+/g, ' ')
      .includes(`dictorn looks for its quote file in "${prefix}/share/dictorn", not in "${elsewhere}/share/dictorn"`),
    install.stderr,
  );
  const manual = fs.readFileSync(path.join(elsewhere, 'share/man/man1/dictorn.1'), 'utf8');
  assert.ok(manual.includes(`${elsewhere}/bin/dictorn-reindex`));
  assert.ok(fs.existsSync(path.join(elsewhere, 'share/dictorn/dictorn.ndx')));
  if (!verifyUnits(elsewhere, 'units-elsewhere')) {
    t.skip('systemd-analyze is not installed');
  }
});
