// Web servers of the tests' own (lighttpd, Apache, nginx with fcgiwrap): a
// temporary root with the configuration, the logs, htdocs/ and the CGI
// programs, served on 127.0.0.1 at a free port. Every process is stopped by
// its pid when the test stops the server, and in any case when the test
// process ends.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const lighttpd = process.env.LIGHTTPD || '/usr/sbin/lighttpd';
const apache = '/usr/sbin/apache2';
const apacheModules = '/usr/lib/apache2/modules';
const nginx = '/usr/sbin/nginx';
const spawnFcgi = '/usr/bin/spawn-fcgi';
const fcgiwrapProgram = '/usr/sbin/fcgiwrap';

// Every server still running; killed when the process ends however it ends.
const running = new Set();
process.on('exit', () => {
  for (const child of running) {
    try {
      process.kill(child.group ? -child.pid : child.pid, 'SIGKILL');
    } catch (error) {
      // already gone
    }
  }
});
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => process.exit(1));
}

// A fresh directory that holds the configuration, the log and htdocs/. The
// path has no symbolic links, as the program reports paths.
function makeRoot() {
  const root = fs.mkdtempSync(path.join(fs.realpathSync(os.tmpdir()), 'dictorn-web-'));
  // Servers that run CGI programs as www-data must reach what is inside.
  fs.chmodSync(root, 0o755);
  fs.mkdirSync(path.join(root, 'htdocs', 'cgi-bin'), { recursive: true });
  return root;
}

