// dictorn behind a real nginx and fcgiwrap, through the shipped
// nginx-dictorn.conf: nginx workers and fcgiwrap run as www-data, fcgiwrap
// listens on a socket in the test's folder.
'use strict';

const path = require('node:path');
const { startNginx } = require('./server.js');
const { runSuite, shippedConfiguration } = require('./cgi_suite.js');

runSuite({
  name: 'nginx',
  async start(root, cgiDir) {
    const shipped = shippedConfiguration('nginx-dictorn.conf', {
      '/usr/lib/cgi-bin': cgiDir,
      '/run/fcgiwrap.socket': path.join(root, 'run/fcgiwrap.socket'),
    });
    // The shipped block serves /cgi-bin/dictorn alone; the test's other
    // programs get a block of the test's own.
    const others = [
      'location /cgi-bin/ {',
      '    include fastcgi_params;',
      `    fastcgi_param SCRIPT_FILENAME ${root}$fastcgi_script_name;`,
      `    fastcgi_pass unix:${root}/run/fcgiwrap.socket;`,
      '}',
    ].join('\n');
    const server = await startNginx(root, shipped + '\n' + others);
    return { ...server, errorLog: path.join(root, 'nginx-error.log') };
  },
  decodesUnreserved: false,
  // fcgiwrap refuses a first line that is no header (502, logged by nginx)
  // and an empty header; it answers 502 itself when nothing came.
  spoiled: { status: 502, untyped: false },
  logsSpoiled: 'upstream sent invalid header',
  console: { status: 502, untyped: false },
  silent: 502,
});
