# Varnish in front of dictorn's quote API, for /etc/varnish/default.vcl.
# The program keeps being served as before (nginx with nginx-dictorn.conf
# and fcgiwrap, lighttpd or Apache), on 127.0.0.1:8080; Varnish takes the
# readers' port. How long to keep an answer comes from the program's
# Cache-Control per route (docs/api.md, "Caching"): Varnish keeps a copy for
# its s-maxage and sends an Age header, so a browser's copy ends with the
# cache's.
vcl 4.1;

import std;

backend dictorn_origin {
    .host = "127.0.0.1";
    .port = "8080";
}

sub vcl_recv {
    # Only a route spelled plainly is kept: the program's address, /daily or
    # /quote, then path segments of letters, digits, "-", "_" and ".", none
    # beginning with a dot. The web server behind decodes and tidies an
    # address before it picks the program, so that "/%72andom", "/./random"
    # and "//random" reach the program as /random, and "/.?next=3" or
    # "/daily%0Ax" as the page; Varnish sees them as they were sent.
    if (req.url ~ "^/cgi-bin/dictorn/(daily|quote)(\.txt)?(/[A-Za-z0-9_-][A-Za-z0-9_.-]*)*(\?|$)") {
        # These routes ignore the query: one copy per path, so "?t=123"
        # cannot empty the cache.
        set req.url = regsub(req.url, "\?.*$", "");
        # The quotes are public and the program reads no cookies; a cookie
        # of the site would otherwise send every request to the program.
        unset req.http.Cookie;
    } elsif (req.url ~ "^/cgi-bin/dictorn([/?]|$)" ||
             req.url ~ "^[^?]*(%|//|/\.)") {
        # Everything else the program may answer goes to it each time, with
        # its query: the page (its query picks the quote, and it says
        # nothing of caching, which Varnish would take as two minutes), a
        # random quote (maxLength, minLength; no reader waits for
        # another's), and any address whose path holds "%", "//" or "/.",
        # which the web server may read as the program's.
        return (pass);
    }
    # Requests for one path that find no copy wait for the first one's
    # answer (Varnish's waiting list): one run for the readers at midnight.
}

sub vcl_backend_response {
    # Every answer of the quote API says how long it may be kept; the page
    # says nothing. Should the page ever answer an address kept above, no
    # copy of it is kept.
    if (bereq.url ~ "^/cgi-bin/dictorn/" && !beresp.http.Cache-Control) {
        set beresp.ttl = 0s;
        set beresp.grace = 0s;
        set beresp.uncacheable = true;
        return (deliver);
    }
    if (beresp.status >= 500) {
        if (bereq.is_bgfetch) {
            # The refresh of a stale copy failed: readers keep getting the
            # copy, for as long as its grace lasts.
            return (abandon);
        }
        # Never keep a failure, not even as a marker: the next request asks
        # the program again.
        set beresp.ttl = 0s;
        set beresp.grace = 0s;
        set beresp.uncacheable = true;
        return (deliver);
    }
    # Grace from the headers: Varnish takes stale-while-revalidate by
    # itself; stale-if-error is the longer time a copy may stand in for a
    # failing program. Within grace a reader gets the stale copy at once
    # while Varnish refreshes it in the background.
    if (beresp.http.Cache-Control ~ "stale-if-error=[0-9]+") {
        set beresp.grace = std.duration(
            regsub(beresp.http.Cache-Control, "^.*stale-if-error=([0-9]+).*$", "\1s"),
            beresp.grace);
    }
}
