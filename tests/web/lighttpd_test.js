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
    // lighttpd opens its error log as that user, as Debian's
    // /var/log/lighttpd/ is that user's.
    const errorLog = path.join(root, 'error.log');
    fs.writeFileSync(errorLog, '');
    const { uid, gid } = userIds(webUser);
    fs.chownSync(errorLog, uid, gid);
    const server = await startServer(root, user + site);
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
