// The Debian package as make deb builds it (the deb presets of
// CMakePresets.json): built twice, an older version and this one, checked
// by lintian, then installed with apt-get, run from anywhere, upgraded, and
// purged without a file left behind. It installs into this machine's /usr,
// as root; a machine that already has a dictorn package is left alone.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const source = path.join(__dirname, '..', '..');
const presets = JSON.parse(fs.readFileSync(path.join(source, 'CMakePresets.json'), 'utf8'));
const debPreset = presets.configurePresets.find((preset) => preset.name === 'deb');

// dpkg's status of the package: "install ok installed", "unknown ok
// not-installed", or empty when dpkg has never heard of it.
function packageStatus() {
  return spawnSync('dpkg-query', ['-W', '-f=${Status}', 'dictorn'], { encoding: 'utf8' }).stdout;
}

// Why this machine cannot run the test, or null.
function unfit() {
  if (process.getuid() !== 0) {
    return 'installing a package needs root';
  }
  if (spawnSync('dpkg', ['--version']).status !== 0) {
    return 'no dpkg here';
  }
  if (/ (installed|unpacked|half-installed|half-configured|triggers-awaited|triggers-pending)$/.test(packageStatus())) {
    return 'a dictorn package is installed here already; the test would replace it';
  }
  return null;
}
const skip = unfit() || false;

let root;
const packages = {};
let installed = false;

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', ...options });
  assert.equal(result.error, undefined, `${command} ${args.join(' ')}`);
  assert.equal(result.status, 0, `${command} ${args.join(' ')}\n${result.stdout}${result.stderr}`);
  return result;
}

// The package of a build configured as the deb preset is, with `extra`
// variables beside.
function buildPackage(name, extra) {
  const build = path.join(root, name);
  const variables = Object.entries({ ...debPreset.cacheVariables, ...extra }).map(([key, value]) => `-D${key}=${value}`);
  run('cmake', ['-S', source, '-B', build, '-G', 'Ninja', ...variables]);
  run('cmake', ['--build', build, '--target', 'dictorn']);
  run('cpack', ['-G', 'DEB', '-B', path.join(build, 'out')], { cwd: build });
  const debs = fs.readdirSync(path.join(build, 'out')).filter((file) => file.endsWith('.deb'));
  assert.equal(debs.length, 1, debs.join(' '));
  return path.join(build, 'out', debs[0]);
}

