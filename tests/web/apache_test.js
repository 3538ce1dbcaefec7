// dictorn behind a real Apache 2.4, through the shipped apache-dictorn.conf,
// CGI programs run as www-data: with the event MPM and mod_cgid, or with
// DICTORN_APACHE_MPM=prefork, the prefork MPM and mod_cgi.
'use strict';

const path = require('node:path');
const { startApache } = require('./server.js');
const { runSuite, shippedConfiguration } = require('./cgi_suite.js');

runSuite({
  name: 'apache',
  async start(root, cgiDir) {
    const site = shippedConfiguration('apache-dictorn.conf', { '/usr/lib/cgi-bin': cgiDir });
    const server = await startApache(root, site, process.env.DICTORN_APACHE_MPM || 'event');
    return { ...server, errorLog: path.join(root, 'apache-error.log') };
  },
  decodesUnreserved: false,
  // A first line that is no header is refused, and logged.
  spoiled: { status: 500, untyped: false },
  logsSpoiled: 'malformed header from script',
  console: { status: 200, untyped: true },
  silent: 500,
});