// Copies the built program to htdocs/<urlPath> with `files` (name -> bytes)
// beside it, as a user installs it. Returns the program's directory.
function installProgram(root, urlPath, files) {
  const target = path.join(root, 'htdocs', urlPath);
  const directory = path.dirname(target);
  fs.mkdirSync(directory, { recursive: true });
  const binary = process.env.DICTORN_BINARY;
  if (!binary) {
    throw new Error('DICTORN_BINARY names no program');
  }
  fs.copyFileSync(binary, target);
  fs.chmodSync(target, 0o755);
  for (const [name, bytes] of Object.entries(files || {})) {
    fs.writeFileSync(path.join(directory, name), bytes, 'latin1');
  }
  return directory;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// How /cgi-bin/ is served unless the test brings its own configuration.
const cgiBin = [
  'server.modules += ( "mod_cgi" )',
  '$HTTP["url"] =~ "^/cgi-bin/" {',
  '  cgi.assign = ( "" => "" )',
  '}',
].join('\n');

function configuration(root, port, cgi) {
  return [
    `server.document-root = "${root}/htdocs"`,
    'server.bind = "127.0.0.1"',
    `server.port = ${port}`,
    `server.errorlog = "${root}/error.log"`,
    `server.upload-dirs = ( "${root}" )`,
    // Static pages beside the programs (the widget example) as HTML.
    'mimetype.assign = ( ".html" => "text/html; charset=utf-8" )',
    cgi,
    '',
  ].join('\n');
}

function connects(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts a server on a free port: launch(port) starts its processes (each
// from spawnLogged) and resolves to them once they may listen. Resolves to
// { port, pid, pids, stop } when the port accepts connections; tries another
// port when the server exits or never listens (another process may have
// taken the port in between). `logs` name the files to show on failure.
async function startOn(name, root, logs, launch) {
  for (let attempt = 1; ; ++attempt) {
    const port = await freePort();
    const children = await launch(port);
    const exited = () => children.some((child) => child.exitCode !== null || child.signalCode !== null);
    const deadline = Date.now() + 10000;
    while (!exited() && Date.now() < deadline && !(await connects(port))) {
      await sleep(50);
    }
    if (!exited() && (await connects(port))) {
      // Stops every process by its pid, the last started first, and removes
      // the root with everything the test put there.
      const stop = async () => {
        for (const child of [...children].reverse()) {
          await stopChild(child);
        }
        fs.rmSync(root, { recursive: true, force: true });
      };
      const pids = children.map((child) => child.pid);
      return { port, pid: pids[pids.length - 1], pids, stop };
    }
    for (const child of [...children].reverse()) {
      await stopChild(child, 'SIGKILL');
    }
    if (attempt === 5) {
      const said = logs
        .filter((file) => fs.existsSync(file))
        .map((file) => fs.readFileSync(file, 'utf8'))
        .join('\n');
      throw new Error(`${name} did not start:\n${said}`);
    }
  }
}

// Spawns one process of a server with its output appended to `log`; it is
// killed when the test process ends, if the test has not stopped it.
function spawnLogged(command, args, log, options = {}) {
  const fd = fs.openSync(log, 'a');
  const child = spawn(command, args, { stdio: ['ignore', fd, fd], ...options });
  fs.closeSync(fd);
  // A detached server leads a process group of its own: killing it kills
  // the processes it started too.
  child.group = Boolean(options.detached);
  running.add(child);
  child.exited = new Promise((resolve) => {
    child.once('exit', () => {
      running.delete(child);
      resolve();
    });
  });
  return child;
}

async function stopChild(child, signal = 'SIGTERM') {
  if (child.exitCode !== null || child.signalCode !== null) {
    return;
  }
  process.kill(child.pid, signal);
  const killer = setTimeout(() => process.kill(child.group ? -child.pid : child.pid, 'SIGKILL'), 5000);
  await child.exited;
  clearTimeout(killer);
}

// Starts lighttpd in the foreground (-D) on a free port, serving `root`
// and running CGI programs as `cgi` (lighttpd configuration text) says.
// Resolves to { port, pid, stop }.
function startServer(root, cgi = cgiBin) {
  const log = path.join(root, 'lighttpd.out');
  return startOn('lighttpd', root, [log, path.join(root, 'error.log')], async (port) => {
    const config = path.join(root, 'lighttpd.conf');
    fs.writeFileSync(config, configuration(root, port, cgi));
    return [spawnLogged(lighttpd, ['-D', '-f', config], log)];
  });
}

// The unprivileged user Debian's web servers run CGI programs as.
const webUser = 'www-data';

function userIds(name) {
  const line = fs
    .readFileSync('/etc/passwd', 'utf8')
    .split('\n')
    .find((entry) => entry.startsWith(name + ':'));
  if (!line) {
    throw new Error(`no user ${name}`);
  }
  const fields = line.split(':');
  return { uid: Number(fields[2]), gid: Number(fields[3]) };
}

// Apache 2.4 in the foreground (-DFOREGROUND) with children as www-data, as
// Debian runs it: `mpm` 'event' (Debian's default) with mod_cgid, which
// "a2enmod cgi" picks under a threaded MPM, or 'prefork' with mod_cgi.
// `site` is the configuration text that maps the CGI programs.
function startApache(root, site, mpm = 'event') {
  const log = path.join(root, 'apache.out');
  return startOn('apache2', root, [log, path.join(root, 'apache-error.log')], async (port) => {
    const modules = [`mpm_${mpm}`, 'authz_core', 'alias', mpm === 'prefork' ? 'cgi' : 'cgid'];
    const config = path.join(root, 'apache2.conf');
    fs.writeFileSync(
      config,
      [
        `ServerRoot "${root}"`,
        `DefaultRuntimeDir "${root}"`,
        `PidFile "${root}/apache2.pid"`,
        `ErrorLog "${root}/apache-error.log"`,
        'ServerName 127.0.0.1',
        `Listen 127.0.0.1:${port}`,
        `User ${webUser}`,
        `Group ${webUser}`,
        ...modules.map(
          (name) => `LoadModule ${name}_module ${apacheModules}/mod_${name}.so`,
        ),
        `<IfModule cgid_module>\nScriptSock "${root}/cgisock"\n</IfModule>`,
        `DocumentRoot "${root}/htdocs"`,
        site,
        '',
      ].join('\n'),
    );
    // A process group of its own: Apache's parent signals its whole group
    // when it stops (prefork), which would take the test runner with it.
    return [spawnLogged(apache, ['-f', config, '-DFOREGROUND'], log, { detached: true })];
  });
}

// nginx in the foreground with workers as www-data, and the fcgiwrap that
// runs the CGI programs for it, started as the install guide starts it
// without systemd (spawn-fcgi, here kept in the foreground by -n) on
// <root>/run/fcgiwrap.socket. `server` is the text inside server { }.
function startNginx(root, server) {
  const log = path.join(root, 'nginx.out');
  const errors = path.join(root, 'nginx-error.log');
  const run = path.join(root, 'run');
  const socket = path.join(run, 'fcgiwrap.socket');
  return startOn('nginx', root, [log, errors], async (port) => {
    fs.rmSync(run, { recursive: true, force: true });
    fs.mkdirSync(run, { mode: 0o755 });
    const fcgiwrap = spawnLogged(
      spawnFcgi,
      ['-n', '-s', socket, '-u', webUser, '-g', webUser, '-U', webUser, '-G', webUser,
        '--', fcgiwrapProgram, '-f'],
      path.join(root, 'fcgiwrap.out'),
      { detached: true },
    );
    const deadline = Date.now() + 10000;
    while (!fs.existsSync(socket) && fcgiwrap.exitCode === null && Date.now() < deadline) {
      await sleep(20);
    }
    fs.copyFileSync('/etc/nginx/fastcgi_params', path.join(root, 'fastcgi_params'));
    const temp = (kind) => `  ${kind}_temp_path "${root}/${kind}-temp";`;
    const config = path.join(root, 'nginx.conf');
    fs.writeFileSync(
      config,
      [
        'daemon off;',
        `user ${webUser};`,
        `pid "${root}/nginx.pid";`,
        `error_log "${errors}";`,
        'events {}',
        'http {',
        '  access_log off;',
        ...['client_body', 'fastcgi', 'proxy', 'uwsgi', 'scgi'].map(temp),
        '  server {',
        `    listen 127.0.0.1:${port};`,
        `    root "${root}/htdocs";`,
        server,
        '  }',
        '}',
        '',
      ].join('\n'),
    );
    // -e: the log for what nginx says before it reads its configuration.
    return [fcgiwrap, spawnLogged(nginx, ['-c', config, '-e', errors], log, { detached: true })];
  });
}

// One GET request. Resolves to { status, headers, body } with the body's
// bytes as a latin1 string, so that every byte stays one character.
function get(port, urlPath) {
  return new Promise((resolve, reject) => {
    const request = http.get(
      { host: '127.0.0.1', port, path: urlPath, agent: false },
      (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () =>
          resolve({
            status: response.statusCode,
            headers: response.headers,
            body: Buffer.concat(chunks).toString('latin1'),
          }),
        );
        response.on('error', reject);
      },
    );
    request.setTimeout(30000, () => request.destroy(new Error('timed out')));
    request.on('error', reject);
  });
}

module.exports = {
  makeRoot,
  installProgram,
  startServer,
  startApache,
  startNginx,
  startOn,
  spawnLogged,
  get,
  webUser,
  userIds,
};
