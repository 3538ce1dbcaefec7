// dictorn behind a real lighttpd, through the shipped lighttpd-dictorn.conf
// and mod_cgi, with CGI programs run as www-data as Debian's lighttpd.conf
// does (server.username).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { startServer, webUser, userIds } = require('./server.js');
const { runSuite, shippedConfiguration } = require('./cgi_suite.js');

runSuite({
  name: 'lighttpd',
  async start(root, cgiDir) {
    const site = shippedConfiguration('lighttpd-dictorn.conf', {
      '/usr/lib/cgi-bin/': cgiDir + '/',
    });
    const user = `server.username = "${webUser}"\nserver.groupname = "${webUser}"\n`;
    // lighttpd opens its logs as that user, as Debian's /var/log/lighttpd/
    // is that user's. A CGI program's standard error goes to lighttpd's own
    // (the journal under systemd) unless server.breakagelog names a file:
    // that file is the log the suite reads the program's lines in.
    const { uid, gid } = userIds(webUser);
    const errorLog = path.join(root, 'cgi-error.log');
    for (const log of [path.join(root, 'error.log'), errorLog]) {
      fs.writeFileSync(log, '');
      fs.chownSync(log, uid, gid);
    }
    const breakage = `server.breakagelog = "${errorLog}"\n`;
    const server = await startServer(root, user + breakage + site);
    return { ...server, errorLog };
  },
  // lighttpd decodes unreserved characters itself.
  decodesUnreserved: true,
  // It finds no header in the first line and serves the whole output
  // untyped; an empty first line is an empty header.
  spoiled: { status: 200, untyped: true },
  console: { status: 200, untyped: true },
  silent: 500,
});