function apt(args) {
  return run('apt-get', ['-y', '-q', ...args], { env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' } });
}

before(() => {
  if (skip) {
    return;
  }
  root = fs.mkdtempSync(path.join(fs.realpathSync(os.tmpdir()), 'dictorn-deb-'));
  packages.old = buildPackage('old', { DICTORN_VERSION: '0.9.0' });
  packages.current = buildPackage('current', {});
});

after(() => {
  if (installed) {
    spawnSync('apt-get', ['-y', '-q', 'purge', 'dictorn'], { env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' } });
  }
  if (root) {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

// The version the package and the program carry.
const version = fs.readFileSync(path.join(source, 'CMakeLists.txt'), 'utf8').match(/project\(dictorn VERSION (\S+)/)[1];
// Quote 2 of the sample, as the console shows it.
const sampleQuote2 = "\n  Don't count your chickens before they hatch.\n\n";

test('the package is named for its version and architecture and lintian finds no fault', { skip }, () => {
  const architecture = run('dpkg', ['--print-architecture']).stdout.trim();
  assert.equal(path.basename(packages.current), `dictorn_${version}_${architecture}.deb`);
  const lint = spawnSync('lintian', ['--pedantic', '--info', packages.current], { encoding: 'utf8' });
  assert.equal(lint.error, undefined, 'lintian (scripts/deps.sh test installs it)');
  const tags = lint.stdout.split('\n').filter((line) => /^[A-Z]: /.test(line));
  // Errors and warnings fail; the notes docs/development.md lists do not.
  assert.deepEqual(tags.filter((line) => /^[EW]: /.test(line)), [], lint.stdout);
  assert.equal(lint.status, 0, lint.stdout + lint.stderr);
  const control = run('dpkg-deb', ['--field', packages.current, 'Package', 'Version', 'Section', 'Priority']).stdout;
  assert.equal(control, `Package: dictorn\nVersion: ${version}\nSection: misc\nPriority: optional\n`);
});

// What dpkg lists for the package: its files, and its directories of its
// own (those no other package shares).
function packageFiles() {
  return run('dpkg', ['-L', 'dictorn'])
    .stdout.split('\n')
    .filter((file) => file && fs.existsSync(file) && fs.statSync(file).isFile())
    .sort();
}

function checkInstalled(expectedVersion) {
  assert.equal(run('dpkg-query', ['-W', '-f=${Version}', 'dictorn']).stdout, expectedVersion);
  assert.equal(run('/usr/bin/dictorn', ['--version']).stdout, `dictorn ${expectedVersion}\n`);
  assert.deepEqual(packageFiles(), [
    '/usr/bin/dictorn',
    '/usr/bin/dictorn-reindex',
    '/usr/share/dictorn/apache-dictorn.conf',
    '/usr/share/dictorn/dictorn-index.path',
    '/usr/share/dictorn/dictorn-index.service',
    '/usr/share/dictorn/dictorn-widget.html',
    '/usr/share/dictorn/dictorn.txt',
    '/usr/share/dictorn/dictorn32.conf.example',
    '/usr/share/dictorn/dictorn32head-utf8.htm.example',
    '/usr/share/dictorn/dictorn32head.htm.example',
    '/usr/share/dictorn/dictorn32tail.htm.example',
    '/usr/share/dictorn/lighttpd-dictorn.conf',
    '/usr/share/dictorn/nginx-dictorn-cache.conf',
    '/usr/share/dictorn/nginx-dictorn.conf',
    '/usr/share/dictorn/varnish-dictorn.vcl',
    '/usr/share/doc/dictorn/changelog.gz',
    '/usr/share/doc/dictorn/copyright',
    '/usr/share/lintian/overrides/dictorn',
    '/usr/share/man/man1/dictorn-reindex.1.gz',
    '/usr/share/man/man1/dictorn.1.gz',
  ]);
  // The index, built by postinst, is no file of the package's.
  const index = '/usr/share/dictorn/dictorn.ndx';
  assert.ok(fs.existsSync(index), 'postinst built the index');
  const built = fs.readFileSync(index);
  // dictorn, found in PATH, shows a sample quote from any directory, with
  // the index as postinst built it (a run that rebuilt it would show none).
  const anywhere = fs.mkdtempSync(path.join(root, 'anywhere-'));
  for (const cwd of [anywhere, '/']) {
    const shown = spawnSync('dictorn', ['2'], { cwd, env: { PATH: '/usr/bin:/bin' }, encoding: 'latin1' });
    assert.equal(shown.stdout, sampleQuote2, cwd);
    assert.equal(shown.status, 1, cwd);
    const short = spawnSync('dictorn', ['--max-lines', '2'], { cwd, env: { PATH: '/usr/bin:/bin' }, encoding: 'latin1' });
    assert.equal(short.status, 1, cwd);
    assert.ok(short.stdout.split('\n').length - 3 <= 2, short.stdout);
  }
  assert.deepEqual(fs.readFileSync(index), built);
  assert.deepEqual(fs.readdirSync(anywhere), []);
  // Everything names /usr.
  for (const page of ['dictorn.1.gz', 'dictorn-reindex.1.gz']) {
    const text = zlib.gunzipSync(fs.readFileSync(path.join('/usr/share/man/man1', page))).toString('utf8');
    assert.doesNotMatch(text, /@[A-Z_]+@/, page);
    assert.ok(text.includes('/usr/bin/dictorn-reindex'), page);
    assert.ok(text.includes('/usr/share/dictorn'), page);
  }
  const service = fs.readFileSync('/usr/share/dictorn/dictorn-index.service', 'utf8');
  assert.match(service, /^ExecStart=\/usr\/bin\/dictorn-reindex /m);
  const changelog = zlib.gunzipSync(fs.readFileSync('/usr/share/doc/dictorn/changelog.gz')).toString('utf8');
  assert.match(changelog, /^dictorn \(/);
}

test('installed, upgraded and purged with apt-get, nothing left behind', { skip }, () => {
  installed = true;
  apt(['install', packages.old]);
  checkInstalled('0.9.0');
  const files = packageFiles();

  apt(['install', packages.current]);
  checkInstalled(version);

  apt(['purge', 'dictorn']);
  installed = false;
  assert.match(packageStatus(), /^$|not-installed$/);
  for (const file of [...files, '/usr/share/dictorn/dictorn.ndx', '/usr/share/dictorn', '/usr/share/doc/dictorn']) {
    assert.ok(!fs.existsSync(file), `${file} is left`);
  }
});
