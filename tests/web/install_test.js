// An installation as docs/install.md describes it: cmake --install into a
// fresh prefix, the program and the examples from share/dictorn/ copied
// into a CGI directory, the index built by the installed dictorn-reindex,
// the shipped lighttpd configuration serving the page, and the shipped
// systemd units that keep the index fresh.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { makeRoot, startServer, get } = require('./server.js');

const build = process.env.DICTORN_BUILD_DIR;
const source = path.join(__dirname, '..', '..');

let root;
let prefix;
let server;

before(() => {
  assert.ok(build, 'DICTORN_BUILD_DIR names no build folder');
  root = makeRoot();
  prefix = path.join(root, 'prefix');
  const install = spawnSync('cmake', ['--install', build, '--prefix', prefix], {
    encoding: 'utf8',
  });
  assert.equal(install.status, 0, install.stdout + install.stderr);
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

test('cmake --install puts the program, man page and examples in place', () => {
  assert.deepEqual(filesUnder(prefix), [
    'bin/dictorn',
    'bin/dictorn-reindex',
    'share/dictorn/apache-dictorn.conf',
    'share/dictorn/dictorn-index.path',
    'share/dictorn/dictorn-index.service',
    'share/dictorn/dictorn-widget.html',
    'share/dictorn/dictorn.txt',
    'share/dictorn/dictorn32.conf',
    'share/dictorn/dictorn32head-utf8.htm',
    'share/dictorn/dictorn32head.htm',
    'share/dictorn/dictorn32tail.htm',
    'share/dictorn/lighttpd-dictorn.conf',
    'share/dictorn/nginx-dictorn-cache.conf',
    'share/dictorn/nginx-dictorn.conf',
    'share/dictorn/varnish-dictorn.vcl',
    'share/man/man1/dictorn.1',
  ]);
  assert.ok(fs.statSync(path.join(prefix, 'bin/dictorn')).mode & 0o111);
  assert.ok(fs.statSync(path.join(prefix, 'bin/dictorn-reindex')).mode & 0o111);
});

test('the examples serve a page through the shipped lighttpd configuration', async () => {
  const shared = path.join(prefix, 'share/dictorn');
  const cgiDir = path.join(root, 'cgi-bin');
  fs.mkdirSync(cgiDir);
  fs.copyFileSync(path.join(prefix, 'bin/dictorn'), path.join(cgiDir, 'dictorn'));
  fs.chmodSync(path.join(cgiDir, 'dictorn'), 0o755);
  for (const name of ['dictorn.txt', 'dictorn32.conf', 'dictorn32head.htm', 'dictorn32tail.htm']) {
    fs.copyFileSync(path.join(shared, name), path.join(cgiDir, name));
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

// The units as an administrator installs them: the installed script and a
// CGI directory of the test's in place of /usr/local/bin and
// /usr/lib/cgi-bin. systemd-analyze checks them offline, without systemd
// running; the service's command itself runs in the web server tests.
test('the shipped systemd units name the quote file and the script, and verify', (t) => {
  const shared = path.join(prefix, 'share/dictorn');
  const units = path.join(root, 'units');
  const cgiDir = path.join(root, 'units-cgi-bin');
  fs.mkdirSync(units);
  fs.mkdirSync(cgiDir);
  const text = {};
  for (const name of ['dictorn-index.path', 'dictorn-index.service']) {
    text[name] = fs
      .readFileSync(path.join(shared, name), 'utf8')
      .replaceAll('/usr/local/bin/', path.join(prefix, 'bin') + '/')
      .replaceAll('/usr/lib/cgi-bin', cgiDir);
    fs.writeFileSync(path.join(units, name), text[name]);
  }
  assert.match(text['dictorn-index.path'], new RegExp(`^PathChanged=${cgiDir}/dictorn.txt$`, 'm'));
  assert.match(text['dictorn-index.path'], /^Unit=dictorn-index.service$/m);
  assert.match(
    text['dictorn-index.service'],
    new RegExp(`^ExecStart=${prefix}/bin/dictorn-reindex ${cgiDir}$`, 'm'),
  );
  assert.match(text['dictorn-index.service'], new RegExp(`^ReadWritePaths=${cgiDir}$`, 'm'));

  const analyze = spawnSync('systemd-analyze', ['--version'], { encoding: 'utf8' });
  if (analyze.error) {
    t.skip('systemd-analyze is not installed');
    return;
  }
  const verify = spawnSync(
    'systemd-analyze',
    ['verify', '--man=no', ...Object.keys(text).map((name) => path.join(units, name))],
    { encoding: 'utf8' },
  );
  assert.equal(verify.status, 0, verify.stdout + verify.stderr);
  assert.equal(verify.stdout + verify.stderr, '');
});
