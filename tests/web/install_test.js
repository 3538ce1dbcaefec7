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

// The same build installed under another prefix, as `cmake --install
// --prefix` allows: what names installed paths follows that prefix, and the
// program finds its quotes beside itself there, and after the prefix moved.
test('cmake --install --prefix elsewhere works there, and after a move', (t) => {
  const elsewhere = path.join(root, 'elsewhere');
  const install = spawnSync('cmake', ['--install', build, '--prefix', elsewhere], { encoding: 'utf8' });
  assert.equal(install.status, 0, install.stdout + install.stderr);
  assert.doesNotMatch(install.stderr, /warning/i);
  const manual = fs.readFileSync(path.join(elsewhere, 'share/man/man1/dictorn.1'), 'utf8');
  assert.ok(manual.includes(`${elsewhere}/bin/dictorn-reindex`));
  assert.ok(fs.existsSync(path.join(elsewhere, 'share/dictorn/dictorn.ndx')));
  const anywhere = fs.mkdtempSync(path.join(root, 'anywhere-'));
  const shown = spawnSync(path.join(elsewhere, 'bin/dictorn'), ['2'], { cwd: anywhere, env: {}, encoding: 'latin1' });
  assert.equal(shown.stdout, sampleQuote2);
  assert.equal(shown.status, 1);
  const moved = path.join(root, 'moved');
  fs.renameSync(elsewhere, moved);
  const again = spawnSync(path.join(moved, 'bin/dictorn'), ['2'], { cwd: anywhere, env: {}, encoding: 'latin1' });
  fs.renameSync(moved, elsewhere);
  assert.equal(again.stdout, sampleQuote2, 'a moved prefix');
  assert.equal(again.status, 1);
  if (!verifyUnits(elsewhere, 'units-elsewhere')) {
    t.skip('systemd-analyze is not installed');
  }
});

// A console user's own quotes in the data directory outlive an upgrade: the
// install keeps the edited file, puts the new sample beside it, says so,
// and builds the index of the kept file. The same sample installed again
// is simply in place.
test('a second install keeps an edited quote file', () => {
  const target = path.join(root, 'upgraded');
  const data = path.join(target, 'share/dictorn');
  const install = () => spawnSync('cmake', ['--install', build, '--prefix', target], { encoding: 'utf8' });
  let run = install();
  assert.equal(run.status, 0, run.stdout + run.stderr);
  run = install();
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.ok(!fs.existsSync(path.join(data, 'dictorn.txt.new')), 'the unchanged sample is not set aside');
  const own = 'My first quote.\nMy second quote.\n';
  fs.writeFileSync(path.join(data, 'dictorn.txt'), own);
  run = install();
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.ok(
    run.stdout.replace(/\s+/g, ' ').includes(`${data}/dictorn.txt differs from the sample; the new sample is ${data}/dictorn.txt.new`),
    run.stdout,
  );
  assert.equal(fs.readFileSync(path.join(data, 'dictorn.txt'), 'utf8'), own);
  assert.deepEqual(fs.readFileSync(path.join(data, 'dictorn.txt.new')), fs.readFileSync(path.join(source, 'sample/dictorn.txt')));
  const shown = spawnSync(path.join(target, 'bin/dictorn'), ['1'], { cwd: '/', env: {}, encoding: 'latin1' });
  assert.equal(shown.stdout, '\n  My second quote.\n\n');
  assert.equal(shown.status, 1);
});

// A CGI directory set up from an installation but without its quote file:
// the page and the API fail as they would anywhere, and say why; the
// installed sample is not the site's.
test('a CGI run without a quote file never shows the installed sample', () => {
  const cgiDir = fs.mkdtempSync(path.join(root, 'cgi-without-quotes-'));
  fs.copyFileSync(path.join(prefix, 'bin/dictorn'), path.join(cgiDir, 'dictorn'));
  fs.chmodSync(path.join(cgiDir, 'dictorn'), 0o755);
  fs.writeFileSync(path.join(cgiDir, 'dictorn32.conf'), '');
  const page = spawnSync(path.join(cgiDir, 'dictorn'), [], { cwd: cgiDir, env: { QUERY_STRING: 'next=2' }, encoding: 'latin1' });
  assert.ok(page.stdout.endsWith('\ncannot find DICTORN.TXT'), page.stdout);
  const answer = spawnSync(path.join(cgiDir, 'dictorn'), [], {
    cwd: cgiDir,
    env: { PATH_INFO: '/quote/2', SCRIPT_NAME: '/cgi-bin/dictorn' },
    encoding: 'latin1',
  });
  assert.ok(answer.stdout.startsWith('Status: 500 '), answer.stdout);
  assert.ok(answer.stdout.includes('cannot find DICTORN.TXT'), answer.stdout);
});

// Hermetic tests: an installation at the prefix the test build was
// configured for changes no test's outcome. In a mount namespace of its
// own, so that the machine's prefix is untouched: an empty file system
// over the prefix, the test build installed there, the program's tiers run,
// the installation removed by its manifest.
test('an installation at the configured prefix changes no test', (t) => {
  const testBuild = process.env.DICTORN_TEST_BUILD;
  if (!testBuild) {
    t.skip('DICTORN_TEST_BUILD names no test build');
    return;
  }
  const cache = fs.readFileSync(path.join(testBuild, 'CMakeCache.txt'), 'utf8');
  const configured = cache.match(/^CMAKE_INSTALL_PREFIX:PATH=(.*)$/m)[1];
  const probe = spawnSync('unshare', ['--mount', 'true']);
  if (probe.status !== 0) {
    t.skip('no private mount namespace here (needs CAP_SYS_ADMIN)');
    return;
  }
  const script = [
    'set -e',
    'mount --make-rprivate /',
    `mkdir -p '${configured}'`,
    `mount -t tmpfs dictorn-install '${configured}'`,
    `cmake --install '${testBuild}' >/dev/null`,
    `test -s '${configured}/share/dictorn/dictorn.txt'`,
    `ctest --test-dir '${testBuild}' -L '^(unit|e2e)$' -j2 --output-on-failure`,
    `xargs rm -f < '${testBuild}/install_manifest.txt'`,
  ].join('\n');
  const run = spawnSync('unshare', ['--mount', 'sh', '-c', script], { encoding: 'utf8', maxBuffer: 64 << 20 });
  assert.equal(run.status, 0, (run.stdout + run.stderr).slice(-4000));
  assert.match(run.stdout, /100% tests passed/);
});
